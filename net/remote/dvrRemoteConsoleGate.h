#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class dvrUser;

// Decides whether a logged-in remote user may queue a console line: the line is read as the
// interpreter will read it, and each kind of command needs its right. Camera settings need
// "c_camadjust" and the camera's access group, except "domecom", which names a device path and
// is for administrators; preset recalls need "c_preset" or "c_ptz", other dome commands "c_ptz"
// and the camera's access group; everything else needs the administrator flag.
class dvrRemoteConsoleGate {
public:
    // The access group of the camera the interpreter would pick for a name; nothing when no
    // camera would be found.
    using CameraGroupOf = std::function<std::optional<int>(std::string_view cameraName)>;

    // Why the line may not run; empty when it may.
    static std::string refusal(std::string_view line, const dvrUser* user, const CameraGroupOf& groupOf);
};
