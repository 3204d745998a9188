/*
 * Checks a remote console line before it is queued. refusal rejects a missing login, control bytes
 * and lines dvrCommand cannot parse. It then picks the rights needed from the command word. For
 * camera commands, cameraRefusal adds the camera lookup and access-group check through the
 * caller's groupOf.
 */
#include "net/remote/dvrRemoteConsoleGate.h"

#include "core/console/dvrCommand.h"
#include "core/text/dvrText.h"
#include "core/users/dvrUser.h"
#include "net/remote/dvrRemoteCameraListing.h"
#include "net/remote/dvrRemoteProtocol.h"

namespace {

bool is(std::string_view a, std::string_view b) { return dvrText::equalsIgnoringCase(a, b); }

std::string cameraRefusal(const dvrUser& user, const std::string& camera,
                          const dvrRemoteConsoleGate::CameraGroupOf& groupOf) {
    // An empty groupOf acts like a camera not found, so every camera command is refused as "no
    // such camera".
    std::optional<int> group = groupOf ? groupOf(camera) : std::nullopt;
    if (!group)
        return "no such camera";
    if (!dvrRemoteCameraListing::groupAllows(&user, *group))
        return "camera of another access group";
    return {};
}

} // namespace

std::string dvrRemoteConsoleGate::refusal(std::string_view line, const dvrUser* user, const CameraGroupOf& groupOf) {
    if (!user)
        return "no login";
    // A line break would become a second line of the settings file or of a camera listing.
    if (dvrRemoteProtocol::hasControlByte(line))
        return "control character in the line";
    dvrCommand command = dvrCommand::parse(line);
    if (!command.isValid())
        return "malformed line";
    const bool admin = user->right("admin") != 0;
    if (command.isWord("set") && is(command.argument(0), "camera")) {
        // Tested before c_camadjust, so a user holding c_camadjust is still refused domecom. An
        // administrator is let through here without any camera lookup.
        if (is(command.argument(2), "domecom"))
            return admin ? std::string() : "the dome port needs an administrator";
        if (!admin && user->right("c_camadjust") == 0)
            return "no right c_camadjust";
        return cameraRefusal(*user, command.argument(1), groupOf);
    }
    if (command.isWord("dome")) {
        const bool presetRecall = is(command.argument(1), "preset") && is(command.argument(2), "goto");
        const bool allowed = admin || user->right("c_ptz") != 0 || (presetRecall && user->right("c_preset") != 0);
        if (!allowed)
            return presetRecall ? "no right c_preset" : "no right c_ptz";
        return cameraRefusal(*user, command.argument(0), groupOf);
    }
    // Any other command word, or "set" whose first argument is not "camera", runs only for
    // administrators.
    return admin ? std::string() : "needs an administrator";
}
