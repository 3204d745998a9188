#include "playback/dvrCameraSelection.h"

#include <algorithm>

namespace {

bool holds(const std::vector<dvrCameraPair>& list, dvrCameraPair camera) {
    return std::find(list.begin(), list.end(), camera) != list.end();
}

} // namespace

bool dvrCameraSelection::select(dvrCameraPair camera) {
    if (holds(selected_, camera))
        return false;
    selected_.push_back(camera);
    return true;
}

void dvrCameraSelection::deselect(dvrCameraPair camera) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), camera), selected_.end());
}

bool dvrCameraSelection::makeAvailable(dvrCameraPair camera) {
    if (holds(available_, camera))
        return false;
    available_.push_back(camera);
    return true;
}

bool dvrCameraSelection::isSelected(dvrCameraPair camera) const { return holds(selected_, camera); }

std::vector<dvrCameraPair> dvrCameraSelection::filter() const {
    // Even with every available camera selected the filter stays: the store may hold cameras
    // that are not available (no longer configured, or not seen yet).
    return selected_;
}
