/*
 * Exercises setting lines run through the console. Lines of the form "set <scope> <object> <key>
 * <type> <value>" and "get ..." reach the global set, a scope handler registered with
 * dvrSettingLines, or nothing. The fixture creates a console and the global set with defaults.
 * TearDown unregisters every handler, settings lookup and global reaction a test may add before
 * destroying both, so registrations do not leak between tests. Cases cover storing values,
 * case-insensitive words, change events, locale independence, and output that can be read back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <locale>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/object/dvrEvents.h"
#include "core/object/dvrObserver.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "core/settings/dvrSettingSet.h"

namespace {

// Counts only settingChanged events and passes every event on to the base handler.
class CountingObserver : public dvrObserver {
public:
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        if (events & dvrEvent::settingChanged)
            ++changes;
        dvrObserver::onNotify(notifier, events);
    }

    int changes = 0;
};

// Rebuilds a command as its word followed by each argument after a single space, so "set board
// front gain int 5" comes back as the same text.
std::string joined(const dvrCommand& command) {
    std::string text = command.word();
    for (int i = 0; i < command.argumentCount(); ++i)
        text.append(" ").append(command.argument(static_cast<std::size_t>(i)));
    return text;
}

// The global set has no real-valued entry of its own; tests add this one to see "float" lines
// written back.
void addRealEntry(dvrSettingSet& settings) {
    // A slider saved only as a real; "float" lines are written back for it.
    settings.addSetting("gain", "Gain", dvrSettingKind::slider, dvrSettingFlag::savedAsReal);
}

class dvrSettingLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        console_ = dvrConsole::create();
        settings_ = dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
    }

    void TearDown() override {
        // The dvrSettingLines registrations are static, so each scope and key a test may register
        // is cleared before the next test.
        for (const char* scope : {"board", "camera", "user"}) {
            dvrSettingLines::setScopeHandler(scope, nullptr);
            dvrSettingLines::setScopeSettings(scope, nullptr);
        }
        for (const char* key : {"com1", "com2"})
            dvrSettingLines::setGlobalReaction(key, nullptr);
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
    }

    // Returns the console's result, which the tests treat as 1 for success and 0 for failure.
    int run(const std::string& line) { return console_->run(line); }

    // Serializes the current global set, so comparing two snapshots shows whether anything was
    // stored.
    std::string written() const {
        std::string out;
        settings_->writeSettings(out);
        return out;
    }

    dvrConsole* console_ = nullptr;
    dvrSettingSet* settings_ = nullptr;
};

struct StoredLine {
    const char* line;
    const char* key;
    int expectedInt;
    const char* expectedText;
    float expectedReal;
};

// Checks all three views of a key together: int, text and real.
void expectStored(dvrSettingSet& settings, const StoredLine& c) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(settings.getInt(c.key), c.expectedInt);
    EXPECT_EQ(settings.getText(c.key), c.expectedText);
    EXPECT_EQ(settings.getReal(c.key), c.expectedReal);
}

TEST_F(dvrSettingLinesTest, globalLinesStoreTheirValue) {
    // Cases run in order on one set, so each overwrites its key. The numbers show the rules:
    // 99999999999 clamps to INT_MAX, "3 frames" keeps 3, and "12 o'clock" also sets int 12. For
    // reals, 2.75 stores int 2 and -0.125 stores 0, so the integer part is truncated toward zero,
    // and "abc" stores 0.
    const StoredLine cases[] = {
        // The value of a string line is the whole rest of the line.
        {"set global global customer string Site A", "customer", 0, "Site A", 0},
        {"set global global customer string  two  spaces ", "customer", 0, " two  spaces ", 0},
        {"set global global customer string ", "customer", 0, "", 0},
        {"set global global globalrecordrule string 12 o'clock", "globalrecordrule", 12, "12 o'clock", 12},
        // Integers: the number and its decimal text, whatever followed the digits.
        {"set global global stmode int 9", "stmode", 9, "9", 9},
        {"set global global stmode int -7", "stmode", -7, "-7", -7},
        {"set global global keyinterval int 3 frames", "keyinterval", 3, "3", 3},
        {"set global global stmode int 99999999999", "stmode", INT_MAX, "2147483647", static_cast<float>(INT_MAX)},
        {"set global global customer int 42", "customer", 42, "42", 42},
        {"SET GLOBAL Global STMODE INT 25", "stmode", 25, "25", 25},
        // The object name of a global line is not looked at.
        {"set global somewhere stmode int 4", "stmode", 4, "4", 4},
        // Reals: the number and its text with four decimals.
        {"set global global keyinterval float 2.75", "keyinterval", 2, "2.7500", 2.75f},
        {"set global global keyinterval float -0.125", "keyinterval", 0, "-0.1250", -0.125f},
        {"set global global keyinterval float 1e3", "keyinterval", 1000, "1000.0000", 1000},
        {"set global global keyinterval float abc", "keyinterval", 0, "0.0000", 0},
    };
    for (const StoredLine& c : cases) {
        // Every case is accepted with 1, including the text-to-int and out-of-range ones.
        EXPECT_EQ(run(c.line), 1) << c.line;
        expectStored(*settings_, c);
    }
}

TEST_F(dvrSettingLinesTest, linesForNothingKnownSucceedAndChangeNothing) {
    CountingObserver observer;
    // Registered so that any stored change would be counted.
    settings_->addObserver(&observer, dvrEvent::settingChanged);
    const std::string before = written();
    // Unknown keys, the unknown type word "bool", the scopes "vcamera" and "elsewhere", and plain
    // get lines all return 1; the written snapshot and the counter show nothing was stored or
    // announced.
    for (const char* line : {
             "set global global nosuchkey int 5",
             "set global global nosuchkey string x",
             "set global global stmode bool 4",
             "set vcamera global stmode int 4",
             "set VCAMERA cam1 customer string Elsewhere",
             "set elsewhere global stmode int 4",
             "get global global customer",
             "get global global stmode",
             "get vcamera cam1 stmode",
         }) {
        EXPECT_EQ(run(line), 1) << line;
    }
    EXPECT_EQ(written(), before);
    EXPECT_EQ(observer.changes, 0);
    settings_->removeObserver(&observer, dvrEvent::all);
}

TEST_F(dvrSettingLinesTest, deviceAndUserLinesGoToTheirScopeHandler) {
    const std::string before = written();
    for (std::string scope : {"board", "camera", "user"}) {
        // With no handler registered, board, camera and user lines fail with 0, unlike unknown
        // scopes, which succeed.
        EXPECT_EQ(run("set " + scope + " front gain int 5"), 0) << scope << " without handler";
        EXPECT_EQ(run("get " + scope + " front gain"), 0) << scope << " without handler";
    }

    std::vector<std::string> seen;
    for (std::string scope : {"board", "camera", "user"}) {
        // Each handler records its scope and the line; scope is captured by value because the loop
        // variable changes.
        dvrSettingLines::setScopeHandler(scope, [&seen, scope](const dvrCommand& command) {
            seen.push_back(scope + ": " + joined(command));
            // A handler reports an object it does not know as failure.
            return command.argument(1) == "missing" ? 0 : 1;
        });
    }
    const struct {
        const char* line;
        int result;
        const char* seen;
    } cases[] = {
        {"set board front gain int 5", 1, "board: set board front gain int 5"},
        {"set CAMERA cam2 title string Door two", 1, "camera: set CAMERA cam2 title string Door two"},
        {"set user missing rights int 1", 0, "user: set user missing rights int 1"},
        {"get Board front gain", 1, "board: get Board front gain"},
    };
    for (const auto& c : cases) {
        seen.clear();
        EXPECT_EQ(run(c.line), c.result) << c.line;
        // Exactly one handler sees each line, with the scope word in its original case, and its
        // return value becomes run's result.
        EXPECT_EQ(seen, std::vector<std::string>{c.seen});
    }
    // The handlers never touched the global set.
    EXPECT_EQ(written(), before);

    // Unregistered again, the scope has no way to its objects.
    dvrSettingLines::setScopeHandler("camera", nullptr);
    seen.clear();
    // With the camera handler removed, the line fails again and no handler sees it.
    EXPECT_EQ(run("set camera cam2 title string Door"), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(dvrSettingLinesTest, integerLinesOfAGlobalKeyCallItsReaction) {
    struct Call {
        int value;
        int stored;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> com1;
    std::vector<Call> com2;
    // Each reaction logs the value it received and what the global set holds for the key at that
    // moment, showing the value is already stored when the reaction runs.
    auto recorder = [](std::vector<Call>& calls, const char* key) {
        return [&calls, key](int value) { calls.push_back({value, dvrGlobalSettings::instance()->getInt(key)}); };
    };
    // Registered as "COM1", yet it is expected to fire for both "com1" and "COM1" lines.
    dvrSettingLines::setGlobalReaction("COM1", recorder(com1, "com1"));
    dvrSettingLines::setGlobalReaction("com2", recorder(com2, "com2"));

    EXPECT_EQ(run("set global global com1 int 9600"), 1);
    EXPECT_EQ(run("set global global COM1 int 0"), 1);
    EXPECT_EQ(run("set global global com2 int 4800"), 1);
    // Only integer lines configure a port.
    EXPECT_EQ(run("set global global com1 string 1200"), 1);
    EXPECT_EQ(run("set global global com1 float 2400"), 1);
    EXPECT_EQ(run("get global global com1"), 1);
    // A change published by the set itself goes through the interpreter and reacts too.
    EXPECT_TRUE(settings_->changeInt("com2", 115200));

    // Only the two int lines reached com1's reaction; the string, float and get lines did not.
    EXPECT_EQ(com1, (std::vector<Call>{{9600, 9600}, {0, 0}}));
    // The second com2 call comes from changeInt, with 115200 already stored.
    EXPECT_EQ(com2, (std::vector<Call>{{4800, 4800}, {115200, 115200}}));
    EXPECT_EQ(settings_->getText("com2"), "115200");
}

// Puts the process back into the "C" locale however the test ends.
class CLocaleAtExit {
public:
    // Resets both the C locale and the C++ global locale, because the test changes both.
    ~CLocaleAtExit() {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
};

TEST_F(dvrSettingLinesTest, numbersIgnoreTheProcessLocale) {
    addRealEntry(*settings_);
    CLocaleAtExit restore;
    // Both locales use a comma as the decimal point, asserted next, so any locale-dependent
    // parsing or formatting would show.
    for (const char* name : {"de_DE.UTF-8", "fi_FI.UTF-8"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr)
            << "locale " << name << " is missing; scripts/install-packages.sh generates it";
        std::locale::global(std::locale(name));
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");

        // "0.5" is read with a dot despite the locale, while "1,5" stops at the comma and stores 1
        // with text "1.0000".
        const StoredLine cases[] = {
            {"set global global gain float 0.5", "gain", 0, "0.5000", 0.5f},
            {"set global global keyinterval float 1,5", "keyinterval", 1, "1.0000", 1},
            {"set global global stmode int 1234567", "stmode", 1234567, "1234567", 1234567},
        };
        for (const StoredLine& c : cases) {
            EXPECT_EQ(run(c.line), 1) << c.line;
            expectStored(*settings_, c);
        }
        const std::string out = written();
        // Written lines also use a dot and plain digits.
        EXPECT_NE(out.find("set global global gain float 0.5000\n"), std::string::npos) << out;
        EXPECT_NE(out.find("set global global stmode int 1234567\n"), std::string::npos) << out;

        // A published real travels as text through the interpreter.
        EXPECT_TRUE(settings_->changeReal("gain", 0.25f));
        EXPECT_EQ(settings_->getReal("gain"), 0.25f);
        EXPECT_EQ(settings_->getText("gain"), "0.2500");
    }
}

TEST_F(dvrSettingLinesTest, writtenSettingsReadBackIdentically) {
    addRealEntry(*settings_);
    // Snapshot of the defaults plus gain, compared again after the set is re-created.
    const std::string defaults = written();
    // A line break in a value must not smuggle a second line into the written settings.
    EXPECT_TRUE(settings_->changeText("customer", "Site A\nset global global stmode int 1"));
    EXPECT_TRUE(settings_->changeInt("stmode", 9));
    EXPECT_TRUE(settings_->changeInt("savemode", 2));
    EXPECT_TRUE(settings_->changeInt("showcamnum", 0));
    EXPECT_TRUE(settings_->changeInt("com3", 38400));
    EXPECT_TRUE(settings_->changeText("globalrecordrule", "night rule "));
    EXPECT_TRUE(settings_->changeReal("gain", 0.375f));
    EXPECT_EQ(run("set global global keyinterval int 8"), 1);

    const std::string changed = written();
    EXPECT_NE(changed, defaults);
    // The line break is written as a space, so the value stays on a single line.
    EXPECT_NE(changed.find("set global global customer string Site A set global global stmode int 1\n"),
              std::string::npos)
        << changed;

    // Re-creating the set starts the read-back from defaults; gain must be added again because the
    // new set lacks it.
    dvrGlobalSettings::destroy();
    settings_ = dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    addRealEntry(*settings_);
    ASSERT_EQ(written(), defaults);

    // Running the written text through the console must reproduce it exactly, including the
    // trailing space of "night rule ".
    console_->runText(changed);
    EXPECT_EQ(written(), changed);
    EXPECT_EQ(settings_->getInt("stmode"), 9);
    EXPECT_EQ(settings_->getText("globalrecordrule"), "night rule ");
    EXPECT_EQ(settings_->getReal("gain"), 0.375f);
}

// "get" shows a setting as the line that sets it, so what it shows can be typed back.
TEST_F(dvrSettingLinesTest, getShowsTheLinesThatSetTheValueAgain) {
    addRealEntry(*settings_);
    settings_->setReal("gain", 2.5f);
    // Flags 0: get still shows it, as a string line.
    settings_->addSetting("state", "", dvrSettingKind::hidden, 0); // saved as no type
    settings_->setText("state", "x y");
    // Both flags give two lines on get, the int line first, with 7 taken from the leading digits
    // of "7 apples".
    settings_->addSetting("both", "Both", dvrSettingKind::text, dvrSettingFlag::savedAsInt | dvrSettingFlag::savedAsText);
    settings_->setText("both", "7 apples");
    dvrSettingSet camera;
    camera.setScope("camera");
    camera.setObjectName("Yard");
    camera.addSetting("framerate", "Frame rate", dvrSettingKind::spin, dvrSettingFlag::savedAsInt);
    // Marked neverSaved, yet get still shows it.
    camera.addSetting("path", "Path", dvrSettingKind::text, dvrSettingFlag::savedAsText | dvrSettingFlag::neverSaved);
    camera.setInt("framerate", 10);
    camera.setText("path", "/camera/1");
    // Lines for "Yard" are applied to the local set through applyGlobal and other names fail; the
    // settings lookup lets get find the same set by its object name.
    dvrSettingLines::setScopeHandler("camera", [&](const dvrCommand& command) {
        return command.argument(1) == "Yard" ? dvrSettingLines::applyGlobal(camera, command) : 0;
    });
    dvrSettingLines::setScopeSettings("camera", [&](std::string_view name) { return name == "Yard" ? &camera : nullptr; });

    const struct {
        const char* line;
        int result;
        const char* shown;
    } cases[] = {
        {"get global global customer", 1, "set global global customer string Unnamed\n"},
        {"GET GLOBAL elsewhere STMODE", 1, "set global global stmode int 16\n"},
        {"get global global gain", 1, "set global global gain float 2.5000\n"},
        {"get global global state", 1, "set global global state string x y\n"},
        {"get global global both", 1, "set global global both int 7\nset global global both string 7 apples\n"},
        {"get global global nosuchkey", 0, ""},
        {"get camera Yard framerate", 1, "set camera Yard framerate int 10\n"},
        {"get camera Yard path", 1, "set camera Yard path string /camera/1\n"},
        {"get camera Yard nosuchkey", 0, ""},
        {"get camera Nowhere framerate", 0, ""},
        // With a type and value it sets first, as "set" would.
        {"get camera Yard framerate int 12", 1, "set camera Yard framerate int 12\n"},
        {"get vcamera cam1 stmode", 1, ""},
    };
    for (const auto& c : cases) {
        // A marker value, so each case proves that get overwrites the output even when it fails or
        // finds nothing.
        std::string shown = "(untouched)";
        EXPECT_EQ(dvrSettingLines::get(dvrCommand::parse(c.line), shown), c.result) << c.line;
        EXPECT_EQ(shown, c.shown) << c.line;
    }

    // Typed at the console, the line is the answer; typed back, it restores the value.
    run("set global global customer string  Site A, gate 2 ");
    std::vector<std::string> answers;
    // The console hands the answer to the callback without the trailing newline that get's output
    // carries.
    console_->runTyped("get global global customer", [&](std::string_view text) { answers.emplace_back(text); });
    ASSERT_EQ(answers, std::vector<std::string>{"set global global customer string  Site A, gate 2 "});
    run("set global global customer string Elsewhere");
    // Running the answer as a line restores the earlier value exactly.
    EXPECT_EQ(run(answers[0]), 1);
    EXPECT_EQ(settings_->getText("customer"), " Site A, gate 2 ");
}

} // namespace
