/*
 * Runs dome console lines through dvrDomeCommand::run for a Pelco-D and a Pelco-P dome sharing one
 * test line. Each case checks the return value, the exact frames on the line and whether an
 * unhandled-command line is logged. The factory tests check which dome class each kind number
 * gives and which port table slot its name maps to. The last test covers a serial adapter whose
 * device node appears only after the dome was built.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDomeCommand.h"
#include "ptz/dvrDomeFactory.h"
#include "ptz/dvrDome_PelcoD.h"
#include "ptz/dvrDome_PelcoP.h"
#include "tests/ptz/dvrDomeLine.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

// The payload of a text-clear frame. Every case ends with textClear, so the bytes read always end
// in this frame, and a case that sends nothing still has a known length to read.
const dvrDomePayload marker{0, 0x17, 0, 0};

// pelcoD and pelcoP hold the frames each protocol must send for the line, and unhandled says
// whether the line must be logged as unhandled.
struct Case {
    const char* words; // after "dome Cam"
    bool result;
    std::vector<dvrDomePayload> pelcoD;
    std::vector<dvrDomePayload> pelcoP;
    bool unhandled;
};

class dvrDomeCommandTest : public ::testing::Test {
protected:
    dvrDomeCommandTest() { dvrLog::setVerbose(true); }
    ~dvrDomeCommandTest() override { dvrLog::setVerbose(false); }

    dvrCapturedLog log;
    dvrDomeLine line;
};

TEST_F(dvrDomeCommandTest, SubCommandsReachTheDriverAndBadLinesSendNothing) {
    // For example, 99999999999 gives the same speed byte as 100, namely 63. Preset numbers 0 and
    // 300 and text column 256 make run return false and send nothing. Unknown words and missing
    // numbers return true but are logged. Menu and OnOff send two frames on Pelco-D and none on
    // Pelco-P.
    const std::vector<Case> cases = {
        {"ptz 100 0 0", true, {{0, 0x02, 63, 0}}, {{0, 0x02, 63, 0}}, false},
        {"PTZ -50 +50 1", true, {{0, 0x04 | 0x10 | 0x20, 31, 31}}, {{0, 0x04 | 0x10 | 0x20, 31, 31}}, false},
        {"ptz 99999999999 0 0", true, {{0, 0x02, 63, 0}}, {{0, 0x02, 63, 0}}, false},
        {"preset store 5", true, {{0, 0x03, 0, 5}}, {{0, 0x03, 0, 5}}, false},
        {"preset GOTO 5", true, {{0, 0x07, 0, 5}}, {{0, 0x07, 0, 5}}, false},
        {"preset goto 300", false, {}, {}, false},
        {"preset store 0", false, {}, {}, false},
        {"text clear", true, {{0, 0x17, 0, 0}}, {{0, 0x17, 0, 0}}, false},
        {"text set 3 Hello", true, {{0, 0x15, 3, 'H'}}, {{0, 0x15, 3, 'H'}}, false},
        {"text set 256 A", false, {}, {}, false},
        {"focus 1", true, {{0, 0x80, 0, 0}}, {{0x01, 0, 0, 0}}, false},
        {"focus -1", true, {{0x01, 0, 0, 0}}, {{0x02, 0, 0, 0}}, false},
        {"focus 0", true, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, false},
        {"menu", true, {{0x40, 0, 0, 0}, {0x40, 0, 0, 0}}, {}, false},
        {"OnOff", true, {{0x08, 0, 0, 0}, {0x08, 0, 0, 0}}, {}, false},
        // Unknown words and lines missing their numbers are logged and send nothing.
        {"iris 1", true, {}, {}, true},
        {"ptz 10 10", true, {}, {}, true},
        {"ptz 10 x 10", true, {}, {}, true},
        {"preset goto", true, {}, {}, true},
        {"preset jump 3", true, {}, {}, true},
        {"text set 3", true, {}, {}, true},
        {"text set", true, {}, {}, true},
        {"focus", true, {}, {}, true},
    };
    dvrDome_PelcoD pelcoD;
    dvrDome_PelcoP pelcoP;
    // Both domes write to the same line, one case after the other, so the reads stay in the order
    // of sending.
    ASSERT_TRUE(pelcoD.attachDevicePort(line.path(), 1));
    ASSERT_TRUE(pelcoP.attachDevicePort(line.path(), 1));
    for (const Case& c : cases) {
        for (bool d : {true, false}) {
            SCOPED_TRACE(std::string(c.words) + (d ? " (Pelco-D)" : " (Pelco-P)"));
            // The cast gives both branches the common base type.
            dvrDome& dome = d ? static_cast<dvrDome&>(pelcoD) : pelcoP;
            auto build = d ? &dvrDomeLine::pelcoD : &dvrDomeLine::pelcoP;
            std::string expected;
            for (const dvrDomePayload& payload : d ? c.pelcoD : c.pelcoP)
                expected += build(1, payload);
            expected += build(1, marker);
            log.clear();
            EXPECT_EQ(dvrDomeCommand::run(dome, dvrCommand::parse(std::string("dome Cam ") + c.words)),
                      c.result);
            // Appends the marker frame after whatever the command sent.
            ASSERT_TRUE(dome.textClear());
            // Reads exactly the expected length, so extra bytes would land at the front of the
            // next case's read and fail it.
            EXPECT_EQ(dvrDomeLine::hex(line.read(expected.size())), dvrDomeLine::hex(expected));
            EXPECT_EQ(log.contains("[DOME CONTROL] Unhandled dome command `" + std::string(c.words) + "'."),
                      c.unhandled)
                << log.all();
        }
    }
}

// Kind 0 gives a dome that is never attached, and an unknown kind gives nullptr. Kind 2 is Pelco-D
// and kind 1 is Pelco-P. Both named by the same device path share one table slot, the first board
// port, which records that path.
TEST_F(dvrDomeCommandTest, TheFactoryChoosesTheKindAndItsPort) {
    std::unique_ptr<dvrDome> none = dvrDomeFactory::build(0, line.path(), 1);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isAttached());
    EXPECT_EQ(dvrDomeFactory::build(99, line.path(), 1), nullptr);
    EXPECT_NE(dynamic_cast<dvrDome*>(dvrDomeFactory::build(7, "COM1", 1).get()), nullptr);

    std::unique_ptr<dvrDome> d = dvrDomeFactory::build(2, line.path(), 10);
    std::unique_ptr<dvrDome> p = dvrDomeFactory::build(1, line.path(), 10);
    ASSERT_NE(dynamic_cast<dvrDome_PelcoD*>(d.get()), nullptr);
    ASSERT_NE(dynamic_cast<dvrDome_PelcoP*>(p.get()), nullptr);
    EXPECT_EQ(d->port(), dvrPortTable::firstBoardPort);
    EXPECT_EQ(p->port(), d->port());
    EXPECT_EQ(dvrPortTable::instance()->devicePath(d->port()), line.path());
    EXPECT_TRUE(d->ptz(0, 0, 0));
    EXPECT_TRUE(p->ptz(0, 0, 0));
    // Address 10 leaves as the one byte 0x0A.
    EXPECT_EQ(line.read(15), dvrDomeLine::pelcoD(10, {}) + dvrDomeLine::pelcoP(10, {}));

    // "COMn" uses port n of the table; a missing device leaves the dome failing, not lost.
    std::unique_ptr<dvrDome> com = dvrDomeFactory::build(2, "COM31", 1);
    // "COM31" takes slot 31 directly. No device opens there, so ptz fails.
    EXPECT_EQ(com->port(), 31);
    EXPECT_FALSE(com->ptz(1, 0, 0));
    // An empty port name gives a dome that is not attached.
    std::unique_ptr<dvrDome> empty = dvrDomeFactory::build(2, "", 1);
    EXPECT_FALSE(empty->isAttached());
    EXPECT_FALSE(empty->ptz(1, 0, 0));
}

TEST_F(dvrDomeCommandTest, ADomeFindsItsSerialAdapterWhenItAppearsLater) {
    dvrTemporaryDirectory directory;
    const std::string adapter = directory.file("rs485");
    // The path does not exist yet, so the build gives the dome no port and logs that.
    std::unique_ptr<dvrDome> dome = dvrDomeFactory::build(2, adapter, 1);
    EXPECT_EQ(dome->port(), dvrDome::noPort);
    EXPECT_FALSE(dome->ptz(1, 0, 0));
    EXPECT_TRUE(log.contains("[DOME CONTROL] A dome has no usable port")) << log.all();

    // The adapter is plugged in: its device node appears at the configured path.
    ASSERT_EQ(::symlink(line.path().c_str(), adapter.c_str()), 0);
    // The dome retries its port on later calls. The slot then records the adapter's path, not the
    // path the link points to.
    EXPECT_TRUE(eventually([&] { return dome->ptz(0, 0, 0); }));
    EXPECT_EQ(dvrPortTable::instance()->devicePath(dome->port()), adapter);
    EXPECT_EQ(dvrDomeLine::hex(line.read(7)), dvrDomeLine::hex(dvrDomeLine::pelcoD(1, {})));
}

} // namespace
