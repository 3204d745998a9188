#pragma once

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/timer.h>

#include "core/application/dvrRefreshLateness.h"
#include "core/console/dvrInputLines.h"
#include "engine/dvrApplication.h"

class dvrWindowLoginPrompt;
class dvrWindowUserInterface;

// The desktop program's application object: runs the start-up and shut-down under the splash and
// progress dialogs, owns the 20 ms refresh timer (so closing or hiding a window never stops rules,
// board polling or the command queue), runs the lines of standard input and turns SIGINT and
// SIGTERM into "quit".
class DVR : public wxApp {
public:
    static constexpr int refreshIntervalMilliseconds = 20;

    // What the next DVR runs with; set before the toolkit starts.
    static void configure(dvrApplication::Options options, int inputDescriptor);
    // Whether a DVR got as far as its start hook (false: the toolkit found no display).
    static bool wasStarted();

    bool OnInit() override;
    int OnExit() override;

private:
    void onRefresh(wxTimerEvent& event);
    void runInputLine(std::string line);
    void endModalDialogs();
    void tearDownWindows();

    std::unique_ptr<dvrApplication> application_;
    std::unique_ptr<dvrWindowUserInterface> userInterface_;
    std::unique_ptr<dvrWindowLoginPrompt> loginPrompt_;
    std::unique_ptr<dvrInputLines> input_;
    wxTimer refresh_;
    int tickDepth_ = 0;
    bool refreshing_ = false;
    bool readingInput_ = false;
    bool windowsDown_ = false;
    bool startingUp_ = false;
    bool signalledDuringStartUp_ = false;
    dvrRefreshLateness lateness_{std::chrono::milliseconds(refreshIntervalMilliseconds)};
};
