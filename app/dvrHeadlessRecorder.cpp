/*
 * Runs the recorder without windows. startUp installs the headless dialog object and initialises
 * the application. runUntilQuit then loops until the application is quitting, and shutDown undoes
 * the start, doing so only once after each successful startUp. Each loop pass reaps children and
 * reports the loop alive. When the refresh deadline has passed it runs the console's "Refresh";
 * otherwise it waits in poll on the termination-signal descriptor and the input descriptor until
 * that deadline. Typed lines go to the console, and each answer is written to the output
 * descriptor as one line.
 */
#include "app/dvrHeadlessRecorder.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

#include "core/application/dvrTerminationSignals.h"
#include "core/console/dvrConsole.h"
#include "core/console/dvrConsoleHelp.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/text/dvrText.h"


dvrHeadlessRecorder::dvrHeadlessRecorder(int inputDescriptor, dvrApplication::Options options, int outputDescriptor)
    : input_(inputDescriptor), output_(outputDescriptor), application_(std::move(options)),
      userInterface_(STDERR_FILENO) {}

dvrHeadlessRecorder::~dvrHeadlessRecorder() { shutDown(); }

void dvrHeadlessRecorder::installSignalHandlers() { dvrTerminationSignals::install(); }

bool dvrHeadlessRecorder::startUp() {
    // Once started, further calls do nothing and report success.
    if (started_)
        return true;
    dvrUserInterface::install(&userInterface_);
    if (!application_.initialise()) {
        // A failed initialise removes the dialog object again and leaves started_ false, so
        // shutDown and the destructor do nothing.
        dvrUserInterface::install(nullptr);
        return false;
    }
    started_ = true;
    // Without windows the beep is the terminal's bell.
    if (dvrConsole* console = dvrConsole::instance())
        console->setHandler("Beep", [](const dvrCommand&) {
            // The bell byte is written only when standard output is a terminal, so piped answers
            // never carry it.
            if (isatty(STDOUT_FILENO)) {
                [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, "\a", 1);
            }
            return 1;
        });
    // Without a help window, help is a list of the words on the terminal.
    if (dvrConsole* console = dvrConsole::instance())
        console->addCommand("Help", 0, [console](const dvrCommand& command) {
            return dvrConsoleHelp::answer(*console, command.argument(0));
        });
    logMessage("[CORE] Recorder running without windows.\n");
    return true;
}

int dvrHeadlessRecorder::runUntilQuit() {
    using Clock = std::chrono::steady_clock;
    auto nextRefresh = Clock::now();
    while (!application_.isQuitting()) {
        application_.reapChildren();
        application_.reportMainLoopAlive();
        auto now = Clock::now();
        // When the deadline has passed, the refresh runs before any wait. The continue re-checks
        // quitting before the loop can block.
        if (now >= nextRefresh) {
            lateness_.tick(now);
            lateness_.reportEveryMinute(now, "[CORE]");
            if (dvrConsole* console = dvrConsole::instance())
                console->run("Refresh");
            nextRefresh = now + std::chrono::milliseconds(refreshIntervalMilliseconds);
            continue;
        }
        // One millisecond is added because the cast truncates. With 19.6 ms left the wait is 20
        // ms, so poll wakes after the deadline rather than just before it and looping again
        // without sleeping.
        int timeout = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nextRefresh - now).count() + 1);
        pollfd descriptors[2] = {{dvrTerminationSignals::descriptor(), POLLIN, 0}, {input_.descriptor(), POLLIN, 0}};
        int ready = poll(descriptors, 2, timeout);
        // An interrupted wait (EINTR) is treated like a timeout. Any other poll failure ends the
        // loop with exit code 1.
        if (ready < 0 && errno != EINTR) {
            logError("[CORE] Main loop cannot wait for input.\n");
            return 1;
        }
        if (ready <= 0)
            continue;
        // With a console, quit runs as an ordinary command, so the usual quit path sets
        // isQuitting. Without one, the loop returns 0 at once.
        if ((descriptors[0].revents & POLLIN) && dvrTerminationSignals::take()) {
            if (dvrConsole* console = dvrConsole::instance())
                console->run("quit");
            else
                return 0;
        }
        // Hang-up and error also go to readAvailable, which handles end of input. The second
        // callback lets reading stop as soon as a line has made the application quit.
        if (descriptors[1].revents & (POLLIN | POLLHUP | POLLERR))
            input_.readAvailable([this](std::string line) { runInputLine(std::move(line)); },
                                 [this] { return application_.isQuitting(); });
    }
    return 0;
}

void dvrHeadlessRecorder::runInputLine(std::string line) {
    if (dvrConsole* console = dvrConsole::instance())
        console->runTyped(line, [this](std::string_view text) { writeAnswer(text); });
}

void dvrHeadlessRecorder::writeAnswer(std::string_view text) {
    std::string whole(text);
    whole.push_back('\n');
    std::size_t written = 0;
    while (written < whole.size()) {
        ssize_t count = write(output_, whole.data() + written, whole.size() - written);
        // EINTR retries the same remaining bytes. A partial write advances written and loops until
        // the whole line, newline included, is out.
        if (count < 0 && errno == EINTR)
            continue;
        // Nobody reads the answers (closed or broken output): the recorder goes on without them.
        if (count <= 0)
            return;
        written += static_cast<std::size_t>(count);
    }
}

void dvrHeadlessRecorder::shutDown() {
    if (!started_)
        return;
    // started_ is cleared before shutting down, so the destructor's later call returns at once.
    // The dialog object is removed only if it is still the installed one.
    started_ = false;
    application_.shutDown();
    if (dvrUserInterface::instance() == &userInterface_)
        dvrUserInterface::install(nullptr);
}
