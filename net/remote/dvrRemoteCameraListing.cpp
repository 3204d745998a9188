/*
 * Builds the camera list a remote user is given. build walks the camera table by number and skips
 * cameras that come from another recorder or whose access group the user lacks. For each camera it
 * keeps, it records the current or expected image size and the common settings.
 * dvrRemoteProtocol::cameraListing may then drop more cameras, and the table entries kept follow
 * its listed positions. groupOfCamera finds the access group of the camera a name would reach: an
 * exact match first, otherwise the first whose name contains it.
 */
#include "net/remote/dvrRemoteCameraListing.h"

#include <set>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraSettings.h"
#include "cameras/image/dvrImage.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "core/users/dvrUser.h"
#include "net/remote/dvrRemoteProtocol.h"

namespace {

// The keys every camera declares; kinds add their own (addresses, credentials, paths), which
// never leave the recorder.
const std::set<std::string>& commonKeys() {
    // Computed once, on first use, from a scratch settings set filled by
    // dvrCameraSettings::declare; entries with an empty key are skipped.
    static const std::set<std::string> keys = [] {
        dvrSettingSet reference;
        dvrCameraSettings::declare(reference, 30);
        std::set<std::string> found;
        for (int index = 0; index < reference.count(); ++index)
            if (!reference.entry(index).key.empty())
                found.insert(reference.entry(index).key);
        return found;
    }();
    return keys;
}

} // namespace

bool dvrRemoteCameraListing::groupAllows(const dvrUser* user, int group) {
    // Groups outside 1..4, 0 included, are open to everyone, even with no user. Group 2, for
    // example, needs a non-zero right "group2".
    if (group < 1 || group > 4)
        return true;
    return user && user->right("group" + std::to_string(group)) != 0;
}

std::string dvrRemoteCameraListing::settingsBlock(const dvrCamera& camera) {
    std::string all;
    camera.getSettings()->writeSettingsAs(all, "tmpID");
    std::string block;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        std::string_view line(all.data() + at, end - at);
        auto words = dvrRemoteProtocol::splitWords(line);
        // Word 3 of each written line is taken as the setting key. Lines with another key, or with
        // fewer words, give "" here, which is never in the set, so they are dropped.
        if (commonKeys().count(std::string(dvrRemoteProtocol::word(words, 3)))) {
            block.append(line);
            block.push_back('\n');
        }
        // Steps past the newline. For a last line without one, at lands past the end and the loop
        // stops.
        at = end + 1;
    }
    return block;
}

dvrRemoteCameraListing dvrRemoteCameraListing::build(const dvrHTTPCameraTable& table, const dvrUser* user) {
    std::vector<dvrRemoteProtocol::ListedCamera> offered;
    std::vector<Entry> entries;
    const int count = static_cast<int>(table.count());
    for (int number = 1; number <= count; ++number) {
        Entry entry;
        if (table.find(number, entry) != dvrHTTPCameraTable::Lookup::found)
            continue;
        dvrRemoteProtocol::ListedCamera listed;
        bool offer = false;
        // offer stays false whenever the lambda returns early, so that camera gets neither a
        // listed record nor an entry.
        table.withCamera(*entry, [&](dvrCamera& camera) {
            const dvrSettingSet& settings = *camera.getSettings();
            // Cameras that are themselves another recorder's are never passed on.
            if (settings.getInt("client") != 0 || !groupAllows(user, settings.getInt("group")))
                return;
            {
                // getImage and the reads of width, height and format all happen while the camera's
                // image lock is held.
                std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
                if (dvrImage* image = camera.getImage()) {
                    listed.width = image->width();
                    listed.height = image->height();
                    listed.format = image->format();
                } else {
                    // Not built yet (or init failed): the size it will have once it is.
                    const dvrCamera::ImageSize size = camera.initialImageSize();
                    listed.width = size.width;
                    listed.height = size.height;
                    listed.format = size.format;
                }
            }
            listed.name = camera.getName();
            listed.settingsBlock = settingsBlock(camera);
            offer = true;
        });
        if (!offer)
            continue;
        offered.push_back(std::move(listed));
        entries.push_back(entry);
    }
    auto listing = dvrRemoteProtocol::cameraListing(offered);
    dvrRemoteCameraListing result;
    result.payload = std::move(listing.payload);
    // listing.listed holds positions in offered, and entries was filled in the same order. So
    // entries[position] is each listed camera's table entry: listed {0, 2} keeps the first and
    // third offered cameras.
    for (std::size_t position : listing.listed)
        result.cameras.push_back(entries[position]);
    return result;
}

std::optional<int> dvrRemoteCameraListing::groupOfCamera(const dvrHTTPCameraTable& table, std::string_view name) {
    std::optional<int> exact;
    std::optional<int> partial;
    const int count = static_cast<int>(table.count());
    // The loop stops at the first exact match. A partial match is used only when no exact one is
    // found, and the first partial match seen wins.
    for (int number = 1; number <= count && !exact; ++number) {
        Entry entry;
        if (table.find(number, entry) != dvrHTTPCameraTable::Lookup::found)
            continue;
        table.withCamera(*entry, [&](dvrCamera& camera) {
            const std::string cameraName = camera.getName();
            if (dvrText::equalsIgnoringCase(cameraName, name))
                exact = camera.getSettings()->getInt("group");
            else if (!partial && cameraName.find(name) != std::string::npos)
                partial = camera.getSettings()->getInt("group");
        });
    }
    return exact ? exact : partial;
}
