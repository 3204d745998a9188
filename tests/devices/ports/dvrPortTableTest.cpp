/*
 * Tests the port table, which maps ports 1 to 32 either to a serial device opened at a speed (com)
 * or to a board's RS-485 line (board). Board lookup and device paths are injected. The fixture
 * wires them to a real board container and to a pseudo-terminal on port 2, with paths that do not
 * exist for every other port. The tests cover name parsing, bounds, opening, closing and changing
 * speed, global "com" settings, allocating board ports from 5 on, deleted boards, and closing on
 * destruction.
 */
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "devices/dvrPortTable.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/devices/dvrLineSpeedProbe.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

namespace {

// A board that may have an RS-485 line and keeps what is done with it.
class LineBoard : public dvrBoard {
public:
    explicit LineBoard(bool hasLine) : hasLine_(hasLine) {}
    std::string getTypeName() const override { return "LineBoard"; }
    bool hasRS485() const override { return hasLine_; }
    // Each open and close is counted so tests can tell whether the table reached the board's line.
    bool openRS485() override { return ++opens, true; }
    // Accepts every byte, appending it to received and returning the full length.
    int writeRS485(const std::uint8_t* bytes, int length) override {
        received.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        return length;
    }
    bool closeRS485() override { return ++closes, true; }

    int opens = 0;
    int closes = 0;
    std::string received;

private:
    bool hasLine_;
};

// Passes a string's bytes and length to dvrPortTable::write.
int writeText(dvrPortTable& table, int port, const std::string& text) {
    return table.write(port, reinterpret_cast<const std::uint8_t*>(text.data()),
                       static_cast<int>(text.size()));
}

// TIOCGEXCL tells whether exclusive mode is set on the terminal, which shows whether a port still
// holds the line. A failed ioctl counts as not held.
bool heldExclusively(const dvrPseudoTerminal& line) {
    int held = 0;
    return ::ioctl(line.portSide(), TIOCGEXCL, &held) == 0 && held != 0;
}

// Each log message that contains the text counts once.
int countOf(const dvrCapturedLog& log, const std::string& text) {
    int count = 0;
    for (const std::string& message : log.messages())
        count += message.find(text) != std::string::npos;
    return count;
}

// Boards come from a real container, whose lookup also matches part of a name; COM port 2 is a
// pseudo-terminal and every other COM port a path that does not exist, so no real line is touched.
class dvrPortTableTest : public ::testing::Test {
protected:
    static constexpr int linePort = 2;

    void SetUp() override {
        ASSERT_TRUE(line_.isOpen());
        dvrBoardContainer::registerKind("lineboard", [] { return std::make_unique<LineBoard>(true); });
        dvrBoardContainer::registerKind("plainboard", [] { return std::make_unique<LineBoard>(false); });
        // prepare is also used on the process-wide table and on a local table, so every table
        // reaches the same boards and paths.
        prepare(table_);
    }

    void TearDown() override {
        dvrBoardContainer::unregisterKind("lineboard");
        dvrBoardContainer::unregisterKind("plainboard");
    }

    void prepare(dvrPortTable& table) {
        table.setBoardLookup([this](std::string_view name) { return boards_.findBoard(name); });
        table.setDevicePathLookup([this](int port) {
            // Port 2 is the pseudo-terminal; port n otherwise maps to "ttyS" plus n - 1 in the
            // temporary directory, so port 4 maps to ttyS3 there. Those files are never created,
            // so opening them fails.
            return port == linePort ? line_.portPath() : directory_.file("ttyS" + std::to_string(port - 1));
        });
    }

    LineBoard* addBoard(const std::string& name, bool hasLine = true) {
        if (!boards_.addBoard(hasLine ? "lineboard" : "plainboard", name))
            return nullptr;
        // findBoardExactly keeps a partial name from returning another board, and the cast reaches
        // the counters.
        return dynamic_cast<LineBoard*>(boards_.findBoardExactly(name));
    }

