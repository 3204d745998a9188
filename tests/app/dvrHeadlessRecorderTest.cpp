/*
 * Tests the headless recorder in two ways. In process, it checks that piped commands reach the
 * global settings, that the settings script applies over the defaults, and that dialogs become
 * lines on the error output and in the log. As the real program (MIRDAL_PROGRAM) run through the
 * shell or fork, it checks exit codes, saved settings, time-stamped log lines, the verbose option,
 * falling back to standard error, answers to typed lines, surviving end of input until SIGTERM,
 * and rejecting unknown options. ChildProcess makes sure a forked recorder never outlives its
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/dvrHeadlessRecorder.h"
#include "app/dvrHeadlessUserInterface.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/app/dvrInProcessRecorderTest.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrInputPipe.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using dvrHeadlessRecorderTest = dvrInProcessRecorderTest;

TEST_F(dvrHeadlessRecorderTest, CommandsFromTheInputReachTheGlobalSettings) {
    dvrInputPipe input;
    // A large writer would block on the pipe, so the input is written from its own thread.
    std::string longLine = "set global global customer string " + std::string(20000, 'x');
    // The first line ends in \r\n and must still set exactly "Site A". The 20000-character line is
    // expected to be ignored, leaving the customer unchanged. Closing the writer gives end of
    // input after the last line.
    std::thread writer([&] {
        input.write("set global global customer string Site A\r\n");
        input.write(longLine + "\n");
        input.write("set global global stmode int 9\nquit\nset global global stmode int 4\n");
        input.closeWriter();
    });
    dvrHeadlessRecorder recorder(input.reader(), inProcess());
    ASSERT_TRUE(recorder.startUp());
    EXPECT_EQ(recorder.runUntilQuit(), 0);
    writer.join();
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getText("customer"), "Site A");
    // The stmode setting written after "quit" never runs, so 9 stays.
    EXPECT_EQ(settings->getInt("stmode"), 9); // nothing after "quit" runs
    EXPECT_TRUE(log.contains("ignored"));
    recorder.shutDown();
    // shutDown removes the global settings instance.
    EXPECT_EQ(dvrGlobalSettings::instance(), nullptr);
}

TEST_F(dvrHeadlessRecorderTest, StartUpRunsTheSettingsScriptOverTheDefaults) {
    directory.write("settings.mrd", "set global global customer string Warehouse\nset global global keyinterval int 3\n");
    dvrInputPipe input;
    input.write("quit\n");
    dvrHeadlessRecorder recorder(input.reader(), inProcess());
    ASSERT_TRUE(recorder.startUp());
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    EXPECT_EQ(settings->getText("customer"), "Warehouse");
    EXPECT_EQ(settings->getInt("keyinterval"), 3);
    // 16 is the value left by the defaults, which the script does not set.
    EXPECT_EQ(settings->getInt("stmode"), 16); // untouched default
    EXPECT_EQ(recorder.runUntilQuit(), 0);
}

TEST_F(dvrHeadlessRecorderTest, DialogsBecomeLogLinesAndLinesOnTheErrorOutput) {
    using Answer = dvrUserInterface::Answer;
    dvrInputPipe errors;
    // The interface writes to the pipe's write end. Questions are answered with their given
    // default without waiting for anyone.
    dvrHeadlessUserInterface userInterface(errors.writer());
    userInterface.showMessage("Mirdal DVR", "No recordings space!", dvrUserInterface::Icon::error);
    EXPECT_EQ(userInterface.ask("Mirdal DVR", "Really quit?", dvrUserInterface::Buttons::yesNo, Answer::no), Answer::no);
    EXPECT_EQ(userInterface.ask("Mirdal DVR", "Save?", dvrUserInterface::Buttons::yesNoCancel, Answer::cancel),
              Answer::cancel);
    EXPECT_FALSE(userInterface.chooseFile("Import settings", "Settings (*.mrd)|*.mrd", false));
    errors.closeWriter();

    std::string shown;
    char buffer[512];
    // Reading reaches end of file only because the writer was closed above.
    for (ssize_t n; (n = ::read(errors.reader(), buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    EXPECT_EQ(shown, "Mirdal DVR: No recordings space!\n"
                     "Mirdal DVR: Really quit? [No]\n"
                     "Mirdal DVR: Save? [Cancel]\n"
                     "Import settings: [Cancel]\n");
    // The log keeps the message texts without the title, except the file chooser's line, which
    // keeps it.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"No recordings space!", "Really quit? [No]", "Save? [Cancel]",
                                                        "Import settings: [Cancel]"}));
}

// The real program, as a user runs it.
class dvrHeadlessProgramTest : public dvrHeadlessRecorderTest {
protected:
    // Each test's recorder takes its single-instance lock in the test's own directory, so it
    // never meets another recorder running on this machine.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", directory.path().c_str(), 1); }
    // Removes the variable SetUp placed, so later tests see the environment unchanged.
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    std::string program = MIRDAL_PROGRAM;

    // Runs a shell command in the test's directory; the exit code.
    int shell(const std::string& command) {
        // A run that ends by a signal gives -1, not a code.
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string read(const std::string& name) { return directory.read(name); }
};

// The log's lines: a time stamp, ": " and the text; texts ending in a newline leave an empty line.
void expectStampedLines(const std::string& log) {
    // Example of a matching line: "2024-01-31 12:00:00: [CORE] text". The text must start with a
    // non-space character.
    const std::regex stamped(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}: \S.*)");
    std::stringstream lines(log);
    int count = 0;
    // Empty lines are skipped because texts ending in a newline leave one. The count check rejects
    // an empty log.
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST_F(dvrHeadlessProgramTest, PipedCommandsEndingInQuitExitCleanly) {
    std::string command =
        "printf 'set global global customer string Site A\\nquit\\n' | '" + program + "' --headless 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(dvrHeadlessProgramTest, PipedCommandsSaveTheSettingsAndLogWithTimeStamps) {
    EXPECT_EQ(shell("printf 'set global global customer string Site A\\nsavesettings out.mrd\\nquit\\n' | '" + program +
                    "' --headless 2>/dev/null"),
              0);
    std::string saved = read("out.mrd");
    EXPECT_NE(saved.find("\nset global global customer string Site A\n"), std::string::npos) << saved;
    // "set locale default a b c\n" is 25 characters long, so its last occurrence starting at size
    // minus 25 proves the file ends with it.
    EXPECT_EQ(saved.rfind("set locale default a b c\n"), saved.size() - 25);

    std::string log = read("mirdal.log");
    // The doubled newline is the empty line that a message ending in "\n" leaves behind.
    EXPECT_NE(log.find(": [CORE] Recorder running without windows.\n\n"), std::string::npos) << log;
    expectStampedLines(log);
}

TEST_F(dvrHeadlessProgramTest, VerboseMessagesOnlyWithTheVerboseOption) {
    const struct {
        const char* options;
        bool verbose;
    } cases[] = {{"--headless", false}, {"--headless --verbose", true}};
    for (const auto& c : cases) {
        // The log is removed before each run, so each case sees only its own run's lines.
        std::filesystem::remove(directory.file("mirdal.log"));
        ASSERT_EQ(shell("printf 'savesettings out.mrd\\nquit\\n' | '" + program + "' " + c.options + " 2>/dev/null"), 0);
        std::string log = read("mirdal.log");
        EXPECT_EQ(log.find("[CORE] Settings saved to out.mrd.") != std::string::npos, c.verbose) << c.options << log;
    }
}

TEST_F(dvrHeadlessProgramTest, AnUnopenableLogIsReportedAndStandardErrorTakesItsPlace) {
    // A directory named mirdal.log cannot be opened as the log file. Saving into a missing
    // subdirectory fails, yet the exit code stays 0.
    std::filesystem::create_directory(directory.file("mirdal.log"));
    EXPECT_EQ(shell("printf 'savesettings missing/out.mrd\\nquit\\n' | '" + program + "' --headless 2>errors.txt"), 0);
    std::string errors = read("errors.txt");
    EXPECT_NE(errors.find("Error: Log file could not be opened!\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Recorder running without windows."), std::string::npos) << errors;
    EXPECT_NE(errors.find("Error: [CORE] Error!!! Cannot save settings to missing/out.mrd!"), std::string::npos) << errors;
}

// Lines typed at the terminal are answered on standard output: what went wrong, a setting as the
// line that sets it, help and the status table. The settings script and scripts run by "run"
// say nothing.
TEST_F(dvrHeadlessProgramTest, TypedLinesAreAnsweredOnStandardOutputAndScriptsStaySilent) {
    // The script holds an unknown line and a "get" on purpose. Neither may produce anything on
    // standard output, and noisy.mrd does the same through "run".
    directory.write("settings.mrd", "set global global firstrun int 0\n"
                                    "frobnicate the settings\n"
                                    "get global global customer\n"
                                    "addcard xecap Card\n"
                                    "addcamera Card 0 Yard 10\n"
                                    "set camera Yard framerate int 10\n");
    directory.write("noisy.mrd", "foo bar\nget global global stmode\naddcard nosuchkind X\n");
    directory.write("input.txt", "get global global customer\n"
                                 "set global global customer string Site \"A\" \\ 2\n"
                                 "get global global customer\n"
                                 "get camera Yard framerate\n"
                                 "foo bar\n"
                                 "addcard nosuchkind X\n"
                                 "get camera Nope framerate\n"
                                 "addcamera Card\n"
                                 "run noisy\n"
                                 "help status\n"
                                 "help\n"
                                 "status\n"
                                 "quit\n");
    ASSERT_EQ(shell("'" + program + "' --headless --no-watchdog <input.txt >output.txt 2>errors.txt"), 0)
        << read("errors.txt");
    const std::string output = read("output.txt");
    // The first get shows the default customer "Unnamed". The quoted value with its backslash
    // comes back exactly as set. Only this prefix is compared, because help and the status table
    // follow it.
    const std::string answers = "set global global customer string Unnamed\n"
                                "set global global customer string Site \"A\" \\ 2\n"
                                "set camera Yard framerate int 10\n"
                                "Unknown command `foo'.\n"
                                "Command `addcard' failed.\n"
                                "Command `get' failed.\n"
                                "addcamera: not enough parameters.\n"
                                "status  shows the boards, cameras, storage and uptime of the running recorder\n";
    EXPECT_EQ(output.substr(0, answers.size()), answers) << output;
    // Help lists the words, status among them.
    EXPECT_TRUE(std::regex_search(output, std::regex("\n  status +shows the boards"))) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("\n  get <scope> <object> <key> +shows a setting"))) << output;
    // The table: the board, the camera with its board and input, running, no storage.
    EXPECT_TRUE(std::regex_search(output, std::regex("\nRecorder Site \"A\" \\\\ 2, up [0-9:]+, capturing\n")))
        << output;
    EXPECT_TRUE(std::regex_search(output, std::regex("\n  Card +XeCap +started\n"))) << output;
    // The Yard row shows the board, input 0, running, the measured rate against 10, then further
    // columns matched loosely because their values vary from run to run.
    EXPECT_TRUE(std::regex_search(output, std::regex("\n  Yard +Card +0 +yes +[0-9.]+/10 +[a-z]+ +[0-9]+ +0 +[0-9]+ "
                                                     "+(yes|no pictures)\n")))
        << output;
    EXPECT_NE(output.find("\nStorage: none, nothing is recorded\n"), std::string::npos) << output;
    // Answers go to standard output only.
    EXPECT_EQ(read("errors.txt").find("Unknown command"), std::string::npos) << read("errors.txt");
}

// A child process that is killed if a test ends before it does, so no recorder outlives its test.
class ChildProcess {
public:
    explicit ChildProcess(pid_t pid) : pid_(pid) {}
    // Unless wait() has already reaped the child (pid_ is then -1), it is killed and reaped here.
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Waits for the end; returns the wait status.
    int wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the child as reaped so the destructor leaves it alone.
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

TEST_F(dvrHeadlessProgramTest, EndOfInputKeepsItRunningUntilSigterm) {
    std::string errors = directory.file("stderr.txt");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // In the child, standard input is /dev/null so input ends at once, and standard error goes to
    // stderr.txt. The code 127 marks a failed exec.
    if (pid == 0) {
        int nothing = open("/dev/null", O_RDONLY);
        int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int output = open("/dev/null", O_WRONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(errorFile, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
        _exit(127);
    }
    ChildProcess child(pid);
    auto output = [&] {
        std::string text;
        for (const std::string& file : {errors, directory.file("mirdal.log")}) {
            std::ifstream in(file);
            std::stringstream contents;
            contents << in.rdbuf();
            text += contents.str();
        }
        return text;
    };
    // Wait (bounded) until start-up is over and standard input has been read to its end.
    for (int i = 0; i < 1000 && output().find("Recorder running") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(output().find("Recorder running"), std::string::npos) << output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    // WNOHANG returns 0 while the child is still running, 200 ms after start-up has ended.
    ASSERT_EQ(waitpid(child.pid(), &status, WNOHANG), 0) << "the recorder stopped at end of input";

    ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    status = child.wait();
    // SIGTERM must lead to a normal exit with code 0, not to death by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of shutting down";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(dvrHeadlessProgramTest, UnknownOptionIsAnError) {
    std::string command = "'" + program + "' --bogus </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // An unknown option must end the program with exit code 2.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
