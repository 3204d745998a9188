/*
 * Tests domes whose port name is a board's name. The fixture installs a board lookup in the shared
 * port table that resolves names through its own map. A capture board sends dome frames to its
 * driver's UART, and a simulated USB box sends nothing while its transmitter is off, then serves
 * the same dome once the speed is set. The box keeps its port when it moves to a serial device,
 * and a board with no RS-485 leaves the dome with no port and a log line.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrPortTable.h"
#include "devices/usbdio/dvrBoard_usbdio.h"
#include "devices/usbdio/dvrUsbdioSimulatedDriver.h"
#include "devices/xecap/dvrBoard_xecap.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDomeFactory.h"
#include "tests/ptz/dvrDomeLine.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/devices/dvrXecapTestDriver.h"

// Domes whose "domecom" names a board: the capture board's RS-485 port, the USB box simulated
// and on a serial device.
namespace {

// Builds the same "set board" console line that an operator would type and applies it to the
// board.
void set(dvrBoard& board, const std::string& key, const std::string& type, const std::string& value) {
    board.applySet(dvrCommand::parse("set board " + board.getName() + " " + key + " " + type + " " + value));
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class dvrDomeBoardPortTest : public ::testing::Test {
protected:
    dvrDomeBoardPortTest() {
        // The lookup is installed for each test, so a dome built in that test finds only that
        // test's boards; an unknown name gives nullptr.
        dvrPortTable::instance()->setBoardLookup([this](std::string_view name) -> dvrBoard* {
            auto found = boards.find(std::string(name));
            return found == boards.end() ? nullptr : found->second;
        });
    }

    // The name is set before anything else, because set puts the board's name into the command
    // line.
    void add(dvrBoard& board, const std::string& name) {
        board.setName(name);
        boards[name] = &board;
    }

    dvrCapturedLog log;
    dvrDomeLine line;
    std::map<std::string, dvrBoard*> boards;
};

// The digital I/O and the RS-485 speed are enabled before open. The Pelco-D frame for ptz(100, 0,
// 0) must reach the card's UART byte for byte.
TEST_F(dvrDomeBoardPortTest, TheCaptureBoardsPortCarriesTheFrames) {
    dvrXecapTestDriver driver;
    dvrBoard_xecap card;
    add(card, "Card");
    set(card, "dio_enable", "int", "1");
    set(card, "rs_speed", "int", "3");
    ASSERT_TRUE(card.open());
    std::unique_ptr<dvrDome> dome = dvrDomeFactory::build(2, "Card", 1);
    EXPECT_GE(dome->port(), dvrPortTable::firstBoardPort);
    EXPECT_TRUE(dome->ptz(100, 0, 0));
    EXPECT_EQ(dvrDomeLine::hex(text(driver.card().uartBytes())), "FF 01 00 02 3F 00 42 ");
}

// The box is opened without a speed, so its transmitter is off: the dome gets no port, presetGoto
// fails, and the data flow stays at 0 bytes.
TEST_F(dvrDomeBoardPortTest, TheSimulatedBoxLogsTheFramesAndADisabledOneFailsTheDome) {
    dvrBoard_usbdio box;
    add(box, "Box");
    ASSERT_TRUE(box.open());
    std::unique_ptr<dvrDome> dome = dvrDomeFactory::build(1, "Box", 1);
    EXPECT_EQ(dome->port(), dvrDome::noPort) << "the transmitter is disabled";
    EXPECT_FALSE(dome->presetGoto(5));
    box.update();
    EXPECT_EQ(box.getSettings()->getText("dataflow"), "0 bytes");
    EXPECT_TRUE(log.contains("[DOME CONTROL] A dome has no usable port")) << log.all();

    // Once the transmitter is on, the dome finds its port again by itself.
    set(box, "rs_speed", "int", "3");
    box.update();
    // The dome is never rebuilt. It finds the port again on a later call, so the test retries
    // until presetGoto succeeds. The flow then reads 8 bytes, the length of the one Pelco-P frame
    // sent.
    EXPECT_TRUE(eventually([&] { return dome->presetGoto(5); }));
    EXPECT_GE(dome->port(), dvrPortTable::firstBoardPort);
    EXPECT_EQ(dvrDomeLine::hex(text(box.simulatedDriver()->sentBytes())), "A0 00 00 07 00 05 AF 0D ");
    box.update();
    EXPECT_EQ(box.getSettings()->getText("dataflow"), "8 bytes");
}

// The same dome is used before and after the box changes driver, so its port must survive the
// change and the next frame must appear on the serial line.
TEST_F(dvrDomeBoardPortTest, TheBoxOnASerialDeviceKeepsItsPortAcrossADriverChange) {
    dvrBoard_usbdio box;
    add(box, "Box");
    set(box, "rs_speed", "int", "3");
    ASSERT_TRUE(box.open());
    std::unique_ptr<dvrDome> dome = dvrDomeFactory::build(2, "Box", 10);
    ASSERT_TRUE(dome->ptz(0, 0, 0)); // through the simulated box first
    set(box, "iodriver", "int", "1");
    set(box, "rs485port", "string", line.path());
    box.update();
    EXPECT_TRUE(dome->ptz(0, 0, 0));
    EXPECT_EQ(dvrDomeLine::hex(line.read(7)), dvrDomeLine::hex(dvrDomeLine::pelcoD(10, {})));
}

// A plain board has no RS-485, so the build logs the device name and the dome fails every command.
TEST_F(dvrDomeBoardPortTest, ABoardWithoutRs485LeavesTheDomeWritingNowhere) {
    dvrBoard plain;
    add(plain, "Plain");
    std::unique_ptr<dvrDome> dome = dvrDomeFactory::build(2, "Plain", 1);
    EXPECT_EQ(dome->port(), dvrDome::noPort);
    EXPECT_TRUE(log.contains("There's no RS485 control on device Plain!"));
    EXPECT_FALSE(dome->ptz(1, 0, 0));
}

} // namespace
