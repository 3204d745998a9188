/*
 * Rebuilds, from a settings script, the list of cameras with the board ID and input their
 * recordings carry. Lines are parsed one by one. addcard defines a board, set board … ID changes
 * that board's ID, and addcamera ties a name to a board and input. Cameras are resolved against
 * boards only after the whole script is read, so an ID set later still applies. find and nameOf
 * search the resulting list in script order.
 */
#include "tools/storage/dvrSettingsCameras.h"

#include <fstream>
#include <map>
#include <sstream>

#include "core/console/dvrCommand.h"
#include "core/text/dvrText.h"

namespace {

// Board kinds whose cameras show another recorder's cameras.
bool isRemoteKind(const std::string& kind) { return dvrText::equalsIgnoringCase(kind, "client"); }

} // namespace

dvrSettingsCameras::dvrSettingsCameras(const std::string& scriptPath) {
    std::ifstream file(scriptPath, std::ios::binary);
    if (!file)
        return;
    std::string script;
    char buffer[65536];
    // A failed read can still have delivered a partial final block, which gcount reports. Once the
    // size limit is passed, the script is dropped and no cameras remain.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        script.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (script.size() > maximumScriptSize)
            return;
    }
    read(script);
}

dvrSettingsCameras dvrSettingsCameras::fromText(const std::string& script) {
    dvrSettingsCameras cameras;
    cameras.read(script);
    return cameras;
}

void dvrSettingsCameras::read(const std::string& script) {
    struct Board {
        int id;
        bool remote;
    };
    std::map<std::string, Board> boards; // by name, folded to lower case
    struct Added {
        std::string board;
        int input;
        std::string name;
    };
    std::vector<Added> added;
    int nextId = 0;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        // Removes the carriage return of CRLF line endings before the line is parsed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const dvrCommand command = dvrCommand::parse(line);
        if (!command.isValid())
            continue;
        if (command.isWord("addcard") && command.argumentCount() >= 2) {
            // Boards take IDs 0, 1, 2 … in the order they are added, wrapping at 256. Adding a
            // name a second time replaces the earlier board and uses up a new ID.
            boards[dvrText::lowerCase(command.argument(1))] = {nextId++ % 256, isRemoteKind(command.argument(0))};
        } else if (command.isWord("set") && command.argumentCount() >= 5 &&
                   dvrText::equalsIgnoringCase(command.argument(0), "board") &&
                   dvrText::equalsIgnoringCase(command.argument(2), "ID")) {
            auto found = boards.find(dvrText::lowerCase(command.argument(1)));
            if (found != boards.end())
                found->second.id = dvrText::toInt(command.argument(4));
        } else if (command.isWord("addcamera") && command.argumentCount() >= 3) {
            // The board name is folded to lower case so it matches the keys of boards. The camera
            // name keeps its case.
            added.push_back({dvrText::lowerCase(command.argument(0)), dvrText::toInt(command.argument(1)),
                             command.argument(2)});
        }
    }
    // IDs may be set after the cameras are added: cameras take their board's final ID.
    for (const Added& camera : added) {
        // A camera whose board was never added is left out.
        auto board = boards.find(camera.board);
        if (board != boards.end())
            cameras_.push_back({{board->second.id, camera.input}, camera.name, board->second.remote});
    }
}

// When two cameras share a name, the first one in the script wins.
bool dvrSettingsCameras::find(const std::string& name, dvrCameraPair& camera) const {
    for (const dvrLiveCamera& each : cameras_)
        if (dvrText::equalsIgnoringCase(each.name, name)) {
            camera = each.camera;
            return true;
        }
    return false;
}

std::string dvrSettingsCameras::nameOf(dvrCameraPair camera) const {
    for (const dvrLiveCamera& each : cameras_)
        if (each.camera == camera)
            return each.name;
    return {};
}
