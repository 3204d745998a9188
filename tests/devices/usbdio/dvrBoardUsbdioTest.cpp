#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/usbdio/dvrBoard_usbdio.h"
#include "devices/usbdio/dvrUsbdioSimulatedDriver.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/devices/dvrLineSpeedProbe.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

namespace {

int set(dvrBoard& board, const std::string& key, int value) {
    return board.applySet(dvrCommand::parse("set board Box " + key + " int " + std::to_string(value)));
}

int set(dvrBoard& board, const std::string& key, const std::string& value) {
    return board.applySet(dvrCommand::parse("set board Box " + key + " string " + value));
}

const std::vector<std::uint8_t> frame = {0xFF, 0x01, 0x00, 0x02, 0x3F, 0x00, 0x42};

int write(dvrBoard& board, const std::vector<std::uint8_t>& bytes) {
    return board.writeRS485(bytes.data(), static_cast<int>(bytes.size()));
}

class dvrBoardUsbdioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board.open()); }
    dvrUsbdioSimulatedDriver& box() { return *board.simulatedDriver(); }
    std::string dataflow() const { return board.getSettings()->getText("dataflow"); }

    dvrCapturedLog log;
    dvrBoard_usbdio board;
};

TEST_F(dvrBoardUsbdioTest, KindAndSettings) {
    EXPECT_EQ(board.getTypeName(), "USBDIO");
    EXPECT_EQ(board.getInputCount(), 0);
    EXPECT_EQ(board.getCameraType(0), 0);
    EXPECT_TRUE(board.listFreeInputs().empty());
    EXPECT_EQ(board.getDigitalInputCount(), 16);
    EXPECT_EQ(board.getDigitalOutputCount(), 16);
    const dvrSettingSet& s = *board.getSettings();
    EXPECT_EQ(s.getInt("rs_speed"), 0);
    EXPECT_EQ(s.getInt("protocol"), 8);
    EXPECT_EQ(s.getInt("iodriver"), 0);
    EXPECT_EQ(s.getText("icon"), "resources/buttons/io_icon_small.png");
    EXPECT_EQ(s.getText("gpio_in"), "0-15");
    EXPECT_EQ(s.getText("gpio_out"), "16-31");
    EXPECT_EQ(s.getText("rs485port"), "/dev/ttyUSB0");
    EXPECT_EQ(dataflow(), "0 bytes");
    // The driver's settings come after those every box has, so older configurations load.
    EXPECT_LT(s.find("dataflow"), s.find("iodriver"));
    EXPECT_LT(s.find("iodriver"), s.find("rs485rts"));
}

TEST_F(dvrBoardUsbdioTest, OutputsAndScriptedInputsPassAtEachPoll) {
    EXPECT_EQ(set(board, "DIO_on", 3), 1);
    EXPECT_EQ(set(board, "DIO_on", 15), 1);
    EXPECT_EQ(board.setDigitalOutput(16, true), 0);
    EXPECT_EQ(board.setDigitalOutput(-1, true), 0);
    EXPECT_EQ(set(board, "sim_input_on", 5), 1);
    EXPECT_EQ(set(board, "sim_input_on", 16), 0);
    EXPECT_EQ(box().outputs(), 0) << "words pass at the poll";
    board.update();
    EXPECT_EQ(box().outputs(), 0x8008);
    EXPECT_EQ(board.getDigitalInput(5), 1);
    EXPECT_EQ(board.getDigitalInput(4), 0);
    EXPECT_EQ(board.getDigitalInput(16), 0);
    EXPECT_EQ(board.getPreviousDigitalInput(5), 0);

    set(board, "DIO_off", 3);
    set(board, "sim_input_off", 5);
    board.update();
    EXPECT_EQ(box().outputs(), 0x8000);
    EXPECT_EQ(board.getDigitalInput(5), 0);
    EXPECT_EQ(board.getPreviousDigitalInput(5), 1);
}

TEST_F(dvrBoardUsbdioTest, ADisabledTransmitterSendsAndCountsNothing) {
    EXPECT_FALSE(board.openRS485());
    EXPECT_EQ(write(board, frame), 0);
    board.update();
    EXPECT_EQ(box().transmitter().initialisations, 0);
    EXPECT_TRUE(box().sentBytes().empty());
    EXPECT_EQ(dataflow(), "0 bytes");
}

TEST_F(dvrBoardUsbdioTest, TheTransmitterStartsAtItsSpeedAndRestartsWhenItChanges) {
    set(board, "rs_speed", 3);
    set(board, "protocol", 7);
    EXPECT_EQ(write(board, frame), 7);
    EXPECT_TRUE(log.contains("USBDIO: Opened RS485 for output with speed 3 (code=0)")) << log.all();
    dvrUsbdioSimulatedDriver::Transmitter transmitter = box().transmitter();
    EXPECT_EQ(transmitter.speedIndex, 3);
    EXPECT_EQ(transmitter.mode, 1);
    EXPECT_EQ(transmitter.sendBytes, 7);
    EXPECT_EQ(transmitter.receiveBytes, 7);
    EXPECT_EQ(box().sentBytes(), frame);
    EXPECT_EQ(write(board, std::vector<std::uint8_t>(1025, 1)), 0);
    EXPECT_EQ(write(board, std::vector<std::uint8_t>(1024, 1)), 1024);
    board.update();
    EXPECT_EQ(dataflow(), "1031 bytes");
    EXPECT_EQ(box().transmitter().initialisations, 1) << "the same speed keeps the transmitter";

    set(board, "rs_speed", 4);
    board.update();
    EXPECT_EQ(box().transmitter().speedIndex, 4);
    EXPECT_EQ(box().transmitter().initialisations, 2);

    set(board, "rs_speed", 0);
    board.update();
    EXPECT_EQ(write(board, frame), 0);
    board.update();
    EXPECT_EQ(dataflow(), "1031 bytes");
}

TEST_F(dvrBoardUsbdioTest, TheLinuxDriverSendsOnItsSerialDeviceAndFollowsTheSpeed) {
    dvrPseudoTerminal line;
    ASSERT_TRUE(line.isOpen());
    set(board, "iodriver", 1);
    set(board, "rs485port", line.portPath());
    set(board, "rs_speed", 4);
    EXPECT_NE(board.simulatedDriver(), nullptr) << "settings take effect at the next refresh";
    board.update();
    EXPECT_EQ(board.simulatedDriver(), nullptr);
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line.portSide()), 19200);
    std::vector<std::uint8_t> tenth = {0xFF, 0x0A, 0, 0, 0, 0, 0x0A};
    EXPECT_EQ(write(board, tenth), 7);
    EXPECT_EQ(line.readAtFarEnd(7), std::string(tenth.begin(), tenth.end()));

    set(board, "rs_speed", 5);
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line.portSide()), 19200);
    board.update();
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line.portSide()), 28800);
    EXPECT_EQ(write(board, frame), 7);
    EXPECT_EQ(line.readAtFarEnd(7), std::string(frame.begin(), frame.end()));
    board.update();
    EXPECT_EQ(dataflow(), "14 bytes");

    set(board, "rs_speed", 0);
    board.update();
    EXPECT_EQ(write(board, frame), 0);
    board.update();
    EXPECT_EQ(dataflow(), "14 bytes");
    // Nothing was sent meanwhile: the next bytes at the far end are those of the next frame.
    set(board, "rs_speed", 3);
    board.update();
    EXPECT_EQ(write(board, tenth), 7);
    EXPECT_EQ(line.readAtFarEnd(7), std::string(tenth.begin(), tenth.end()));
}

} // namespace
