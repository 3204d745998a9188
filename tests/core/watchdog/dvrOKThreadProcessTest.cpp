#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/watchdog/dvrOKThread.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real clock, wait and kill, in a child process that plays the recorder.
class dvrOKThreadProcessTest : public ::testing::Test {
protected:
    ~dvrOKThreadProcessTest() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }

    // Runs the body in a child with standard error going to a file; returns at once.
    template <typename Body> void runChild(Body body) {
        std::string errors = directory.file("stderr.txt");
        child_ = fork();
        ASSERT_GE(child_, 0);
        if (child_ == 0) {
            int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(file, STDERR_FILENO);
            body();
            _exit(0);
        }
    }

    // In the child: the watchdog on, with module "Cam 1" and a time-out of one second.
    static void startWatchingCam1(const std::string& poll) {
        dvrSettingSet* settings = dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        settings->setInt("swwatchdog", 1);
        dvrOKThread::create(poll);
        dvrOKThread::instance()->registerModule(1, 1, "Cam 1");
    }

    int waitForChild() {
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = -1;
        return status;
    }

    dvrTemporaryDirectory directory;
    pid_t child_ = -1;
};

TEST_F(dvrOKThreadProcessTest, ASilentModuleEndsTheProcessWithSigkillAndLeavesNoDie) {
    std::string poll = directory.file(dvrPollFile::fileName);
    runChild([&] {
        startWatchingCam1(poll);
        // Never reports; the watchdog must end this process long before the sleep does.
        std::this_thread::sleep_for(60s);
    });
    int status = waitForChild();
    ASSERT_TRUE(WIFSIGNALED(status)) << contents(directory.file("stderr.txt"));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_NE(contents(directory.file("stderr.txt"))
                  .find("Failure detected (module Cam 1)! Waiting for restart..."),
              std::string::npos);
    EXPECT_NE(dvrPollFile(poll).state(), dvrPollFile::State::die) << "a killed recorder leaves no die";
}

TEST_F(dvrOKThreadProcessTest, AModuleThatReportsAgainAfterTheProcessWasStoppedIsNoFailure) {
    std::string poll = directory.file(dvrPollFile::fileName);
    std::string held = directory.file("held");
    std::string done = directory.file("done");
    runChild([&] {
        startWatchingCam1(poll);
        // Reports like a capture thread, except while held (a capture loop that needs a moment
        // after the process goes on), until the test is done with it.
        while (access(done.c_str(), F_OK) != 0) {
            if (access(held.c_str(), F_OK) != 0)
                dvrOKThread::instance()->reportAlive(1);
            std::this_thread::sleep_for(50ms);
        }
        _exit(0);
    });
    const std::string errors = directory.file("stderr.txt");
    std::ofstream(held) << "";
    // Stopped (as by SIGSTOP, or a suspended machine) for longer than the module's time-out.
    ASSERT_EQ(kill(child_, SIGSTOP), 0);
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(kill(child_, SIGCONT), 0);
    for (int step = 0; step < 1000 && contents(errors).find("Failure detected") == std::string::npos; ++step)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(contents(errors).find("Failure detected (module Cam 1)! Waiting for restart..."), std::string::npos)
        << contents(errors);
    // The module reports again well within the kill delay.
    std::remove(held.c_str());
    for (int step = 0; step < 1500 && contents(errors).find("reports again") == std::string::npos; ++step) {
        ASSERT_EQ(waitpid(child_, nullptr, WNOHANG), 0) << "killed although Cam 1 reports again:\n" << contents(errors);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(contents(errors).find("Module Cam 1 reports again; no restart."), std::string::npos) << contents(errors);
    std::ofstream(done) << "";
    int status = waitForChild();
    EXPECT_TRUE(WIFEXITED(status)) << contents(errors);
}

} // namespace
