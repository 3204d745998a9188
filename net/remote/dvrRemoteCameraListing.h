#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http/dvrHTTPCameraTable.h"

class dvrCamera;
class dvrUser;

// The "listcameras" reply for one user: the cameras the user may see, with their sizes and the
// settings every camera has (never a kind's own settings such as addresses or credentials).
class dvrRemoteCameraListing {
public:
    using Entry = std::shared_ptr<dvrHTTPCameraTable::Entry>;

    std::string payload;
    // The listed cameras in reply order: the protocol's camera indexes.
    std::vector<Entry> cameras;

    static dvrRemoteCameraListing build(const dvrHTTPCameraTable& table, const dvrUser* user);
    // Whether the user may see a camera of the access group (0: no group, open to all).
    static bool groupAllows(const dvrUser* user, int group);
    // The access group of the camera a command line naming it would reach (same name without
    // regard to case, else the first whose name contains it); nothing when none would.
    static std::optional<int> groupOfCamera(const dvrHTTPCameraTable& table, std::string_view name);
    // The camera's common settings as setting lines under the object name "tmpID".
    static std::string settingsBlock(const dvrCamera& camera);
};