    dvrCapturedLog log_;
    dvrTemporaryDirectory directory_;
    dvrPseudoTerminal line_;
    dvrBoardContainer boards_;
    dvrPortTable table_;
};

TEST(dvrPortTableNames, PortNumbersAndDevicePaths) {
    struct Case {
        const char* text;
        int port;
    };
    const Case cases[] = {
        {"COM1", 1},  {"com2", 2},   {"Com32", 32}, {"COM09", 9},   {"COM33", 0}, {"COM0", 0},
        {"COM", 0},   {"CO", 0},     {"C", 0},      {"", 0},        {"COM-1", 0}, {"COM 1", 0},
        {"COM1a", 0}, {"COM123", 0}, {"XYZ1", 0},   {"Dome485", 0},
    };
    // "COM" in any case followed by a number from 1 to 32 gives that number, a leading zero
    // included ("COM09" is 9). Anything else, including spaces, signs, extra characters or 33,
    // gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(dvrPortTable::portNumberFromName(c.text), c.port) << '"' << c.text << '"';

    // Port n maps to /dev/ttyS(n - 1); numbers outside 1 to 32 give an empty path.
    EXPECT_EQ(dvrPortTable::defaultDevicePath(1), "/dev/ttyS0");
    EXPECT_EQ(dvrPortTable::defaultDevicePath(32), "/dev/ttyS31");
    for (int port : {INT_MIN, -1, 0, 33})
        EXPECT_EQ(dvrPortTable::defaultDevicePath(port), "") << port;
}

// Numbers outside 1-32 fail every operation; 1 and 32 are real ports.
TEST_F(dvrPortTableTest, PortNumbersAreCheckedAgainstBothBounds) {
    LineBoard* board = addBoard("Dome485");
    ASSERT_NE(board, nullptr);
    const std::uint8_t bytes[] = {1, 2, 3};
    // For every out-of-range number, configure, open and close fail, write passes nothing, and the
    // queries report closed, none, speed 0 and no board name.
    for (int port : {INT_MIN, -1, 0, 33, INT_MAX}) {
        EXPECT_FALSE(table_.configure(port, dvrPortTable::Kind::com, 9600)) << port;
        EXPECT_FALSE(table_.configure(port, dvrPortTable::Kind::board, 0, "Dome485")) << port;
        EXPECT_FALSE(table_.open(port)) << port;
        EXPECT_FALSE(table_.close(port)) << port;
        EXPECT_EQ(table_.write(port, bytes, 3), 0) << port;
        EXPECT_FALSE(table_.isOpen(port));
        EXPECT_EQ(table_.kind(port), dvrPortTable::Kind::none);
        EXPECT_EQ(table_.speed(port), 0);
        EXPECT_EQ(table_.boardName(port), "");
    }
    EXPECT_EQ(board->opens, 0);

    for (int port : {1, 32}) {
        // Real ports start at initialSpeed. Configuring one as a board port sets boardPortSpeed
        // whatever speed is passed, and writes reach the board.
        EXPECT_EQ(table_.speed(port), dvrPortTable::initialSpeed);
        EXPECT_TRUE(table_.configure(port, dvrPortTable::Kind::board, 0, "Dome485")) << port;
        EXPECT_EQ(table_.speed(port), dvrPortTable::boardPortSpeed);
        EXPECT_EQ(table_.write(port, bytes, 3), 3) << port;
    }
    // Both ports lead to the same board, so it has received the three bytes twice.
    EXPECT_EQ(board->received, std::string("\1\2\3\1\2\3"));
    // An empty board name is refused.
    EXPECT_FALSE(table_.configure(6, dvrPortTable::Kind::board, 0, ""));
    EXPECT_FALSE(table_.configure(6, static_cast<dvrPortTable::Kind>(2), 9600));
}

TEST_F(dvrPortTableTest, ComPortConfiguresWritesAndCloses) {
    // Configuring a com port opens it straight away; the speed is read back from the
    // pseudo-terminal.
    ASSERT_TRUE(table_.configure(linePort, dvrPortTable::Kind::com, 38400));
    EXPECT_TRUE(table_.isOpen(linePort));
    EXPECT_EQ(table_.kind(linePort), dvrPortTable::Kind::com);
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line_.portSide()), 38400);
    EXPECT_EQ(writeText(table_, linePort, "abc"), 3);
    EXPECT_EQ(line_.readAtFarEnd(3), "abc");

    // Configuring an open port closes it first, so it opens again at the new speed.
    ASSERT_TRUE(table_.configure(linePort, dvrPortTable::Kind::com, 14400));
    // The port was closed and opened again, so the line now runs at the new speed and the table
    // reports it.
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line_.portSide()), 14400);
    EXPECT_EQ(table_.speed(linePort), 14400);

    // Closing releases the line's exclusive hold, and writes to the closed port pass nothing. open
    // brings the port back at its stored speed.
    EXPECT_TRUE(table_.close(linePort));
    EXPECT_FALSE(table_.isOpen(linePort));
    EXPECT_FALSE(heldExclusively(line_));
    EXPECT_EQ(writeText(table_, linePort, "lost"), 0);
    ASSERT_TRUE(table_.open(linePort));
    EXPECT_EQ(writeText(table_, linePort, "back"), 4);
    EXPECT_EQ(line_.readAtFarEnd(4), "back");

    // A speed the line cannot run at leaves the port closed and the line free.
    EXPECT_FALSE(table_.configure(linePort, dvrPortTable::Kind::com, 12345));
    // A speed the line cannot run at leaves the port closed and the line free.
    EXPECT_FALSE(table_.isOpen(linePort));
    EXPECT_FALSE(heldExclusively(line_));
    // Port 3's device does not exist, so configure fails and the port stays closed.
    EXPECT_FALSE(table_.configure(3, dvrPortTable::Kind::com, 9600));
    EXPECT_FALSE(table_.isOpen(3));
}

