#pragma once

#include <string>

#include "app/dvrHeadlessUserInterface.h"
#include "core/application/dvrRefreshLateness.h"
#include "core/console/dvrInputLines.h"
#include "engine/dvrApplication.h"

// The recorder without windows: the same start-up and shut-down, a main loop that runs
// "Refresh" every 20 ms and the command lines read from an input descriptor (standard input),
// until "quit", SIGINT or SIGTERM. With --verbose it reports the refresh's lateness once a
// minute, as the desktop program does. Dialogs become log lines and lines on standard error; the
// answers to the lines read go to the output descriptor (standard output).
class dvrHeadlessRecorder {
public:
    static constexpr int refreshIntervalMilliseconds = 20;

    explicit dvrHeadlessRecorder(int inputDescriptor, dvrApplication::Options options = {},
                                 int outputDescriptor = 1);
    ~dvrHeadlessRecorder();
    dvrHeadlessRecorder(const dvrHeadlessRecorder&) = delete;
    dvrHeadlessRecorder& operator=(const dvrHeadlessRecorder&) = delete;

    // False when another recorder of the same user runs.
    bool startUp();
    // Returns the process exit code.
    int runUntilQuit();
    void shutDown();

    // SIGINT and SIGTERM wake the main loop of the recorder that runs, which then runs "quit".
    static void installSignalHandlers();

private:
    void runInputLine(std::string line);
    void writeAnswer(std::string_view text);

    dvrInputLines input_;
    int output_;
    bool started_ = false;
    dvrApplication application_;
    dvrHeadlessUserInterface userInterface_;
    dvrRefreshLateness lateness_{std::chrono::milliseconds(refreshIntervalMilliseconds)};
};
