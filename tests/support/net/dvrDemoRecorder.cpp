/*
 * Runs the demo configuration in a headless recorder child process for tests. The constructor
 * copies the demo settings, drive file and pages into the directory with the server port
 * rewritten, counts the cameras and starts the program. waitForPictures polls the snapshot server
 * over HTTP, pause and resume signal the process, and the destructor asks it to quit.
 */
#include "tests/support/net/dvrDemoRecorder.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrRawSocket.h"

dvrDemoRecorder::dvrDemoRecorder(const dvrTemporaryDirectory& directory, const std::string& program,
                                 const std::string& resourceDirectory, const std::string& extraSettings,
                                 const std::vector<std::string>& extraArguments)
    : directory_(directory) {
    {
        // The probe closes at the end of this block, so the free port the system gave it is
        // released for the recorder to bind.
        dvrRawSocket probe = dvrRawSocket::listenOnLoopback();
        port_ = probe.port();
    }
    std::string settings = readFile(resourceDirectory + "/demo/settings.mrd");
    if (settings.find("addcard httpserver") == std::string::npos)
        throw std::runtime_error("the demo has no snapshot server");
    // The server's port and every network camera's port that points at it.
    settings = std::regex_replace(settings, std::regex("( port (int|string) )8080\n"), "$01" + std::to_string(port_) + "\n");
    // Each match is a line that starts with addcamera after a newline; the search resumes one
    // character past the match.
    for (std::size_t at = settings.find("\naddcamera "); at != std::string::npos; at = settings.find("\naddcamera ", at + 1))
        ++cameras_;
    directory.write("settings.mrd", settings + extraSettings);
    directory.write("mirdal.drv", readFile(resourceDirectory + "/demo/mirdal.drv"));
    std::filesystem::copy(resourceDirectory + "/html", directory.file("html"), std::filesystem::copy_options::recursive);
    std::vector<std::string> arguments{"--headless", "--no-watchdog"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    process_ = std::make_unique<dvrRecorderProcess>(program, directory.path(), arguments, "output.txt");
}

void dvrDemoRecorder::signal(int number) {
    // -1 (no process) would reach every process this user may signal.
    if (process_->pid() > 0)
        ::kill(process_->pid(), number);
}

void dvrDemoRecorder::pause() { signal(SIGSTOP); }

void dvrDemoRecorder::resume() { signal(SIGCONT); }

dvrDemoRecorder::~dvrDemoRecorder() {
    // A stopped process cannot read "quit", so it is resumed first; closing input then gives it
    // end of input, and the wait is bounded at 30 seconds.
    resume();
    process_->send("quit\n");
    process_->closeInput();
    process_->waitForEnd(std::chrono::seconds(30));
}

bool dvrDemoRecorder::waitForPictures(const std::set<int>& except) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        bool ready = true;
        // Cameras are numbered from 1; the pass stops at the first camera that does not serve, and
        // a refused or failed connection counts as not ready. Passes repeat every 200 ms for up to
        // 60 s.
        for (int camera = 1; ready && camera <= cameras_; ++camera) {
            if (except.count(camera))
                continue;
            try {
                ready = dvrHTTPExchange::get(port_, "/camera/" + std::to_string(camera)).status == 200;
            } catch (const std::runtime_error&) {
                ready = false;
            }
        }
        if (ready)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

std::string dvrDemoRecorder::output() const {
    // output.txt is the file the process was started to write its output to.
    return directory_.read("output.txt") + "\n--- mirdal.log\n" + directory_.read("mirdal.log");
}