// "com1" to "com4" lines reach the process-wide table while the reactions are installed.
TEST_F(dvrPortTableTest, GlobalComSettingsConfigureAndClosePorts) {
    // The global settings must exist with their defaults before "com" lines can be routed. create
    // makes the process-wide table, which is then wired like the fixture's.
    dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    dvrPortTable* table = dvrPortTable::create();
    prepare(*table);
    dvrPortTable::installSettingReactions();
    auto setLine = [](const std::string& line) { return dvrSettingLines::route(dvrCommand::parse(line)); };

    // route returns 1 for these lines. The value is the speed, and 0 closes the port; the key's
    // case does not matter, as "COM2" shows.
    EXPECT_EQ(setLine("set global global com2 int 57600"), 1);
    EXPECT_TRUE(table->isOpen(linePort));
    EXPECT_EQ(table->kind(linePort), dvrPortTable::Kind::com);
    EXPECT_EQ(dvrLineSpeedProbe::outputSpeed(line_.portSide()), 57600);
    EXPECT_EQ(writeText(*table, linePort, "via setting"), 11);
    EXPECT_EQ(line_.readAtFarEnd(11), "via setting");

    EXPECT_EQ(setLine("set global global COM2 int 0"), 1);
    EXPECT_FALSE(table->isOpen(linePort));
    EXPECT_FALSE(heldExclusively(line_));
    EXPECT_EQ(writeText(*table, linePort, "closed"), 0);

    // Only ports 1-4 follow settings; a port whose device is missing stays closed.
    EXPECT_EQ(setLine("set global global com5 int 9600"), 1);
    // com5 is no setting port, so port 5 is left untouched.
    EXPECT_EQ(table->kind(5), dvrPortTable::Kind::none);
    EXPECT_EQ(setLine("set global global com4 int 9600"), 1);
    // com4 marks port 4 as com, but it stays closed because its device is missing.
    EXPECT_EQ(table->kind(4), dvrPortTable::Kind::com);
    EXPECT_FALSE(table->isOpen(4));

    dvrPortTable::removeSettingReactions();
    // With the reactions removed, the line is still accepted but no longer opens the port.
    EXPECT_EQ(setLine("set global global com2 int 9600"), 1);
    EXPECT_FALSE(table->isOpen(linePort));

    // destroy clears the process-wide instance; the global settings are destroyed after it.
    dvrPortTable::destroy();
    EXPECT_EQ(dvrPortTable::instance(), nullptr);
    dvrGlobalSettings::destroy();
}

