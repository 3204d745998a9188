#pragma once

#include <string>
#include <vector>

#include "playback/dvrLiveCameras.h"

// The cameras a configuration script ("settings.mrd") makes, with the board ID and input their
// recordings carry: boards get IDs in the order they are added unless a line sets "ID".
class dvrSettingsCameras : public dvrLiveCameras {
public:
    // Longest script read; a bigger file is not a configuration.
    static constexpr std::size_t maximumScriptSize = 16 * 1024 * 1024;

    // Reads the script; without one (or an unreadable one) there are no names.
    explicit dvrSettingsCameras(const std::string& scriptPath);
    // For the text of a script.
    static dvrSettingsCameras fromText(const std::string& script);

    std::vector<dvrLiveCamera> cameras() const override { return cameras_; }
    // The camera named exactly (without regard to case); false when none.
    bool find(const std::string& name, dvrCameraPair& camera) const;
    // The name of a camera, "" when the script has none.
    std::string nameOf(dvrCameraPair camera) const;

private:
    dvrSettingsCameras() = default;
    void read(const std::string& script);

    std::vector<dvrLiveCamera> cameras_;
};
