/*
 * Checks, byte for byte, the serial frames that the Pelco-D and Pelco-P dome drivers write to a
 * pseudo-terminal. An operation table pairs each driver call with its expected return value and
 * payloads, and a Pelco-P entry appears only where it differs from Pelco-D. The dvrDomeLine
 * helpers turn those payloads into reference frames without using the drivers, and each call is
 * followed by textClear, whose marker frame closes the captured bytes. Further tests check frame
 * building directly, show that the plain dvrDome writes nothing, and show that a closed port makes
 * sends fail with one log warning per port.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/dvrPortTable.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDome_PelcoD.h"
#include "ptz/dvrDome_PelcoP.h"
#include "tests/ptz/dvrDomeLine.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

using Payloads = std::vector<dvrDomePayload>;

using D = dvrDome;

struct Operation {
    const char* name;
    std::function<bool(dvrDome&)> call;
    bool result;
    Payloads pelcoD;
    // Where Pelco-P differs from Pelco-D.
    std::optional<Payloads> pelcoP = std::nullopt;

    // Pelco-D tests always get pelcoD, and Pelco-P tests fall back to it when no override is set;
    // an override of Payloads{} means Pelco-P expects no frame at all.
    const Payloads& payloads(bool pelcoDFrames) const { return pelcoDFrames || !pelcoP ? pelcoD : *pelcoP; }
};

// Every operation of the driver; payloads from the published command tables.
// clang-format off
const std::vector<Operation>& operations() {
    // Built once on first call and shared by every test. The expected speeds match |value|·63/100
    // rounded down and capped at 63: 50 gives 31, 70 gives 44, 30 gives 18, ±150 or -300 gives 63,
    // and 1 gives 0 while its direction bits stay set. Operations expected to return false send
    // nothing.
    static const std::vector<Operation> table = {
        {"pan right", [](D& d) { return d.pan(50); }, true, {{0, 0x02, 31, 0}}},
        {"pan left clamped", [](D& d) { return d.pan(-300); }, true, {{0, 0x04, 63, 0}}},
        {"pan 0", [](D& d) { return d.pan(0); }, true, {}},
        {"tilt up", [](D& d) { return d.tilt(50); }, true, {{0, 0x08, 0, 31}}},
        {"tilt down", [](D& d) { return d.tilt(-100); }, true, {{0, 0x10, 0, 63}}},
        {"ptz right", [](D& d) { return d.ptz(100, 0, 0); }, true, {{0, 0x02, 63, 0}}},
        {"ptz stop", [](D& d) { return d.ptz(0, 0, 0); }, true, {{0, 0, 0, 0}}},
        {"ptz clamped, tilt down, zoom in", [](D& d) { return d.ptz(150, -150, 5); }, true,
         {{0, 0x02 | 0x08 | 0x20, 63, 63}}},
        {"ptz left, down, out, scaled", [](D& d) { return d.ptz(-70, 30, -1); }, true,
         {{0, 0x04 | 0x10 | 0x40, 44, 18}}},
        {"ptz below one step", [](D& d) { return d.ptz(1, -1, 0); }, true, {{0, 0x02 | 0x08, 0, 0}}},
        {"iris open", [](D& d) { return d.iris(1); }, true, {{0x02, 0, 0, 0}}, Payloads{{0x04, 0, 0, 0}}},
        {"iris close", [](D& d) { return d.iris(-7); }, true, {{0x04, 0, 0, 0}}, Payloads{{0x08, 0, 0, 0}}},
        {"focus far", [](D& d) { return d.focus(3); }, true, {{0, 0x80, 0, 0}}, Payloads{{0x01, 0, 0, 0}}},
        {"focus near", [](D& d) { return d.focus(-3); }, true, {{0x01, 0, 0, 0}}, Payloads{{0x02, 0, 0, 0}}},
        {"focus stop", [](D& d) { return d.focus(0); }, true, {{0, 0, 0, 0}}},
        {"zoom in", [](D& d) { return d.zoom(1); }, true, {{0, 0x20, 0, 0}}},
        {"zoom out", [](D& d) { return d.zoom(-1); }, true, {{0, 0x40, 0, 0}}},
        {"preset store 1", [](D& d) { return d.presetStore(1); }, true, {{0, 0x03, 0, 1}}},
        {"preset store 255", [](D& d) { return d.presetStore(255); }, true, {{0, 0x03, 0, 255}}},
        {"preset store 0", [](D& d) { return d.presetStore(0); }, false, {}},
        {"preset store 256", [](D& d) { return d.presetStore(256); }, false, {}},
        {"preset save", [](D& d) { return d.presetSave(9); }, true, {{0, 0x03, 0, 9}}},
        {"preset goto 0", [](D& d) { return d.presetGoto(0); }, true, {{0, 0x07, 0, 0}}},
        {"preset goto 255", [](D& d) { return d.presetGoto(255); }, true, {{0, 0x07, 0, 255}}},
        {"preset goto 300", [](D& d) { return d.presetGoto(300); }, false, {}},
        {"preset goto -1", [](D& d) { return d.presetGoto(-1); }, false, {}},
        {"flip", [](D& d) { return d.flip(); }, true, {{0, 0x07, 0, 33}}},
        {"zero pan", [](D& d) { return d.zeroPan(); }, true, {{0, 0x07, 0, 34}}},
        {"aux set", [](D& d) { return d.auxSet(); }, true, {{0, 0x09, 0, 0}}},
        {"aux clear", [](D& d) { return d.auxClear(); }, true, {{0, 0x0B, 0, 0}}},
        {"remote reset", [](D& d) { return d.remoteReset(); }, true, {{0, 0x0F, 0, 0}}},
        {"zone start", [](D& d) { return d.zoneStart(4); }, true, {{0, 0x11, 0, 4}}},
        {"zone end", [](D& d) { return d.zoneEnd(4); }, true, {{0, 0x13, 0, 4}}},
        {"zone start 256", [](D& d) { return d.zoneStart(256); }, false, {}},
        {"text set", [](D& d) { return d.textSet(5, 'A'); }, true, {{0, 0x15, 5, 0x41}}},
        {"text set column 256", [](D& d) { return d.textSet(256, 'A'); }, false, {}},
        {"text set character 300", [](D& d) { return d.textSet(1, 300); }, false, {}},
        {"zone scan on", [](D& d) { return d.zoneScan(true); }, true, {{0, 0x1B, 0, 0}}},
        {"zone scan off", [](D& d) { return d.zoneScan(false); }, true, {{0, 0x1D, 0, 0}}},
        {"pattern start", [](D& d) { return d.patternStart(); }, true, {{0, 0x1F, 0, 0}}},
        {"pattern stop", [](D& d) { return d.patternStop(); }, true, {{0, 0x21, 0, 0}}},
        {"pattern run", [](D& d) { return d.patternRun(); }, true, {{0, 0x23, 0, 0}}},
        {"zoom speed", [](D& d) { return d.zoomSpeed(2); }, true, {{0, 0x25, 0, 2}}},
        {"focus speed", [](D& d) { return d.focusSpeed(3); }, true, {{0, 0x27, 0, 3}}},
        // The menu and power keys go twice, and only in Pelco-D.
        {"menu", [](D& d) { return d.special("menu"); }, true, {{0x40, 0, 0, 0}, {0x40, 0, 0, 0}},
         Payloads{}},
        {"on/off", [](D& d) { return d.special("onoff"); }, true, {{0x08, 0, 0, 0}, {0x08, 0, 0, 0}},
         Payloads{}},
        {"auto scan on", [](D& d) { return d.autoScan(true); }, true, {{0x90, 0, 0, 0}},
         Payloads{{0x20, 0, 0, 0}}},
        {"auto scan off", [](D& d) { return d.autoScan(false); }, true, {{0x10, 0, 0, 0}},
         Payloads{{0, 0, 0, 0}}},
    };
    // Returned by reference, so the lambdas and payload vectors live for the whole run.
    return table;
}
// clang-format on

// A frame no operation above sends by accident, written after each one: what arrives before it is
// exactly what the operation sent.
const dvrDomePayload marker{0, 0x17, 0, 0};

// Declaring log before line means the log is already capturing when the port table and
// pseudo-terminal are created.
class dvrDomeFramesTest : public ::testing::Test {
protected:
    // Kind is the driver class; pelcoD chooses both the reference frame builder and which payload
    // list each operation uses.
    template <typename Kind> void checkEveryOperation(bool pelcoD) {
        // Picks a static builder by pointer, so the same loop can check both protocols.
        auto build = pelcoD ? &dvrDomeLine::pelcoD : &dvrDomeLine::pelcoP;
        // Address 0 covers Pelco-P's special case of mapping 0 to 0 rather than address-1, 10 puts
        // a 0x0A byte on the line, and 64 is a higher value.
        for (int address : {0, 1, 10, 64}) {
            // A new dome for each address, so no state from one address carries over to the next.
            Kind dome;
            ASSERT_TRUE(dome.attachDevicePort(line.path(), address));
            EXPECT_TRUE(dome.isAttached());
            // All operations run on the same dome in table order, so anything one leaves unread on
            // the line shows up in the next comparison.
            for (const Operation& operation : operations()) {
                SCOPED_TRACE(std::string(operation.name) + ", address " + std::to_string(address));
                std::string frames;
                // For an operation with no payloads this stays empty, and only the marker is
                // expected.
                for (const dvrDomePayload& payload : operation.payloads(pelcoD))
                    frames += build(address, payload);
                // The marker frame built with the same address.
                std::string end = build(address, marker);
                // The return value is checked before the line, so a rejected argument must both
                // return false and add no bytes.
                EXPECT_EQ(operation.call(dome), operation.result);
                // textClear is expected to send exactly the marker payload {0, 0x17, 0, 0}, which
                // bounds what the operation wrote.
                ASSERT_TRUE(dome.textClear());
                // Reads exactly the expected length and compares as hex text, so a mismatch shows
                // readable bytes; a missing byte pulls part of the marker into view.
                EXPECT_EQ(dvrDomeLine::hex(line.read(frames.size() + end.size())),
                          dvrDomeLine::hex(frames + end));
            }
        }
    }

    // Captures log messages so a test can count warnings.
    dvrCapturedLog log;
    // Its constructor creates the process-wide port table and its destructor destroys it, so each
    // test starts with no open ports.
    dvrDomeLine line;
};

TEST_F(dvrDomeFramesTest, PelcoDSendsEveryOperationAsThePublishedTableSays) {
    // true selects Pelco-D frames and the pelcoD payload column.
    checkEveryOperation<dvrDome_PelcoD>(true);
}

TEST_F(dvrDomeFramesTest, PelcoPSendsEveryOperationAsThePublishedTableSays) {
    // false selects Pelco-P frames and the pelcoP overrides where present.
    checkEveryOperation<dvrDome_PelcoP>(false);
}

// Checks the drivers' own frame functions against hand-written bytes.
TEST_F(dvrDomeFramesTest, FramesAreByteExact) {
    // The 7-byte Pelco-D frame: the checksum is 01+00+02+3F+00 = 0x42.
    EXPECT_EQ(dvrDomeLine::hex(std::string(
                  reinterpret_cast<const char*>(dvrDome_PelcoD::frame(1, {0, 0x02, 0x3F, 0}).data()), 7)),
              "FF 01 00 02 3F 00 42 ");
    // With an empty payload the checksum equals the address byte.
    EXPECT_EQ(dvrDome_PelcoD::frame(1, {}), (dvrDome_PelcoD::Frame{0xFF, 0x01, 0, 0, 0, 0, 0x01}));
    // The sum wraps at 256.
    EXPECT_EQ(dvrDome_PelcoD::frame(64, {0xFF, 0xFF, 0xFF, 0xFF}),
              (dvrDome_PelcoD::Frame{0xFF, 64, 0xFF, 0xFF, 0xFF, 0xFF,
                                     static_cast<std::uint8_t>((64 + 4 * 255) % 256)}));
    // Pelco-P sends address 1 as byte 0 and ends with 0xAF plus an XOR check: A0^07^05^AF = 0x0D.
    EXPECT_EQ(dvrDome_PelcoP::frame(1, {0, 0x07, 0, 5}),
              (dvrDome_PelcoP::Frame{0xA0, 0, 0, 0x07, 0, 5, 0xAF, 0x0D}));
    // Address 0 stays 0, and A0^AF = 0x0F.
    EXPECT_EQ(dvrDome_PelcoP::frame(0, {}), (dvrDome_PelcoP::Frame{0xA0, 0, 0, 0, 0, 0, 0xAF, 0x0F}));
    // Address 10 goes out as 9, one less than the address.
    EXPECT_EQ(dvrDome_PelcoP::frame(10, {})[1], 9);
}

TEST_F(dvrDomeFramesTest, TheDriverOfNoProtocolAcceptsEverythingAndSendsNothing) {
    dvrDome dome;
    // Passes whether attaching fails or the dome reports itself unattached afterwards.
    EXPECT_FALSE(dome.attachDevicePort(line.path(), 1) && dome.isAttached());
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        // The base driver still returns each operation's expected result, including false for
        // out-of-range arguments.
        EXPECT_EQ(operation.call(dome), operation.result);
    }
    // The plain driver wrote nothing; a Pelco-D dome on the same line is the first to speak.
    dvrDome_PelcoD speaker;
    // A Pelco-D dome is attached afterwards, so any bytes left by the plain driver would come
    // before its marker.
    ASSERT_TRUE(speaker.attachDevicePort(line.path(), 1));
    ASSERT_TRUE(speaker.textClear());
    // The first 7 bytes read are exactly the marker, so nothing was written before it.
    EXPECT_EQ(dvrDomeLine::hex(line.read(7)), dvrDomeLine::hex(dvrDomeLine::pelcoD(1, marker)));
}

TEST_F(dvrDomeFramesTest, AFrameThatDoesNotReachTheLineFailsAndWarnsOncePerPort) {
    dvrDome_PelcoD nowhere; // never attached
    EXPECT_FALSE(nowhere.isAttached());
    // A send on an unattached dome returns false.
    EXPECT_FALSE(nowhere.ptz(10, 0, 0));

    dvrDome_PelcoD dome;
    ASSERT_TRUE(dome.attachDevicePort(line.path(), 1));
    int port = dome.port();
    dvrDome_PelcoP neighbour;
    ASSERT_TRUE(neighbour.attachDevicePort(line.path(), 2));
    // Both domes name the same path, so they share one port number, and closing it affects both.
    EXPECT_EQ(neighbour.port(), port); // one line, one port
    ASSERT_TRUE(dome.textClear());
    // Confirms the line works before it is closed.
    EXPECT_EQ(line.read(7), dvrDomeLine::pelcoD(1, marker));
    // Cleared so that only warnings raised after the close are counted.
    log.clear();
    dvrPortTable::instance()->close(port);
    // Three failed sends from two domes on one port must produce exactly one warning.
    EXPECT_FALSE(dome.ptz(10, 0, 0));
    EXPECT_FALSE(neighbour.presetGoto(3));
    EXPECT_FALSE(dome.textClear());
    std::string warning = "Dome frames do not reach port " + std::to_string(port);
    int warnings = 0;
    for (const std::string& message : log.messages())
        warnings += message.find(warning) != std::string::npos;
    EXPECT_EQ(warnings, 1) << log.all();

    // Working again clears the mark, so the next failure warns again.
    ASSERT_TRUE(dvrPortTable::instance()->open(port));
    EXPECT_TRUE(dome.textClear());
    EXPECT_EQ(line.read(7), dvrDomeLine::pelcoD(1, marker));
    // After another close, the first failure must warn again.
    dvrPortTable::instance()->close(port);
    log.clear();
    EXPECT_FALSE(dome.textClear());
    EXPECT_TRUE(log.contains(warning)) << log.all();
}

} // namespace
