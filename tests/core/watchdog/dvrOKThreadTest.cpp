/*
 * Drives dvrOKThread, the watchdog that empties a poll file each cycle and checks that every
 * registered module reported within its time-out in seconds. A stepped fake environment controls
 * the clock, the waits and the kills, and each environment->step() lets exactly one cycle run. A
 * test either owns a private watchdog through start() or uses the process-wide one through
 * createInstance(). Either way the loop is already waiting when the helper returns. SetUp switches
 * the software watchdog on in fresh global settings, and the automatic-restart tests change
 * settings through command lines.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "core/settings/dvrSettingSet.h"
#include "core/watchdog/dvrOKThread.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrSteppedEnvironment.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using State = dvrPollFile::State;

// The exact failure line the watchdog logs for a silent module.
std::string failureOf(const std::string& name) {
    return "Failure detected (module " + name + ")! Waiting for restart...";
}

class dvrOKThreadTest : public ::testing::Test {
protected:
    // Defaults go in first, so applying them cannot undo the swwatchdog value set after them.
    void SetUp() override {
        settings = dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        settings->setInt("swwatchdog", 1);
    }

    // The watchdogs are stopped before the global settings go, because the loop reads swwatchdog
    // to decide whether to kill.
    void TearDown() override {
        watchdog.reset();
        dvrOKThread::destroy();
        dvrGlobalSettings::destroy();
    }

    // A watchdog of its own (not the process-wide one) on the stepped clock, with its first
    // cycle done.
    void start() {
        // environment is a non-owning pointer kept after ownership moves into the watchdog. It
        // stays valid only while that watchdog lives.
        auto stepped = std::make_unique<dvrSteppedEnvironment>();
        environment = stepped.get();
        watchdog = std::make_unique<dvrOKThread>(pollPath(), std::move(stepped));
        watchdog->start();
        // The fatal assertion here ends only this helper, not the calling test.
        ASSERT_TRUE(environment->awaitWaiting());
    }

    // The process-wide watchdog with the setting reactions, as start-up creates it.
    void createInstance() {
        auto stepped = std::make_unique<dvrSteppedEnvironment>();
        environment = stepped.get();
        dvrOKThread::create(pollPath(), std::move(stepped));
        // Connects global settings changes, such as autoreboot and its delay, to the instance.
        dvrOKThread::installSettingReactions();
        ASSERT_TRUE(environment->awaitWaiting());
    }

    std::string pollPath() const { return directory.file(dvrPollFile::fileName); }
    // A fresh dvrPollFile on each call reads the file as it is now.
    State pollState() const { return dvrPollFile(pollPath()).state(); }
    void putMarker() const { ASSERT_TRUE(dvrPollFile(pollPath()).appendMarker()); }

    // Runs the next cycle as it would after the marker was put into the file; tells whether
    // the cycle emptied it.
    bool cycleEmptiesTheFile() {
        // The marker goes in first, so finding the file empty afterwards proves that this very
        // cycle emptied it.
        putMarker();
        EXPECT_TRUE(environment->step());
        return pollState() == State::empty;
    }

    // Routed as a loaded settings line, for example "set global global autoreboot int 1", so any
    // installed reactions fire.
    static void setGlobal(const std::string& key, int value) {
        dvrSettingLines::route(
            dvrCommand::parse("set global global " + key + " int " + std::to_string(value)));
    }

    dvrTemporaryDirectory directory;
    dvrCapturedLog log;
    dvrSettingSet* settings = nullptr;
    dvrSteppedEnvironment* environment = nullptr;
    std::unique_ptr<dvrOKThread> watchdog;
};

TEST_F(dvrOKThreadTest, ReportingModulesKeepThePollFileEmptiedUntilStopLeavesDie) {
    start();
    int camera = 0;
    // The address of a local serves as a module id. Distinct locals give distinct ids.
    watchdog->registerModule(dvrOKThread::moduleOf(&camera), 200, "Cam 1");
    // The loop waits 900 ms between cycles.
    EXPECT_EQ(environment->lastWait(), 900ms);
    // 300 cycles of 900 ms outlast the time-out, but the module reports in each.
    for (int cycle = 0; cycle < 300; ++cycle) {
        watchdog->reportAlive(dvrOKThread::moduleOf(&camera));
        ASSERT_TRUE(cycleEmptiesTheFile()) << "cycle " << cycle;
        EXPECT_EQ(environment->lastWait(), 900ms);
    }
    EXPECT_FALSE(log.contains("Failure detected"));
    // Stopping writes "die" so the outside program sees an orderly exit.
    watchdog->stop();
    EXPECT_EQ(pollState(), State::die);
}

// The two modules are timed as follows. After advancing 198.2 s the writer reports. The next
// cycle, at 199.1 s, is still before Cam 1's 200 s time-out. The cycle after, at 200 s, finds Cam
// 1 silent, while the writer has been silent only 1.8 s. The failure cycle leaves the file full,
// waits 5000 ms, and only the following step kills.
TEST_F(dvrOKThreadTest, ASilentModuleWithTheSoftwareWatchdogOnIsLoggedThenTheProcessKilled) {
    start();
    int camera = 0;
    int writer = 0;
    watchdog->registerModule(dvrOKThread::moduleOf(&camera), 200, "Cam 1");
    watchdog->registerModule(dvrOKThread::moduleOf(&writer), 200, "file system");
    environment->advance(200s - 900ms - 900ms);
    watchdog->reportAlive(dvrOKThread::moduleOf(&writer));
    EXPECT_TRUE(cycleEmptiesTheFile()) << "a cycle before the time-out";

    EXPECT_FALSE(cycleEmptiesTheFile()) << "the file is left for the external program";
    EXPECT_TRUE(log.contains(failureOf("Cam 1"))) << log.all();
    EXPECT_FALSE(log.contains("file system"));
    EXPECT_EQ(environment->lastWait(), 5000ms);
    EXPECT_EQ(environment->kills(), 0) << "the kill comes after the wait";
    ASSERT_TRUE(environment->step());
    EXPECT_EQ(environment->kills(), 1);
    // The marker stays, so the outside program can see that the file was not emptied.
    EXPECT_EQ(pollState(), State::notEmptied);
}

// With swwatchdog at 0, or with no global settings at all, a module 100 s past its time-out is
// neither logged nor killed, and the file is still emptied.
TEST_F(dvrOKThreadTest, ASilentModuleWhileTheSoftwareWatchdogIsOffOnlyKeepsEmptying) {
    const struct {
        const char* what;
        bool settingsExist;
    } cases[] = {{"swwatchdog 0", true}, {"no global settings yet", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        if (c.settingsExist) {
            settings = dvrGlobalSettings::create();
            dvrGlobalSettings::applyDefaults();
            settings->setInt("swwatchdog", 0);
        } else {
            // Destroyed without being re-created, so the watchdog finds no settings at all.
            dvrGlobalSettings::destroy();
        }
        start();
        watchdog->registerModule(1, 200, "Cam 1");
        environment->advance(300s);
        for (int cycle = 0; cycle < 3; ++cycle)
            EXPECT_TRUE(cycleEmptiesTheFile());
        EXPECT_EQ(environment->kills(), 0);
        EXPECT_FALSE(log.contains("Failure detected"));
        // Each case starts its own watchdog, and this one must be gone before the settings change.
        watchdog.reset();
    }
}

// Stopping inside the 5000 ms pre-kill wait cancels the kill and still leaves "die".
TEST_F(dvrOKThreadTest, StopDuringTheWaitBeforeTheKillKillsNothing) {
    start();
    watchdog->registerModule(1, 200, "Cam 1");
    environment->advance(200s);
    EXPECT_FALSE(cycleEmptiesTheFile());
    ASSERT_EQ(environment->lastWait(), 5000ms);
    watchdog->stop();
    EXPECT_EQ(environment->kills(), 0);
    EXPECT_EQ(pollState(), State::die);
}

TEST_F(dvrOKThreadTest, DieWrittenAtShutDownIsNeverEmptiedAgain) {
    start();
    watchdog->registerModule(1, 200, "Cam 1");
    // "die" is written at once, and later cycles no longer empty the file.
    watchdog->markShutDown();
    EXPECT_EQ(pollState(), State::die);
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(environment->step());
        EXPECT_EQ(pollState(), State::die) << "cycle " << cycle;
    }
    // A module that hangs the shut-down still ends the process, and "die" stays.
    environment->advance(200s);
    // The first step detects the silent module and the second finishes the wait and kills, while
    // "die" stays in the file.
    ASSERT_TRUE(environment->step());
    ASSERT_TRUE(environment->step());
    EXPECT_EQ(environment->kills(), 1);
    EXPECT_EQ(pollState(), State::die);
}

TEST_F(dvrOKThreadTest, APollFileThatCannotBeEmptiedIsReportedOnceNotEveryCycle) {
    auto stepped = std::make_unique<dvrSteppedEnvironment>();
    environment = stepped.get();
    // The file lies in a directory that does not exist, so every emptying attempt fails.
    watchdog = std::make_unique<dvrOKThread>(directory.file("missing/__poll"), std::move(stepped));
    watchdog->start();
    ASSERT_TRUE(environment->awaitWaiting());
    // The first cycle plus five more all fail, yet the error is logged once.
    for (int cycle = 0; cycle < 5; ++cycle)
        ASSERT_TRUE(environment->step());
    int reports = 0;
    for (const std::string& message : log.messages())
        reports += message.find("Cannot empty the poll file") != std::string::npos;
    EXPECT_EQ(reports, 1) << log.all();
}

// Four threads keep registering, reporting and unregistering during 50 cycles. The test checks
// that this churn never ends in a failure report.
TEST_F(dvrOKThreadTest, ModulesRegisterReportAndLeaveFromManyThreadsWhileTheLoopRuns) {
    start();
    std::atomic<bool> running{true};
    std::vector<std::thread> workers;
    for (int n = 0; n < 4; ++n)
        workers.emplace_back([&, n] {
            int self = 0;
            auto module = dvrOKThread::moduleOf(&self);
            while (running) {
                watchdog->registerModule(module, 200, "worker " + std::to_string(n));
                for (int report = 0; report < 10; ++report)
                    watchdog->reportAlive(module);
                // Each pass unregisters its module, so after the join no worker module remains.
                watchdog->unregisterModule(module);
            }
        });
    for (int cycle = 0; cycle < 50; ++cycle)
        ASSERT_TRUE(environment->step());
    running = false;
    for (std::thread& worker : workers)
        worker.join();
    // Every worker left: a cycle far in the future finds nobody to blame.
    environment->advance(1000s);
    EXPECT_TRUE(cycleEmptiesTheFile());
    EXPECT_FALSE(log.contains("Failure detected"));
}

TEST_F(dvrOKThreadTest, TheProcessWideWatchdogExistsFromCreateToDestroy) {
    EXPECT_EQ(dvrOKThread::instance(), nullptr);
    createInstance();
    dvrOKThread* created = dvrOKThread::instance();
    ASSERT_NE(created, nullptr);
    // A second create returns the existing instance.
    EXPECT_EQ(dvrOKThread::create(pollPath()), created);
    dvrOKThread::destroy();
    EXPECT_EQ(dvrOKThread::instance(), nullptr);
    // destroy stops the watchdog, which writes "die".
    EXPECT_EQ(pollState(), State::die);
    // The reactions went with it: the setting is stored and nothing else happens.
    setGlobal("autoreboot", 1);
    EXPECT_EQ(settings->getInt("autoreboot"), 1);
}

// Registers the automatic restart through the setting lines and finds the day it fires.
class dvrAutomaticRebootTest : public dvrOKThreadTest {
protected:
    // Runs one cycle at the given time after now (more than a cycle away); tells whether the
    // restart fired in it.
    bool firesAfter(milliseconds delay) {
        // The cycle's own 900 ms wait supplies the rest of the delay. For example,
        // firesAfter(1000ms) advances 100 ms, and the cycle then runs at +1000 ms.
        environment->advance(delay - 900ms);
        log.clear();
        // The restart reports as a failure, which leaves the file unemptied.
        bool fired = !cycleEmptiesTheFile();
        if (fired) {
            EXPECT_TRUE(log.contains(failureOf(dvrOKThread::automaticRebootName)));
            // Runs the wait and the kill, so the next check starts after them.
            EXPECT_TRUE(environment->step()); // the wait before the kill
        }
        return fired;
    }

    // Whether the restart fires exactly the given number of days after the last registration
    // (not a second before).
    void expectFiresAfterDays(int days) {
        // For 3 days, no restart at 259199 s, then a restart one second later at 259200 s. Time
        // accumulates across both calls.
        ASSERT_FALSE(firesAfter(std::chrono::seconds(days * 86400 - 1))) << days << " days";
        ASSERT_TRUE(firesAfter(1000ms)) << days << " days";
    }
};

// Values below 3 become 3 and values above 30 become 30. The delay must be clamped before it is
// turned into seconds, because 2000000000 days multiplied by 86400 would overflow an int. Clamped,
// the case fires after 2592000 s.
TEST_F(dvrAutomaticRebootTest, TheDelayIsClampedToItsRangeBeforeItBecomesSeconds) {
    const struct {
        int setting;
        int days;
    } cases[] = {{3, 3},  {7, 7},   {30, 30},         {2, 3},          {0, 3},
                 {-5, 3}, {31, 30}, {2000000000, 30}, {-2000000000, 3}};
    createInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // Switching off and on again registers anew with the delay just set.
        setGlobal("autoreboot", 0);
        setGlobal("autorebootdelay", c.setting);
        setGlobal("autoreboot", 1);
        expectFiresAfterDays(c.days);
    }
}

TEST_F(dvrAutomaticRebootTest, TheModuleFollowsAutorebootAndItsDelay) {
    createInstance();
    setGlobal("autoreboot", 1); // default delay: 7 days
    // A day passes before the delay changes, yet the restart comes 4 days after the change, not 3.
    environment->advance(std::chrono::hours(24));
    setGlobal("autorebootdelay", 4); // counted again from the change
    expectFiresAfterDays(4);

    setGlobal("autoreboot", 0);
    setGlobal("autorebootdelay", 5); // while off nothing is registered
    EXPECT_FALSE(firesAfter(std::chrono::hours(24 * 31)));

    setGlobal("autoreboot", 2); // only 1 switches it on
    EXPECT_FALSE(firesAfter(std::chrono::hours(24 * 31)));

    setGlobal("autoreboot", 1);
    // Registering again replaces the entry and restarts its count.
    setGlobal("autoreboot", 1); // again: still one module, counted from the last time
    expectFiresAfterDays(5);
    // A single unregister removes it completely.
    dvrOKThread::instance()->unregisterModule(dvrOKThread::automaticRebootModule);
    EXPECT_FALSE(firesAfter(std::chrono::hours(24 * 31))) << "a second entry was left behind";
}

} // namespace
