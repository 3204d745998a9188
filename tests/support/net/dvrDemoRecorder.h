#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// The demo configuration of resources/demo, run by the headless recorder in a directory of its
// own with its snapshot server on a free port of 127.0.0.1 (the demo's network camera fetches
// from that port too). Ending the object sends "quit" and waits for the end.
class dvrDemoRecorder {
public:
    // extraSettings: lines run after the demo's own; extraArguments: given to the program after
    // the headless ones.
    dvrDemoRecorder(const dvrTemporaryDirectory& directory, const std::string& program,
                    const std::string& resourceDirectory, const std::string& extraSettings = "",
                    const std::vector<std::string>& extraArguments = {});
    ~dvrDemoRecorder();
    dvrDemoRecorder(const dvrDemoRecorder&) = delete;
    dvrDemoRecorder& operator=(const dvrDemoRecorder&) = delete;

    int port() const { return port_; }
    // The cameras the demo adds.
    int cameraCount() const { return cameras_; }
    // Waits (bounded) until every camera but those of except serves a picture; false when one does
    // not in time.
    bool waitForPictures(const std::set<int>& except = {}) const;
    void send(const std::string& line) { process_->send(line + "\n"); }
    // Stops the process where it is (it answers nothing, its connections stay open) and lets it
    // go on.
    void pause();
    void resume();
    // What the program wrote to its standard output and error, and its log.
    std::string output() const;

private:
    void signal(int number);

    const dvrTemporaryDirectory& directory_;
    int port_ = 0;
    int cameras_ = 0;
    std::unique_ptr<dvrRecorderProcess> process_;
};
