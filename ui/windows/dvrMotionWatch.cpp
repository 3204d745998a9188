/*
 * Subscribes to each camera's motion-recording and destroyed events, keeping the cameras in a
 * mutex-guarded set so that each is subscribed only once. Notifications arrive on camera threads.
 * The status text is composed there and handed to the GUI thread with CallAfter.
 */
#include "ui/windows/dvrMotionWatch.h"

#include <wx/app.h>

#include "cameras/dvrCamera.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrSettingSet.h"
#include "ui/windows/dvrInterface.h"
#include "ui/windows/dvrMainWindow.h"

// Observing stops before the set and the mutex are destroyed.
dvrMotionWatch::~dvrMotionWatch() { stopObserving(); }

void dvrMotionWatch::follow(const std::vector<dvrCamera*>& cameras) {
    for (dvrCamera* camera : cameras) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // A camera already in the set is skipped. The lock is released before addObserver, so
            // a notification arriving meanwhile can take it.
            if (!watched_.insert(camera).second)
                continue;
        }
        camera->addObserver(this, dvrCamera::motionRecordingEvent | dvrEvent::destroyed);
    }
}

void dvrMotionWatch::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    dvrObserver::onNotify(notifier, events);
    // A destroyed camera leaves the set, so a new camera at the same address is watched again.
    if (events & dvrEvent::destroyed) {
        std::lock_guard<std::mutex> guard(lock_);
        watched_.erase(notifier);
        return;
    }
    if (!(events & dvrCamera::motionRecordingEvent))
        return;
    auto* camera = dynamic_cast<dvrCamera*>(notifier);
    if (!camera)
        return;
    std::string text;
    // When motion recording stops, text stays empty and clears the status bar.
    if (camera->isMotionRecording())
        text = dvrTranslatedMessage::compose("Motion detected on: %s", "%s", {camera->getSettings()->getText("name")});
    // GTK is single-threaded: the window is found and changed on the GUI thread.
    if (wxTheApp)
        wxTheApp->CallAfter([text] {
            // The manager and the window are looked up again when the call runs, because either
            // may be gone by then.
            if (dvrInterface* manager = dvrInterface::instance())
                if (dvrMainWindow* main = manager->mainWindow())
                    main->setMotionText(text);
        });
}
