/*
 * Gathers the choices offered in setting lists: rule names from the current rule snapshot, serial
 * port names, and the layout file names in a directory. When a source is missing, each function
 * returns an empty or partial list instead of failing.
 */
#include "ui/settings/dvrSettingChoiceSource.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "devices/dvrBoardContainer.h"
#include "devices/dvrPortTable.h"
#include "engine/dvrCore.h"
#include "rules/dvrRuleSet.h"

namespace {
// A layout directory can hold anything; the list stays usable.
constexpr std::size_t maximumLayouts = 1000;
} // namespace

std::vector<std::string> dvrSettingChoiceSource::ruleNames() {
    std::vector<std::string> names;
    if (dvrRuleSet* rules = dvrRuleSet::instance()) {
        // The held snapshot keeps this rule list alive and unchanged while its names are copied.
        std::shared_ptr<const dvrRuleList> list = rules->snapshot();
        for (std::size_t position = 0; position < list->count(); ++position)
            names.push_back(list->at(position).name());
    }
    return names;
}

std::vector<std::string> dvrSettingChoiceSource::serialPorts() {
    std::vector<std::string> ports;
    // The fixed names COM1 to COM<settingPortCount> come first, then each RS485 board under its
    // own name.
    for (int port = 1; port <= dvrPortTable::settingPortCount; ++port)
        ports.push_back("COM" + std::to_string(port));
    if (dvrCore* core = dvrCore::instance())
        for (dvrBoard* board : core->boards().boards())
            if (board->hasRS485())
                ports.push_back(board->getName());
    return ports;
}

std::vector<std::string> dvrSettingChoiceSource::layouts(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    // An error from opening or advancing the directory ends the loop, so a missing directory gives
    // an empty list and a later error returns the names gathered so far.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Names starting with an underscore and entries that are not regular files are skipped. An
        // error from the file-type check also ends the loop at its next test.
        if (name.empty() || name[0] == '_' || !it->is_regular_file(error))
            continue;
        names.push_back(name);
        // The cut at 1000 names happens before sorting, so which names remain depends on the
        // directory's own order.
        if (names.size() >= maximumLayouts)
            break;
    }
    std::sort(names.begin(), names.end());
    return names;
}
