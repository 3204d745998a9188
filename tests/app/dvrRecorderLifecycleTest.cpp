/*
 * Runs the recorder program as a child process, each in a temporary directory, and judges it by
 * the files it leaves there: mirdal.log, __poll, stderr.txt, mirdal-watchdog.log and the turned
 * log mirdal.log.1. Recorder starts the process. Its destructor first writes "die" into __poll,
 * then SIGKILLs every process whose working directory is that directory, which it finds by
 * scanning /proc with processesIn. The tests poll files with waitFor until a condition holds. They
 * check the order of log lines with expectInOrder, which looks for each step only after the
 * previous one was found.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// The recorder as a process: start-up and shut-down as an operator sees them in mirdal.log and
// __poll, the single-instance check, and the restart of a hung recorder by mirdal-watchdog.
namespace {

// Path of the program every test here starts, taken from the MIRDAL_PROGRAM macro.
const std::string program = MIRDAL_PROGRAM;

// Waits (bounded) until the condition holds.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    // A steady clock, so a change of the wall clock neither shortens nor stretches the wait.
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition that came true during the final 50 ms
    // sleep still counts.
    return condition();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on after the whole match, so matches never overlap: "aa" is found once in
    // "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Every process whose working directory is the given one.
std::vector<pid_t> processesIn(const std::string& directory) {
    std::vector<pid_t> found;
    std::error_code error;
    // Compared in canonical form because the cwd link in /proc holds the resolved absolute path.
    std::string wanted = std::filesystem::canonical(directory, error).string();
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        // Only all-digit entries are processes; for a name such as "self" the parse stops early,
        // so end is not at the terminator and the entry is skipped. The test's own pid is skipped
        // so it never kills itself.
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == getpid())
            continue;
        // Uses the error-code overload, so a process that ended or cannot be read is skipped
        // rather than throwing; each call overwrites error.
        std::string cwd = std::filesystem::read_symlink("/proc/" + std::string(entry->d_name) + "/cwd", error);
        if (!error && cwd == wanted)
            found.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return found;
}

// One recorder started in a directory of its own, with its standard input on a pipe. Whatever
// is still running in that directory when the test ends is ended, restarted recorders included.
class Recorder {
public:
    // The directory is held by reference, so it must outlive the Recorder, as it does in each test
    // where it is declared first.
    Recorder(const dvrTemporaryDirectory& directory, std::vector<std::string> arguments)
        : directory_(directory), process_(program, directory.path(), arguments) {}

    ~Recorder() {
        process_.closeInput();
        // "die" first, so no watchdog program restarts anything we end here.
        std::ofstream(directory_.file("__poll"), std::ios::trunc) << "die";
        // Three rounds of scan and kill, so a process started between one /proc scan and its kills
        // is still caught by a later round.
        for (int round = 0; round < 3; ++round)
            for (pid_t pid : processesIn(directory_.path()))
                kill(pid, SIGKILL);
    }

    pid_t pid() const { return process_.pid(); }
    void send(const std::string& text) { process_.send(text); }
    // Waits (bounded) for the end; the wait status, or -1 when it did not end.
    int waitForEnd(std::chrono::seconds limit) { return process_.waitForEnd(limit); }
    // The file is read anew on each call, so a waitFor condition built on it sees lines as they
    // are written.
    std::string log() const { return readFile(directory_.file("mirdal.log")); }
    std::string errors() const { return readFile(directory_.file("stderr.txt")); }

private:
    const dvrTemporaryDirectory& directory_;
    dvrRecorderProcess process_;
};

// Each step must be a whole log message: expectInOrder looks for ": <step>\n", so ": Shutting
// down...\n" cannot match "Shutting down user interface...".
const std::vector<std::string> startUpSteps = {
    "Starting up...",          "Starting console services...", "Starting the core engine...",
    "Initializing default objects...", "Initializing settings...", "Starting database...",
    "Starting filesystem...",  "Starting capture...",          "Starting user interface...",
    "Starting watchdog...",    "Ready.",
};
const std::vector<std::string> shutDownSteps = {
    "Shutting down...",           "Shutting down user interface...", "Shutting down capture...",
    "Shutting down program core...", "Shutting down file system...", "Shutting console services...",
    "Shutting down watchdog...",  "Cleaning up...",
};

void expectInOrder(const std::string& log, const std::vector<std::string>& steps) {
    std::size_t at = 0;
    for (const std::string& step : steps) {
        // The search starts at the previous match, so steps must appear in list order; lines
        // between them are allowed.
        std::size_t found = log.find(": " + step + "\n", at);
        // ASSERT_NE leaves only expectInOrder, so the calling test goes on to its later checks.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << log;
        at = found + 1;
    }
}

TEST(dvrRecorderLifecycleTest, QuitAndSigtermBothShutDownInOrderAndLeaveDie) {
    // The same checks run twice, once with "quit" on standard input and once with SIGTERM. Each
    // pass has its own directory and recorder, and both are ended at the end of the pass.
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "quit");
        dvrTemporaryDirectory directory;
        Recorder recorder(directory, {"--headless", "--no-watchdog"});
        ASSERT_TRUE(waitFor([&] { return recorder.log().find(": Ready.\n") != std::string::npos; },
                            std::chrono::seconds(20)))
            << recorder.log();
        if (bySignal)
            kill(recorder.pid(), SIGTERM);
        else
            recorder.send("quit\n");
        int status = recorder.waitForEnd(std::chrono::seconds(20));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string log = recorder.log();
        expectInOrder(log, startUpSteps);
        // Shut-down steps are searched for only from the first "Ready." on, so they must all come
        // after start-up.
        expectInOrder(log.substr(log.find(": Ready.\n")), shutDownSteps);
        EXPECT_EQ(readFile(directory.file("__poll")), "die");
        // Quitting this way never saves the configuration.
        EXPECT_FALSE(std::filesystem::exists(directory.file("settings.mrd")));
    }
}

TEST(dvrRecorderLifecycleTest, ASecondInstanceOfTheSameUserIsRefused) {
    dvrTemporaryDirectory directory;
    Recorder first(directory, {"--headless", "--no-watchdog"});
    ASSERT_TRUE(waitFor([&] { return first.log().find(": Ready.\n") != std::string::npos; }, std::chrono::seconds(20)));

    dvrTemporaryDirectory elsewhere;
    // The second instance runs in another directory and shares only XDG_RUNTIME_DIR with the
    // first. Its standard input comes from /dev/null and its standard error goes to stderr.txt in
    // that other directory.
    std::string command = "cd '" + elsewhere.path() + "' && XDG_RUNTIME_DIR='" + directory.path() + "' '" + program +
                          "' --headless --no-watchdog </dev/null 2>stderr.txt";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string message = "Another program instance is already running, aborting.";
    EXPECT_NE(readFile(elsewhere.file("stderr.txt")).find(message), std::string::npos);
    EXPECT_NE(readFile(elsewhere.file("mirdal.log")).find(message), std::string::npos);
    // The refused instance logs the refusal but never begins the start-up sequence.
    EXPECT_EQ(readFile(elsewhere.file("mirdal.log")).find("Starting up..."), std::string::npos);

    first.send("quit\n");
    EXPECT_TRUE(WIFEXITED(first.waitForEnd(std::chrono::seconds(20))));
}

TEST(dvrRecorderLifecycleTest, AHungMainLoopIsKilledAndTheWatchdogProgramStartsTheRecorderAgain) {
    dvrTemporaryDirectory directory;
    // The watchdog is switched on in the settings, and the arguments below leave out
    // --no-watchdog.
    directory.write("settings.mrd", "set global global swwatchdog int 1\n");
    // Scripts that run the next level eight times, fifteen levels deep (within the nesting
    // bound, so nothing is logged): 8^14 runs keep the main thread busy for far longer than its
    // time-out, and the log stays small.
    constexpr int levels = 15;
    // Level 0 is written as hang.mrd and level N as hangN.mrd. The deepest level, 14, holds only
    // its "# level" line, so the runs stop there.
    for (int level = 0; level < levels; ++level) {
        std::string script = "# level " + std::to_string(level) + "\n";
        for (int i = 0; level + 1 < levels && i < 8; ++i)
            script += "run hang" + std::to_string(level + 1) + "\n";
        directory.write("hang" + (level ? std::to_string(level) : std::string()) + ".mrd", script);
    }
    // The main loop's time-out is set to 5, so a hang is noticed well within the 40-second wait
    // below.
    Recorder recorder(directory, {"--headless", "--main-loop-timeout", "5"});
    ASSERT_TRUE(waitFor([&] { return recorder.log().find(": Ready.\n") != std::string::npos; },
                        std::chrono::seconds(20)));
    recorder.send("run hang\n");

    int status = recorder.waitForEnd(std::chrono::seconds(40));
    ASSERT_NE(status, -1) << "the hung recorder was not ended\n" << recorder.log();
    // The recorder must be ended by SIGKILL, not exit on its own.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_NE(recorder.log().find("Failure detected (module main loop)! Waiting for restart..."), std::string::npos);
    // Unlike an orderly end, the killed recorder leaves something other than "die" in __poll.
    EXPECT_NE(readFile(directory.file("__poll")), "die");

    // mirdal-watchdog starts it again in the same directory: a second start-up reaches "Ready.".
    EXPECT_TRUE(waitFor([&] { return occurrences(recorder.log(), ": Ready.\n") >= 2; }, std::chrono::seconds(40)))
        << recorder.log() << readFile(directory.file("mirdal-watchdog.log"));
    EXPECT_NE(readFile(directory.file("mirdal-watchdog.log")).find("restarting"), std::string::npos);
}

} // namespace

TEST(dvrRecorderLifecycleTest, RunRefusesWhatIsNotAScriptAndTheRecorderStillQuits) {
    dvrTemporaryDirectory directory;
    // A FIFO, a directory and the device /dev/zero are each a path that is not a regular file.
    ASSERT_EQ(mkfifo(directory.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(directory.file("folder"));
    // The settings also run /dev/zero at start-up. Together with the three console runs, that
    // makes the four refusals awaited below.
    directory.write("settings.mrd", "run /dev/zero\n");
    Recorder recorder(directory, {"--headless", "--no-watchdog"});
    ASSERT_TRUE(waitFor([&] { return recorder.log().find(": Ready.\n") != std::string::npos; },
                        std::chrono::seconds(20)))
        << recorder.log();
    recorder.send("run " + directory.file("fifo") + "\nrun " + directory.file("folder") + "\nrun /dev/zero\n");
    EXPECT_TRUE(waitFor([&] { return occurrences(recorder.log(), "is not a regular file, not run.") >= 4; },
                        std::chrono::seconds(20)))
        << recorder.log();
    // The recorder must still quit cleanly after the refusals.
    recorder.send("quit\n");
    int status = recorder.waitForEnd(std::chrono::seconds(20));
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << recorder.log();
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(dvrRecorderLifecycleTest, TheLogTurnsAtTheSizeOfTheSettingAndKeepsEveryLine) {
    dvrTemporaryDirectory directory;
    // The log size is set to 1. The checks below take that to mean 1 MiB (1 << 20 bytes) per file.
    directory.write("settings.mrd", "set global global logsize int 1\n");
    // Each line of the script logs one refusal of about 85 bytes: a little more than 1 MiB in all.
    constexpr int refusals = 14000;
    std::string flood;
    for (int i = 0; i < refusals; ++i)
        flood += "run /dev/zero\n";
    directory.write("flood.mrd", flood);
    Recorder recorder(directory, {"--headless", "--no-watchdog"});
    ASSERT_TRUE(waitFor([&] { return recorder.log().find(": Ready.\n") != std::string::npos; },
                        std::chrono::seconds(20)))
        << recorder.log();
    recorder.send("run flood\nquit\n");
    int status = recorder.waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status)) << status;

    ASSERT_TRUE(std::filesystem::exists(directory.file("mirdal.log.1")));
    EXPECT_FALSE(std::filesystem::exists(directory.file("mirdal.log.2")));
    std::string all;
    // The older part is joined first, so the concatenation is in time order for expectInOrder.
    for (const char* name : {"mirdal.log.1", "mirdal.log"}) {
        std::string part = readFile(directory.file(name));
        EXPECT_LE(part.size(), 1u << 20) << name;
        // Each part ends with a newline, so no line is split across the two files.
        EXPECT_EQ(part.back(), '\n') << name;
        all += part;
    }
    // Every one of the 14000 refusals must appear exactly once across both files.
    EXPECT_EQ(occurrences(all, ": Error: [CORE] Script `/dev/zero' is not a regular file, not run.\n"),
              static_cast<std::size_t>(refusals));
    expectInOrder(all, startUpSteps);
    expectInOrder(all, shutDownSteps);
}
