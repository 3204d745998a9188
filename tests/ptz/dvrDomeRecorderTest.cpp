/*
 * Starts the headless recorder with three dome cameras on one pseudo-terminal, types "dome"
 * commands on its standard input, and checks the exact bytes that arrive at the far end. It waits
 * for "Ready." in the recorder log before sending, and ends by checking that the saved settings
 * keep the line path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/wait.h>

#include "tests/ptz/dvrDomeLine.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// The headless recorder steering domes on a pseudo-terminal named in "domecom": "dome" lines typed
// on its standard input arrive byte-exact at the far end.
namespace {

// Returns four settings lines that add a camera on input input of board Card and set its dome
// type, address and line path.
std::string domeCamera(const std::string& name, int input, int type, int address, const std::string& line) {
    return "addcamera Card " + std::to_string(input) + " " + name + "\n" +            //
           "set camera " + name + " dometype int " + std::to_string(type) + "\n" +    //
           "set camera " + name + " domeaddr int " + std::to_string(address) + "\n" + //
           "set camera " + name + " domecom string " + line + "\n";
}

TEST(dvrDomeRecorderTest, DomeLinesTypedIntoTheRecorderArriveAtTheLine) {
    dvrTemporaryDirectory directory;
    dvrDomeLine line;
    ASSERT_TRUE(line.line.isOpen());
    // Gate and Dock use type 2 and Yard uses type 1; the expected bytes below show type 2 sending
    // Pelco-D frames and type 1 sending Pelco-P frames.
    directory.write("settings.mrd", "set global global firstrun int 0\naddcard xecap Card\n" +
                                        domeCamera("Gate", 0, 2, 1, line.path()) +
                                        domeCamera("Yard", 1, 1, 1, line.path()) +
                                        domeCamera("Dock", 2, 2, 10, line.path()));
    // Runs the program named by MIRDAL_PROGRAM in the temporary directory, without the GUI or the
    // watchdog.
    dvrRecorderProcess recorder(MIRDAL_PROGRAM, directory.path(), {"--headless", "--no-watchdog"});
    // Commands sent before the recorder logs ": Ready." could be lost, so the test polls the log
    // until it appears.
    ASSERT_TRUE(eventually([&] {
        return directory.read("mirdal.log").find(": Ready.\n") != std::string::npos;
    })) << directory.read("mirdal.log");

    recorder.send("dome Gate ptz 100 0 0\n");
    // Full right speed 63 (0x3F) to address 1; the checksum is 1+2+0x3F = 0x42.
    EXPECT_EQ(dvrDomeLine::hex(line.read(7)), "FF 01 00 02 3F 00 42 ");
    recorder.send("dome Yard preset goto 5\n");
    // A Pelco-P frame: address 1 goes out as 0, and the XOR check is 0x0D.
    EXPECT_EQ(dvrDomeLine::hex(line.read(8)), "A0 00 00 07 00 05 AF 0D ");
    // Two addresses on one line; address 10 leaves as one 0x0A byte, not as a line end.
    recorder.send("dome Dock ptz 0 0 0\ndome Gate ptz 0 0 0\ndome Dock text set 2 Z\n");
    // Two addresses share the line, so frames must keep the order of the commands; 'Z' becomes
    // data byte 2 of the text-set payload.
    std::string expected =
        dvrDomeLine::pelcoD(10, {}) + dvrDomeLine::pelcoD(1, {}) + dvrDomeLine::pelcoD(10, {0, 0x15, 2, 'Z'});
    EXPECT_EQ(dvrDomeLine::hex(line.read(expected.size())), dvrDomeLine::hex(expected));
    recorder.send("dome Gate menu\ndome Yard focus 1\n");
    // Pelco-D sends the menu payload twice; Yard's Pelco-P "focus 1" is payload {0x01, 0, 0, 0}.
    expected = dvrDomeLine::pelcoD(1, {0x40, 0, 0, 0}) + dvrDomeLine::pelcoD(1, {0x40, 0, 0, 0}) +
               dvrDomeLine::pelcoP(1, {0x01, 0, 0, 0});
    EXPECT_EQ(dvrDomeLine::hex(line.read(expected.size())), dvrDomeLine::hex(expected));

    // The configuration is written back with "domecom" as it was given.
    recorder.send("savesettings saved.mrd\nquit\n");
    // Waits at most 60 seconds; -1 means the process did not end in time.
    int status = recorder.waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_NE(directory.read("saved.mrd").find("set camera Dock domecom string " + line.path() + "\n"),
              std::string::npos)
        << directory.read("saved.mrd");
}

} // namespace
