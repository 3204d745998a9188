/*
 * Drives the recorder core through console commands, using test boards and cameras registered
 * under their own kinds, and checks what they do, in order, through the shared journal. SetUp
 * registers the factories before it creates the console, global settings and core, so addcard and
 * addcamera can build test objects by kind name and camera type. TearDown destroys those objects
 * in reverse order and unregisters the kinds. Tests that need an empty core part-way through call
 * TearDown and then SetUp. Refresh, rule evaluation, user commands and configuration saving are
 * all reached through the same console.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "core/config/dvrConfigurationWriter.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "engine/dvrCoreRuleEnvironment.h"
#include "engine/dvrRuleEvaluation.h"
#include "engine/dvrRuleStartUp.h"
#include "rules/dvrRuleSet.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// Everything the test boards and cameras do, in order.
std::vector<std::string> journal;

// Every TestBoard reports this type for each input, and SetUp registers the TestCamera factory
// under it, so each addcamera on a test board builds a TestCamera.
constexpr int testCameraType = 77;

// A board whose type name, uniqueness and remoteness are fixed when it is built. open fails only
// while failOpen is set. update only counts calls, so tests can see how often a board was updated.
// The destructor journals the deletion, which lets tests check the order in which boards are
// deleted.
class TestBoard : public dvrBoard {
public:
    TestBoard(std::string type, bool unique, bool remote) : type_(std::move(type)), unique_(unique), remote_(remote) {}
    ~TestBoard() override { journal.push_back("delete board " + getName()); }
    bool isUnique() const override { return unique_; }
    bool isRemote() const override { return remote_; }
    bool open() override { return !failOpen; }
    std::string getTypeName() const override { return type_; }
    int getCameraType(int) const override { return testCameraType; }
    // Four inputs, numbered 0 to 3; in AddCameraCases, input 9 lies beyond them.
    int getInputCount() const override { return 4; }
    void update() override { ++updates; }
    bool failOpen = false;
    int updates = 0;

private:
    std::string type_;
    bool unique_;
    bool remote_;
};

// A camera that journals image creation as "init", along with start, stop and its deletion, around
// the base behaviour. The journal order shows that the core initialises every camera before it
// starts any of them.
class TestCamera : public dvrCamera {
public:
    using dvrCamera::dvrCamera;
    ~TestCamera() override { journal.push_back("delete camera " + getName()); }
    // The base start runs first, so isStarted is already true when the entry is written; the
    // method then reports success as 1.
    int start() override {
        dvrCamera::start();
        journal.push_back("start " + getName());
        return 1;
    }
    // The check comes before the base stop, so only a camera that was running is journalled as
    // stopped; stopping an idle camera leaves no entry.
    int stop() override {
        if (isStarted())
            journal.push_back("stop " + getName());
        return dvrCamera::stop();
    }

protected:
    bool createImage(int width, int height, int format) override {
        journal.push_back("init " + getName());
        return dvrCamera::createImage(width, height, format);
    }
};

class dvrCoreTest : public ::testing::Test {
protected:
    // journal is global and outlives each fixture, so it is cleared here. The three kinds differ
    // only in type name, uniqueness and remoteness, which lets tests compare ordinary, remote and
    // unique boards.
    void SetUp() override {
        journal.clear();
        dvrBoardContainer::registerKind("test", [] { return std::make_unique<TestBoard>("Test", false, false); });
        dvrBoardContainer::registerKind("remotetest",
                                        [] { return std::make_unique<TestBoard>("RemoteTest", false, true); });
        dvrBoardContainer::registerKind("uniquetest",
                                        [] { return std::make_unique<TestBoard>("UniqueTest", true, false); });
        dvrCameraContainer::registerKind(testCameraType,
                                         [](dvrBoard* board) { return std::make_unique<TestCamera>(board); });
        console = dvrConsole::create();
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        core = dvrCore::create();
        core->registerCommands(*console);
    }
    // This is the reverse of SetUp: the core goes first, then settings and console, and then the
    // kinds are unregistered so that a following SetUp can register them again.
    void TearDown() override {
        dvrCore::destroy();
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
        for (const char* kind : {"test", "remotetest", "uniquetest"})
            dvrBoardContainer::unregisterKind(kind);
        dvrCameraContainer::unregisterKind(testCameraType);
    }

    // Null when no board matches the name, or when the match is not a TestBoard.
    TestBoard* board(const std::string& name) { return dynamic_cast<TestBoard*>(core->findBoard(name)); }
    // Also false when no camera matches, so tests can probe cameras that were never added.
    bool started(const std::string& name) {
        dvrCamera* camera = core->findCamera(name);
        return camera && camera->isStarted();
    }
    void run(const std::string& line) { console->run(line); }
    // Builds boards A (cameras A1, A2) and B (camera B1).
    void twoBoards() {
        run("addcard test A");
        run("addcard test B");
        run("addcamera A 0 A1");
        run("addcamera A 1 A2 6");
        run("addcamera B 0 B1");
    }

    // Captures log output for the fixture's lifetime, so tests can look for messages such as the
    // ones delcards writes.
    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    dvrCore* core = nullptr;
};

// The order is fixed: first every camera is initialised, in board order and then input order, and
// only then is each one started. Start also starts the board. Stop clears both the cameras and the
// board.
TEST_F(dvrCoreTest, StartInitialisesEveryCameraThenStartsThem) {
    twoBoards();
    journal.clear();
    EXPECT_EQ(console->run("start"), 1);
    EXPECT_TRUE(core->isCapturing());
    EXPECT_EQ(journal, (std::vector<std::string>{"init A1", "init A2", "init B1", "start A1", "start A2", "start B1"}));
    EXPECT_TRUE(board("A")->isStarted());

    EXPECT_EQ(console->run("stop"), 1);
    EXPECT_FALSE(core->isCapturing());
    EXPECT_FALSE(started("A1"));
    EXPECT_FALSE(board("A")->isStarted());
}

// When a board fails to open, start returns 0 after the initialisation step: all three cameras
// were initialised, but none was started and capture is not running.
TEST_F(dvrCoreTest, StartWithABoardThatFailsToOpenStartsNothing) {
    twoBoards();
    board("B")->failOpen = true;
    journal.clear();
    EXPECT_EQ(console->run("start"), 0);
    EXPECT_FALSE(core->isCapturing());
    EXPECT_EQ(journal, (std::vector<std::string>{"init A1", "init A2", "init B1"}));
}

// Each case rebuilds the core. Board names match without regard to case. Deleting a board also
// removes its cameras, and capture keeps its state through the command. An unknown name or a name
// given only in part returns 0 and deletes nothing. The second board's name varies so that, in the
// last case, "Bo" is only the start of an existing name.
TEST_F(dvrCoreTest, DelCardCases) {
    struct Case {
        const char* secondBoard;
        const char* line;
        bool capturing;
        int result;
        std::vector<std::string> boardsLeft;
        std::vector<std::string> camerasLeft;
    } cases[] = {
        {"B", "delcard A", true, 1, {"B"}, {"B1"}},
        {"B", "DELCARD a", false, 1, {"B"}, {"B1"}},
        {"B", "delcard Missing", true, 0, {"A", "B"}, {"A1", "A2", "B1"}},
        // Only part of a name: nothing is deleted, not even the cameras of the board it names.
        {"Board", "delcard Bo", true, 0, {"A", "Board"}, {"A1", "A2", "B1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // TearDown comes first, so the previous case's core, boards and registrations are gone
        // before SetUp builds fresh ones.
        TearDown();
        SetUp();
        run("addcard test A");
        run(std::string("addcard test ") + c.secondBoard);
        run("addcamera A 0 A1");
        run("addcamera A 1 A2");
        run(std::string("addcamera ") + c.secondBoard + " 0 B1");
        // The capture state chosen here must still hold after the command, and every camera that
        // is left must be started exactly when capture runs.
        if (c.capturing)
            run("start");
        EXPECT_EQ(console->run(c.line), c.result);
        EXPECT_EQ(core->isCapturing(), c.capturing);
        std::vector<std::string> boards, cameras;
        for (dvrBoard* b : core->boards().boards())
            boards.push_back(b->getName());
        for (dvrCamera* camera : core->cameras().cameras()) {
            cameras.push_back(camera->getName());
            EXPECT_EQ(camera->isStarted(), c.capturing) << camera->getName();
        }
        EXPECT_EQ(boards, c.boardsLeft);
        EXPECT_EQ(cameras, c.camerasLeft);
    }
}

// Capture stops and the cameras are deleted before any board. The unique board U is deleted before
// A, even though A was added first.
TEST_F(dvrCoreTest, DelCardsStopsCaptureThenDeletesUniqueBoardsFirst) {
    run("addcard test A");
    run("addcard uniquetest U");
    run("addcamera A 0 A1");
    run("start");
    journal.clear();
    EXPECT_EQ(console->run("delcards"), 1);
    EXPECT_FALSE(core->isCapturing());
    EXPECT_EQ(journal, (std::vector<std::string>{"stop A1", "delete camera A1", "delete board U", "delete board A"}));
    EXPECT_TRUE(log.contains("All boards deleted.\n"));

    log.clear();
    // With no boards left, delcards returns 0 and logs a failure instead of success.
    EXPECT_EQ(console->run("delcards"), 0);
    EXPECT_TRUE(log.contains("Board delete failed!\n"));
}

// A camera added while capture runs starts at once, unless its board is remote. The rejected cases
// are an input already in use, an input outside 0 to 3, a negative input, an unknown board and a
// 32-character name. A count of 3 shows that none of them added a camera.
TEST_F(dvrCoreTest, AddCameraCases) {
    run("addcard test A");
    run("addcard remotetest R");
    EXPECT_EQ(console->run("addcamera A 0 Before"), 1);
    EXPECT_FALSE(started("Before"));
    run("start");
    EXPECT_EQ(console->run("addcamera A 1 Live 12"), 1);
    EXPECT_TRUE(started("Live")); // started at once while capture runs
    EXPECT_EQ(console->run("addcamera R 0 Remote"), 1);
    EXPECT_FALSE(started("Remote")); // a remote recorder's camera is not started here

    EXPECT_EQ(console->run("addcamera A 1 Taken"), 0); // input in use
    EXPECT_EQ(console->run("addcamera A 9 Outside"), 0);
    EXPECT_EQ(console->run("addcamera A -1 Negative"), 0);
    EXPECT_EQ(console->run("addcamera Nowhere 2 Lost"), 0);
    EXPECT_EQ(console->run("addcamera A 2 " + std::string(32, 'n')), 0);
    EXPECT_EQ(core->cameras().count(), 3u);
}

// Lookups ignore case and prefer a whole-name match: Cam1 must not resolve to Cam10, which was
// added first, and B must not resolve to Cam10board. A partial name finds a camera only through
// Yard, where no name matches whole.
TEST_F(dvrCoreTest, LookupsPreferTheExactName) {
    run("addcard test Cam10board");
    run("addcard test B");
    run("addcamera Cam10board 0 Cam10");
    run("addcamera Cam10board 1 Cam1");
    run("addcamera B 0 Yard");
    EXPECT_EQ(core->findCamera("Cam1")->getName(), "Cam1");
    EXPECT_EQ(core->findCamera("cam1")->getName(), "Cam1");
    EXPECT_EQ(core->findCamera("Ya")->getName(), "Yard"); // part of a name still finds
    EXPECT_EQ(core->findBoard("B")->getName(), "B");
    EXPECT_EQ(core->findCamera("Nothing"), nullptr);
    EXPECT_EQ(console->run("dome Nothing left"), 0);
    // The camera's result: no driver fails, the plain driver of type "None" takes anything.
    EXPECT_EQ(console->run("dome Cam1 left"), 0);
    // Only this setting changes between the two dome commands, so their results, 0 and then 1,
    // come from the driver that dometype selects.
    EXPECT_EQ(console->run("set camera Cam1 dometype int 0"), 1);
    EXPECT_EQ(console->run("dome Cam1 left"), 1);

    dvrBoard* b = core->findBoard("B");
    // Looks a camera up by board id and input; an input with no camera gives null.
    EXPECT_EQ(core->findCameraAt(b->getId(), 0)->getName(), "Yard");
    EXPECT_EQ(core->findCameraAt(b->getId(), 1), nullptr);
    // Type names compare without regard to case, and an empty type counts every board, so both
    // calls give 2.
    EXPECT_EQ(core->countBoards("TEST"), 2);
    EXPECT_EQ(core->countBoards(""), 2);
    EXPECT_EQ(core->countBoards("UniqueTest"), 0);
}

// Refresh clears restartnow whether or not capture runs. Only while capture runs does the marked
// camera go through stop, init and start; the other cameras leave no journal entry.
TEST_F(dvrCoreTest, RefreshRestartsOnlyTheMarkedCameraWhileCaptureRuns) {
    twoBoards();
    core->findCamera("A2")->getSettings()->setInt("restartnow", 1);
    journal.clear();
    run("refresh");
    EXPECT_TRUE(journal.empty()); // capture is not running: nothing to restart
    EXPECT_EQ(core->findCamera("A2")->getSettings()->getInt("restartnow"), 0);

    run("start");
    core->findCamera("A2")->getSettings()->setInt("restartnow", 1);
    journal.clear();
    run("refresh");
    EXPECT_EQ(journal, (std::vector<std::string>{"stop A2", "init A2", "start A2"}));
    EXPECT_EQ(core->findCamera("A2")->getSettings()->getInt("restartnow"), 0);
    // Two updates of board A after the start and the two refreshes.
    EXPECT_EQ(board("A")->updates, 2);
}

// The switch is called at the first refresh and afterwards only when tooltips_enabled changes, so
// three refreshes give true and then false.
TEST_F(dvrCoreTest, RefreshSwitchesTooltipsOnChangeAndDrainsTheQueue) {
    std::vector<bool> switches;
    core->setTooltipSwitch([&](bool on) { switches.push_back(on); });
    run("refresh");
    run("refresh");
    run("set global global tooltips_enabled int 0");
    run("refresh");
    EXPECT_EQ(switches, (std::vector<bool>{true, false}));

    // A posted line waits in the console's queue; it runs at the next refresh, not when it is
    // posted.
    console->post("addcard test Queued");
    EXPECT_EQ(core->findBoard("Queued"), nullptr);
    run("refresh");
    EXPECT_NE(core->findBoard("Queued"), nullptr);
}

// Returns a fixed list of rule ids with their values and records every change the core reports.
class ScriptedRules : public dvrRuleEvaluation {
public:
    std::vector<std::pair<std::uint64_t, bool>> evaluateAll() override { return rules; }
    void ruleChanged(std::uint64_t rule, bool value) override { changes.emplace_back(rule, value); }
    std::vector<std::pair<std::uint64_t, bool>> rules;
    std::vector<std::pair<std::uint64_t, bool>> changes;
};

// Rule 1, true at the first refresh, is reported once and not again on the second. Rule 2 stays
// false and is never reported, because a rule starts remembered as false.
TEST_F(dvrCoreTest, RefreshRunsRuleChangesOncePerChange) {
    ScriptedRules rules;
    core->setRuleEvaluation(&rules);
    rules.rules = {{1, true}, {2, false}};
    run("refresh");
    run("refresh");
    EXPECT_EQ(rules.changes, (std::vector<std::pair<std::uint64_t, bool>>{{1, true}}));
    // Cleared so that the core keeps no pointer to this local object once the test ends.
    core->setRuleEvaluation(nullptr);
}

// Destroying the core stops capture and then deletes the unique board U before camera A1 and board
// A. This order differs from delcards, where the cameras go before any board.
TEST_F(dvrCoreTest, ShutDownStopsCaptureAndDeletesUniqueBoardsFirst) {
    run("addcard test A");
    run("addcard uniquetest U");
    run("addcamera A 0 A1");
    run("start");
    journal.clear();
    dvrCore::destroy();
    EXPECT_EQ(dvrCore::instance(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"stop A1", "delete board U", "delete camera A1", "delete board A"}));
}

} // namespace

namespace {

// The saved text must be a script that rebuilds the same state: running it on a fresh core and
// composing again has to give identical text. The Yard line carries the frame rate 6 after its
// input 2.
TEST_F(dvrCoreTest, SavedConfigurationRecreatesBoardsCamerasAndUsers) {
    run("set global global customer string Depot north");
    run("addcard test A");
    run("addcard remotetest R");
    run("addcamera A 0 Gate");
    run("addcamera A 2 Yard");
    run("addcamera R 0 Elsewhere"); // a remote recorder's camera is not saved
    run("set camera Yard framerate int 6");
    run("adduser admin secret");
    run("adduser guard 1234");
    run("set user guard c_live int 1");
    // compose gathers the global settings, boards, cameras and users into console commands.
    std::string saved = dvrConfigurationWriter::compose();
    EXPECT_NE(saved.find("addcard Test A\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("addcamera A 2 Yard 6\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Elsewhere"), std::string::npos) << saved;

    TearDown();
    SetUp();
    // Runs the saved text on the rebuilt core. The checks that follow confirm the inputs, the
    // users and the user rights came back.
    console->runText(saved);
    EXPECT_EQ(dvrConfigurationWriter::compose(), saved);
    EXPECT_EQ(core->findCamera("Yard")->getInput(), 2);
    EXPECT_EQ(core->users().userCount(), 2u);
    EXPECT_EQ(core->users().findUser("guard")->right("c_live"), 1);
}

// deluser matches names without regard to case. admin holds c_quit as a stored right, yet hasRight
// follows whoever is logged in, so it is false until the user list is empty.
TEST_F(dvrCoreTest, UserCommandsReachTheUserList) {
    run("adduser admin secret");
    run("adduser guard 1234");
    EXPECT_EQ(core->users().userCount(), 2u);
    EXPECT_EQ(core->users().findUser("admin")->right("c_quit"), 1);
    EXPECT_FALSE(core->hasRight("c_quit")); // nobody is logged in
    run("deluser GUARD");
    EXPECT_EQ(core->users().userCount(), 1u);
    run("delusers");
    EXPECT_TRUE(core->hasRight("c_quit")); // no users: the local interface may do everything
}

} // namespace

namespace {

// The rule environment resolves names against the core's own lists and returns the same board
// pointers. A whole name wins over an earlier-added longer one, and a partial name still finds a
// camera.
TEST_F(dvrCoreTest, RulesFindTheCoresBoardsAndCamerasByExactNameFirst) {
    run("addcard test Gate2");
    run("addcard test Gate");
    run("addcamera Gate2 0 Yard2");
    run("addcamera Gate 0 Yard");
    dvrCoreRuleEnvironment environment;
    EXPECT_EQ(environment.findBoard("Gate"), core->findBoard("Gate"));
    EXPECT_EQ(environment.findBoard("Gate")->getName(), "Gate");
    EXPECT_EQ(environment.findBoard("gate2")->getName(), "Gate2");
    EXPECT_EQ(environment.findCamera("Yard")->getName(), "Yard");
    EXPECT_EQ(environment.findCamera("ard2")->getName(), "Yard2");
    EXPECT_EQ(environment.findCamera("Nobody"), nullptr);
}

// createRuleSet and connect attach the rule set to this console and core, so refresh evaluates the
// rules.
TEST_F(dvrCoreTest, TheRefreshFiresARuleThatIsTrueFromTheStartOnce) {
    dvrRuleStartUp::createRuleSet();
    dvrRuleStartUp::connect(*console, *core);
    run("AddRule Always");
    run("AddRuleNode Always 4 0 0 0 " + std::string(168, 'A'));
    // The node's text holds two console commands split by a bar: one adds the board Fired, the
    // other deletes it.
    run("AddRuleNode Always 30 0 0 0 addcard test Fired|delcard Fired");
    for (int i = 0; i < 3; ++i)
        run("refresh");
    EXPECT_EQ(core->countBoards("Test"), 1);
    ASSERT_NE(core->findBoard("Fired"), nullptr);
    // Deleting the rule forgets it without firing its release.
    dvrRuleSet::instance()->removeAll();
    run("refresh");
    EXPECT_NE(core->findBoard("Fired"), nullptr);
    // The rule set is destroyed here, before TearDown destroys the core it was connected to.
    dvrRuleStartUp::destroyRuleSet();
}

} // namespace
