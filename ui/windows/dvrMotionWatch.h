#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "core/object/dvrObserver.h"

class dvrCamera;

// Watches every camera's motion indicator for the main window's status bar. Cameras tell it on
// their capture threads; the text reaches the window on the GUI thread.
class dvrMotionWatch : public dvrObserver {
public:
    ~dvrMotionWatch() override;

    // Starts watching the cameras not watched yet (cameras come and go with the configuration).
    void follow(const std::vector<dvrCamera*>& cameras);
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override;

private:
    std::mutex lock_;
    std::set<dvrNotifier*> watched_;
};
