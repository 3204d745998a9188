/*
 * Starts a program as a child process in a given directory, with a pipe as its standard input and
 * its output and error appended to a file there. A test then feeds it text, closes its input,
 * waits a bounded time for its end or kills it. pid_ becomes -1 once the child has been reaped, so
 * the destructor's kill does nothing for a process already waited for.
 */
#include "tests/support/core/dvrRecorderProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

dvrRecorderProcess::dvrRecorderProcess(const std::string& program, const std::string& directory,
                                       const std::vector<std::string>& arguments, const std::string& outputName) {
    // input[0] is the read end handed to the child as its standard input; input[1] is the write
    // end the test keeps.
    int input[2];
    if (::pipe(input) != 0)
        return;
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // In the child, exit status 126 means the directory could not be entered and 127 that the
        // program could not be executed.
        if (::chdir(directory.c_str()) != 0)
            _exit(126);
        ::setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
        ::dup2(input[0], STDIN_FILENO);
        // The name is relative, so the file is created inside the directory just entered.
        int output = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(output, STDERR_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::close(input[1]);
        ::execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(input[0]);
    input_ = input[1];
    // When fork failed, the write end is closed at once, so later sends do nothing.
    if (pid_ < 0)
        closeInput();
}

dvrRecorderProcess::~dvrRecorderProcess() {
    closeInput();
    kill();
}

void dvrRecorderProcess::send(const std::string& text) {
    if (input_ >= 0) {
        // A failed or partial write is ignored.
        [[maybe_unused]] ssize_t written = ::write(input_, text.data(), text.size());
    }
}

void dvrRecorderProcess::closeInput() {
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

int dvrRecorderProcess::waitForEnd(std::chrono::milliseconds limit) {
    if (pid_ <= 0)
        return -1;
    auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // Polls without blocking every 50 ms; a limit of 200 ms gives about five checks. On
        // success pid_ becomes -1, so kill and a second wait then do nothing.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void dvrRecorderProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
