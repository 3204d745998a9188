/*
 * Prints each camera in the store through a local playback view. Each line gives the board ID and
 * input, the name from settings.mrd when it has one, the frame count, and the first and last local
 * times, followed by the days with recordings. Exit code 1 means the store or its index could not
 * be read, and 0 means everything was printed, even when there are no cameras.
 */
#include "tools/storage/dvrStorageList.h"

#include <memory>

#include "playback/dvrView_local.h"
#include "tools/storage/dvrLocalTimeText.h"
#include "tools/storage/dvrSettingsCameras.h"

int dvrStorageList::run(const std::string& settingsDirectory, std::ostream& out, std::ostream& errors) {
    dvrPlaybackStore store;
    std::string reason;
    if (!dvrPlaybackStore::find(settingsDirectory, store, reason)) {
        errors << "mirdal-storage: cannot read the recording store: " << reason << "\n";
        return 1;
    }
    // A missing settings.mrd leaves the camera list empty, so cameras print without names. The
    // same object also gives the view its camera names.
    auto names = std::make_shared<dvrSettingsCameras>(settingsDirectory + "/settings.mrd");
    dvrView::Options options;
    options.liveCameras = names;
    auto view = dvrView_local::open(store, options, false);
    std::vector<dvrView_local::StoredCamera> cameras;
    if (!view->storedCameras(cameras)) {
        errors << "mirdal-storage: cannot read the index " << store.indexPath << "\n";
        return 1;
    }
    if (cameras.empty())
        out << "No recordings in " << store.indexPath << "\n";
    for (const dvrView_local::StoredCamera& camera : cameras) {
        const std::string name = names->nameOf(camera.camera);
        out << "camera " << camera.camera.device << ":" << camera.camera.input;
        if (!name.empty())
            out << " \"" << name << "\"";
        out << ": " << camera.frames << " frames from " << dvrLocalTimeText::format(camera.first) << " to "
            << dvrLocalTimeText::format(camera.last) << "\n";
        std::vector<dvrCalendarDay> days;
        // Asks only about this camera, over the days between its first and last frame.
        view->recordedDays(dvrCalendarDay::of(camera.first), dvrCalendarDay::of(camera.last), {camera.camera}, days);
        out << "  days:";
        for (const dvrCalendarDay& day : days) {
            char text[16];
            // The 16-byte buffer fits the leading space and the padded date. Each day is printed
            // as " YYYY-MM-DD".
            std::snprintf(text, sizeof text, " %04d-%02d-%02d", day.year, day.month, day.day);
            out << text;
        }
        out << "\n";
    }
    return 0;
}
