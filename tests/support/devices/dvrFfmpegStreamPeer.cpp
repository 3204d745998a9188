/*
 * Runs ffmpeg as a one-client HTTP stream server on a port picked at construction. start spawns it
 * with output discarded and polls until its socket is listening or the process dies. isRunning and
 * waitForExit reap it without blocking, and kill ends and reaps it. pid_ is -1 whenever no child
 * is known, so kill can be repeated harmlessly.
 */
#include "tests/support/devices/dvrFfmpegStreamPeer.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/core/dvrFreePort.h"
#include "tests/support/core/dvrShellCommand.h"

// The test's own environment is passed to posix_spawnp.
extern char** environ;

dvrFfmpegStreamPeer::dvrFfmpegStreamPeer(int seconds) : seconds_(seconds), port_(dvrFreePort()) {}

dvrFfmpegStreamPeer::~dvrFfmpegStreamPeer() {
    kill();
}

bool dvrFfmpegStreamPeer::available() {
    return hasProgram("ffmpeg");
}

std::string dvrFfmpegStreamPeer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/video";
}

bool dvrFfmpegStreamPeer::start() {
    // Any earlier ffmpeg is killed first, so only one holds the port.
    kill();
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel",
                                          "error",  "-re",      "-f",
                                          "lavfi",  "-i",       "testsrc2=size=640x480:rate=10"};
    // Example: seconds 5 adds "-t 5", which limits each stream to five seconds.
    if (seconds_ > 0) {
        arguments.push_back("-t");
        arguments.push_back(std::to_string(seconds_));
    }
    for (const char* argument : {"-c:v", "mpeg4", "-g", "20", "-f", "m4v", "-listen", "1"})
        arguments.push_back(argument);
    arguments.push_back(url());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null; standard input is inherited, and -nostdin keeps
    // ffmpeg from reading it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // posix_spawnp searches PATH and returns an error number instead of setting errno.
    int spawned = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    // At most 2000 checks 10 ms apart, about 20 seconds plus the time the checks take.
    for (int step = 0; step < 2000; ++step) {
        if (isListening())
            return true;
        if (!isRunning())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool dvrFfmpegStreamPeer::isListening() const {
    // Connecting to see would take ffmpeg's one client: the kernel's socket table tells instead.
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port_));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state;
        fields >> slot >> address >> remote >> state;
        // State 0A is the kernel's listening state.
        if (address == local && state == "0A")
            return true;
    }
    return false;
}

bool dvrFfmpegStreamPeer::isRunning() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    // A non-blocking reap; a return of 0 or an error both count as still running.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool dvrFfmpegStreamPeer::waitForExit(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (!isRunning())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline.
    return !isRunning();
}

void dvrFfmpegStreamPeer::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}
