#pragma once

#include <vector>

#include "playback/dvrCameraPair.h"

// The cameras a view can play (available) and those it plays (selected), each pair once, in the
// order they came. Not locked: the view holds its selection lock around it.
class dvrCameraSelection {
public:
    // False when the pair was selected already.
    bool select(dvrCameraPair camera);
    void deselect(dvrCameraPair camera);
    void clear() { selected_.clear(); }
    // False when the pair was available already.
    bool makeAvailable(dvrCameraPair camera);

    const std::vector<dvrCameraPair>& selected() const { return selected_; }
    const std::vector<dvrCameraPair>& available() const { return available_; }
    bool isSelected(dvrCameraPair camera) const;
    // The cameras a load asks for: none (every camera) when nothing is selected.
    std::vector<dvrCameraPair> filter() const;

private:
    std::vector<dvrCameraPair> selected_;
    std::vector<dvrCameraPair> available_;
};
