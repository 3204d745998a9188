#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/usbdio/dvrGpioLines.h"
#include "devices/usbdio/dvrUsbdioLinuxDriver.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

namespace {

// The chip the fake lines stand for: present or unplugged, with levels per line offset.
struct FakeChip {
    bool present = true;
    std::map<unsigned, int> levels;
    std::vector<unsigned> inputs, outputs;
    bool activeLow = false;
    int requests = 0;
};

class FakeLines : public dvrGpioLines {
public:
    explicit FakeLines(FakeChip& chip) : chip_(chip) {}
    bool request(const std::string& chip, const std::vector<unsigned>& inputs,
                 const std::vector<unsigned>& outputs, bool activeLow,
                 const std::vector<int>& initialOutputs) override {
        ++chip_.requests;
        if (!chip_.present || chip != "fakechip")
            return false;
        chip_.inputs = inputs;
        chip_.outputs = outputs;
        chip_.activeLow = activeLow;
        return writeOutputs(initialOutputs);
    }
    bool readInputs(std::vector<int>& values) override {
        if (!chip_.present)
            return false;
        values.clear();
        for (unsigned line : chip_.inputs)
            values.push_back(chip_.levels[line]);
        return true;
    }
    bool writeOutputs(const std::vector<int>& values) override {
        if (!chip_.present)
            return false;
        for (std::size_t index = 0; index < values.size() && index < chip_.outputs.size(); ++index)
            chip_.levels[chip_.outputs[index]] = values[index];
        return true;
    }
    std::string lastError() const override { return "unplugged"; }

private:
    FakeChip& chip_;
};

class dvrUsbdioLinuxDriverTest : public ::testing::Test {
protected:
    std::unique_ptr<dvrUsbdioLinuxDriver>
    driver(std::chrono::milliseconds retry = std::chrono::milliseconds(0)) {
        dvrUsbdioLinuxDriver::Configuration configuration;
        configuration.chip = "fakechip";
        configuration.inputs = {7, 3, 12};
        configuration.outputs = {20, 21, 40};
        configuration.activeLow = true;
        configuration.rs485Port = line.portPath();
        configuration.retryInterval = retry;
        return std::make_unique<dvrUsbdioLinuxDriver>(configuration,
                                                      [this] { return std::make_unique<FakeLines>(chip); });
    }