TEST_F(dvrPortTableTest, BoardPortIsAddedOnceAndCarriesBytesToTheBoard) {
    LineBoard* dome = addBoard("Dome485");
    LineBoard* pier = addBoard("Pier");
    ASSERT_TRUE(dome && pier);

    // The first board port is 5. It opens the board's line once and logs "COMPORT ADDED" once.
    EXPECT_EQ(table_.findOrAddBoardPort("Dome485"), 5);
    EXPECT_TRUE(log_.contains("COMPORT ADDED: DEVICE Dome485")) << log_.all();
    EXPECT_EQ(table_.kind(5), dvrPortTable::Kind::board);
    EXPECT_EQ(table_.speed(5), dvrPortTable::boardPortSpeed);
    EXPECT_EQ(table_.boardName(5), "Dome485");
    EXPECT_TRUE(table_.isOpen(5));
    EXPECT_EQ(dome->opens, 1);

    // A lookup in another case finds the same port, with no second open and no second log line;
    // the next board gets port 6.
    EXPECT_EQ(table_.findOrAddBoardPort("DOME485"), 5);
    EXPECT_EQ(dome->opens, 1);
    EXPECT_EQ(countOf(log_, "COMPORT ADDED"), 1);
    EXPECT_EQ(table_.findOrAddBoardPort("Pier"), 6);

    const std::uint8_t frame[] = {0xA0, 0x01, 0x00, 0x04, 0x20, 0x00, 0xAF, 0x2E};
    // The bytes pass unchanged to the board behind port 5 and to no other board.
    EXPECT_EQ(table_.write(5, frame, sizeof frame), 8);
    EXPECT_EQ(dome->received, std::string(reinterpret_cast<const char*>(frame), sizeof frame));
    EXPECT_EQ(pier->received, "");

    // Closing a board port calls closeRS485 and drops later writes; open reaches the board's line
    // again, so opens becomes 2.
    EXPECT_TRUE(table_.close(5));
    EXPECT_EQ(dome->closes, 1);
    EXPECT_EQ(writeText(table_, 5, "dropped"), 0);
    EXPECT_TRUE(table_.open(5));
    EXPECT_EQ(dome->opens, 2);
}

TEST_F(dvrPortTableTest, BoardWithoutRS485GetsNoPort) {
    ASSERT_NE(addBoard("Plain", false), nullptr);
    ASSERT_NE(addBoard("Dome485"), nullptr);
    // A board without RS-485 gets -1 and a log line, and takes no port, so the next board still
    // gets port 5.
    EXPECT_EQ(table_.findOrAddBoardPort("Plain"), -1);
    EXPECT_TRUE(log_.contains("There's no RS485 control on device Plain!")) << log_.all();
    EXPECT_EQ(table_.kind(5), dvrPortTable::Kind::none);
    EXPECT_EQ(table_.findOrAddBoardPort("Dome485"), 5);
}

// Only an exact board name gets a port: never the first board for an empty name, never a board
// whose name merely contains the text.
TEST_F(dvrPortTableTest, NamesThatAreNotExactlyABoardGetNoPort) {
    LineBoard* dome = addBoard("Dome485");
    ASSERT_NE(dome, nullptr);
    for (const std::string& name :
         {std::string(), std::string("Dome"), std::string("485"), std::string("Missing"),
          std::string(dvrPortTable::maximumBoardNameLength + 1, 'D')}) {
        // An empty name, part of a name, an unknown name and a name longer than
        // maximumBoardNameLength all get -1. No board line is opened and no port changes kind.
        EXPECT_EQ(table_.findOrAddBoardPort(name), -1) << '"' << name << '"';
    }
    EXPECT_EQ(dome->opens, 0);
    EXPECT_EQ(countOf(log_, "COMPORT ADDED"), 0);
    for (int port = 1; port <= dvrPortTable::portCount; ++port)
        EXPECT_EQ(table_.kind(port), dvrPortTable::Kind::none) << port;
}

