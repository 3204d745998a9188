/*
 * Tests how dvrWatchdogProgram locates and launches the watchdog program. find picks the first
 * listed directory whose bin holds the program, start runs it as a child process, and reap
 * collects it once it has ended. The fixture installs a shell script under the program's name. The
 * script writes its parent pid, its argument count, its working directory, its standard input and
 * whether descriptor 50 is open to a temporary file, then renames it to "report", so a reader sees
 * either no report or a whole one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/watchdog/dvrWatchdogProgram.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;

// A stand-in for mirdal-watchdog that reports how it was started and ends.
const char* reportingProgram = R"script(#!/bin/sh
{
    echo "parent $PPID"
    echo "arguments $#"
    echo "directory $(pwd -P)"
    echo "input $(readlink /proc/$$/fd/0)"
    [ -e /proc/$$/fd/50 ] && echo "inherited descriptor 50"
} > report.tmp
mv report.tmp report
)script";

class dvrWatchdogProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(directory.file("bin"));
        directory.write(std::string("bin/") + dvrWatchdogProgram::programName, reportingProgram);
        // Without execute permission on the script, start would fail.
        std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
    }

    std::string program() const {
        return directory.file(std::string("bin/") + dvrWatchdogProgram::programName);
    }

    // Gives an empty string while the report does not exist yet; the polling loop below relies on
    // that.
    std::string report() const {
        std::ifstream in(directory.file("report"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    dvrTemporaryDirectory directory;
    dvrCapturedLog log;
};

TEST_F(dvrWatchdogProgramTest, FindTakesTheFirstDirectoryThatHoldsTheProgram) {
    // The empty entry and a directory without the program are passed over, and the full path of
    // the program is returned. When no directory matches, an empty string comes back.
    EXPECT_EQ(dvrWatchdogProgram::find({"", directory.path(), directory.file("bin"), "/"}), program());
    EXPECT_EQ(dvrWatchdogProgram::find({directory.path(), "/nonexistent"}), "");
}

TEST_F(dvrWatchdogProgramTest, StartsAsAChildWithoutArgumentsOrInheritedDescriptors) {
    // The script writes its report to its working directory, so the test runs inside the temporary
    // directory.
    dvrWorkingDirectory inDirectory(directory.path());
    // Like a lock file opened without close-on-exec.
    int leaking = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaking, 0);
    // Descriptor 50 stays open across exec unless start closes it for the child; the script
    // reports whether it received it.
    ASSERT_EQ(dup2(leaking, 50), 50);
    close(leaking);

    dvrWatchdogProgram watchdog;
    ASSERT_TRUE(watchdog.start(program())) << log.all();
    // Closed in the parent after start, so only a copy passed on to the child could still be open.
    close(50);
    std::string text;
    // Polls every 20 ms for up to 60 s until the report has appeared.
    for (auto waited = 0ms; waited < 60s && (text = report()).empty(); waited += 20ms)
        std::this_thread::sleep_for(20ms);
    // The script's parent must be this test process itself, so the program runs as a direct child.
    EXPECT_NE(text.find("parent " + std::to_string(getpid()) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arguments 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("directory " + std::filesystem::canonical(directory.path()).string() + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("input /dev/null\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("inherited"), std::string::npos) << text;

    bool ended = false;
    // reap returns true once the child has exited, after which pid() reads -1.
    for (auto waited = 0ms; waited < 60s && !(ended = watchdog.reap()); waited += 20ms)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ended);
    EXPECT_EQ(watchdog.pid(), -1);
}

TEST_F(dvrWatchdogProgramTest, AProgramThatCannotBeStartedIsLogged) {
    dvrWatchdogProgram watchdog;
    // A path that cannot be started makes start return false with a "Cannot start" log line. reap
    // then returns true, as no child is running.
    EXPECT_FALSE(watchdog.start(directory.file("missing")));
    EXPECT_TRUE(log.contains("Cannot start")) << log.all();
    EXPECT_TRUE(watchdog.reap());
}

} // namespace