    dvrCapturedLog log;
    FakeChip chip;
    dvrPseudoTerminal line;
};

TEST_F(dvrUsbdioLinuxDriverTest, InputsAndOutputsFollowTheListedLines) {
    auto box = driver();
    ASSERT_TRUE(box->open());
    EXPECT_EQ(chip.inputs, (std::vector<unsigned>{7, 3, 12}));
    EXPECT_TRUE(chip.activeLow);
    chip.levels[3] = 1;  // input 1
    chip.levels[12] = 1; // input 2
    chip.levels[0] = 1;  // not an input
    EXPECT_EQ(box->readInputs(), 0b110);
    box->writeOutputs(0b101 | 0x8000); // outputs 0 and 2; output 15 has no line
    EXPECT_EQ(chip.levels[20], 1);
    EXPECT_EQ(chip.levels[21], 0);
    EXPECT_EQ(chip.levels[40], 1);
    EXPECT_EQ(chip.requests, 1) << "lines are requested once";
}

TEST_F(dvrUsbdioLinuxDriverTest, AnUnpluggedChipIsLoggedOnceAndGetsItsOutputsBack) {
    auto box = driver();
    ASSERT_TRUE(box->open());
    box->writeOutputs(0b011);
    chip.present = false;
    chip.levels.clear();
    EXPECT_EQ(box->readInputs(), 0);
    box->writeOutputs(0b110); // kept while the chip is away
    box->maintain();
    EXPECT_EQ(box->readInputs(), 0);
    int warnings = 0;
    for (const std::string& message : log.messages())
        warnings += message.find("GPIO chip `fakechip'") != std::string::npos;
    EXPECT_EQ(warnings, 1) << log.all();
    EXPECT_FALSE(box->hasLines());

    chip.present = true;
    box->maintain();
    EXPECT_TRUE(box->hasLines());
    EXPECT_EQ(chip.levels[20], 0);
    EXPECT_EQ(chip.levels[21], 1);
    EXPECT_EQ(chip.levels[40], 1);
    EXPECT_TRUE(log.contains("GPIO chip `fakechip' is back."));
}

TEST_F(dvrUsbdioLinuxDriverTest, AMissingChipStillOpensAndIsAskedForOnlyAfterTheInterval) {
    chip.present = false;
    auto box = driver(std::chrono::hours(1));
    EXPECT_TRUE(box->open()) << "an unplugged box keeps its board";
    EXPECT_EQ(box->readInputs(), 0);
    box->maintain();
    EXPECT_EQ(chip.requests, 1);
    // RS-485 works without GPIO.
    EXPECT_EQ(box->initialiseRs485(3, 1, 8, 8), dvrUsbdioDriver::success);
    const std::uint8_t frame[] = {0xFF, 0x0A, 0, 0, 0, 0, 0x0A};
    EXPECT_EQ(box->sendRs485(frame, 7), 7);
    EXPECT_EQ(line.readAtFarEnd(7), std::string(reinterpret_cast<const char*>(frame), 7));
}

TEST_F(dvrUsbdioLinuxDriverTest, AnAdapterWithoutRs485ModeIsUsedAsAPlainLine) {
    dvrUsbdioLinuxDriver::Configuration configuration;
    configuration.rs485Port = line.portPath();
    configuration.rtsOnSend = true;
    dvrUsbdioLinuxDriver box(configuration);
    ASSERT_TRUE(box.open());
    EXPECT_EQ(box.initialiseRs485(3, 1, 8, 8), dvrUsbdioDriver::success);
    EXPECT_EQ(box.initialiseRs485(4, 1, 8, 8), dvrUsbdioDriver::success);
    int warnings = 0;
    for (const std::string& message : log.messages())
        warnings += message.find("has no RS-485 mode") != std::string::npos;
    EXPECT_EQ(warnings, 1) << log.all(); // a pseudo-terminal answers ENOTTY
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(box.sendRs485(bytes, 3), 3);
    EXPECT_EQ(line.readAtFarEnd(3), "\x01\x02\x03");
    EXPECT_EQ(box.initialiseRs485(6, 1, 8, 8), dvrUsbdioLinuxDriver::badSpeed);
}

// A real chip, such as a kernel gpio-sim chip, named by MIRDAL_TEST_GPIOCHIP; its lines 0-1 are
// taken as inputs and 2-3 as outputs.
TEST(dvrUsbdioLiveChipTest, RequestsReadsAndWritesTheLinesOfARealChip) {
    const char* chip = std::getenv("MIRDAL_TEST_GPIOCHIP");
    if (!chip || !*chip)
        GTEST_SKIP() << "set MIRDAL_TEST_GPIOCHIP to a GPIO chip with 4 free lines to run this test";
    dvrCapturedLog log;
    dvrUsbdioLinuxDriver::Configuration configuration;
    configuration.chip = chip;
    configuration.inputs = {0, 1};
    configuration.outputs = {2, 3};
    dvrUsbdioLinuxDriver box(configuration);
    ASSERT_TRUE(box.open());
    ASSERT_TRUE(box.hasLines()) << log.all();
    box.readInputs();
    box.writeOutputs(0b01);
    EXPECT_TRUE(box.hasLines()) << log.all();
}

TEST(dvrUsbdioLiveChipTest, AChipThatDoesNotExistIsLoggedAndTheBoxStillOpens) {
    dvrCapturedLog log;
    dvrUsbdioLinuxDriver::Configuration configuration;
    configuration.chip = "/dev/no-such-gpiochip";
    configuration.inputs = {0};
    dvrUsbdioLinuxDriver box(configuration);
    EXPECT_TRUE(box.open());
    EXPECT_FALSE(box.hasLines());
    EXPECT_EQ(box.readInputs(), 0);
    EXPECT_TRUE(log.contains("GPIO chip `/dev/no-such-gpiochip' cannot be used")) << log.all();
}

} // namespace