// Board ports never take ports 1-4 nor a port configured otherwise, and use every other port up to 32.
TEST_F(dvrPortTableTest, BoardPortsUseEveryPortFromFiveOn) {
    // Port 5 is taken as a com port first, so board ports start at 6. One more board is made than
    // there are ports from 6 to 32.
    table_.configure(5, dvrPortTable::Kind::com, 9600);
    std::vector<std::string> names;
    for (int port = 6; port <= dvrPortTable::portCount + 1; ++port) {
        names.push_back("Line" + std::to_string(port));
        ASSERT_NE(addBoard(names.back()), nullptr);
    }
    for (int port = 6; port <= dvrPortTable::portCount; ++port)
        EXPECT_EQ(table_.findOrAddBoardPort(names[static_cast<std::size_t>(port - 6)]), port);
    // All 27 ports from 6 to 32 are taken, so the 28th board gets -1, and exactly 27 ports were
    // added.
    EXPECT_EQ(table_.findOrAddBoardPort(names.back()), -1);
    EXPECT_EQ(countOf(log_, "COMPORT ADDED"), dvrPortTable::portCount - 5);
    for (int port = 1; port <= dvrPortTable::settingPortCount; ++port)
        EXPECT_EQ(table_.kind(port), dvrPortTable::Kind::none) << port;
    EXPECT_EQ(table_.kind(5), dvrPortTable::Kind::com);
}

// A deleted board is never reached through its port. A new board of that name is reached only once
// the port opens on it, and a port whose board is gone for good is given up.
TEST_F(dvrPortTableTest, BoardPortNeverReachesADeletedBoard) {
    ASSERT_NE(addBoard("Dome485"), nullptr);
    ASSERT_EQ(table_.findOrAddBoardPort("Dome485"), 5);
    ASSERT_TRUE(boards_.deleteBoard("Dome485"));
    // Once its board is deleted, port 5 reads as closed and passes nothing.
    EXPECT_FALSE(table_.isOpen(5));
    EXPECT_EQ(writeText(table_, 5, "nowhere"), 0);

    LineBoard* replacement = addBoard("Dome485");
    ASSERT_NE(replacement, nullptr);
    // A new board with the old name is not written to until findOrAddBoardPort opens port 5 on it.
    EXPECT_EQ(writeText(table_, 5, "unopened"), 0);
    EXPECT_EQ(table_.findOrAddBoardPort("Dome485"), 5);
    EXPECT_EQ(replacement->opens, 1);
    EXPECT_EQ(writeText(table_, 5, "here"), 4);
    EXPECT_EQ(replacement->received, "here");

    ASSERT_TRUE(boards_.deleteBoard("Dome485"));
    // With no board left under that name, the lookup gives -1 and port 5 is given up back to none.
    EXPECT_EQ(table_.findOrAddBoardPort("Dome485"), -1);
    EXPECT_EQ(table_.kind(5), dvrPortTable::Kind::none);
}

TEST_F(dvrPortTableTest, DestroyingTheTableClosesItsPorts) {
    LineBoard* dome = addBoard("Dome485");
    ASSERT_NE(dome, nullptr);
    {
        dvrPortTable table;
        prepare(table);
        ASSERT_TRUE(table.configure(linePort, dvrPortTable::Kind::com, 9600));
        ASSERT_EQ(table.findOrAddBoardPort("Dome485"), 5);
        EXPECT_TRUE(heldExclusively(line_));
    }
    // When the local table goes out of scope, its ports close: the board's line is closed once and
    // the terminal's exclusive hold is gone.
    EXPECT_EQ(dome->closes, 1);
    EXPECT_FALSE(heldExclusively(line_));
}

} // namespace
