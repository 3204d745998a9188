/*
 * Copies the values of one heading's group of settings from a source set into other sets. group
 * walks the source from just after the heading up to the next heading and keeps the positions that
 * copied accepts. apply sends each kept setting through the progress callback and writes it into
 * every usable target with the change methods named by its saved-as flags. sameScopeSets builds
 * the target list from the core's boards or cameras, picked by the source's scope, so the usual
 * call is apply(source, heading, sameScopeSets(source), progress).
 */
#include "ui/settings/dvrSettingGroupCopy.h"

#include "cameras/dvrCameraContainer.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"

namespace {

// Separators, hidden entries, notes, buttons and button rows are never copied. Every other kind is
// copied only when it has a key and lacks the read-only flag.
bool copied(const dvrSetting& setting) {
    switch (setting.kind) {
    case dvrSettingKind::separator:
    case dvrSettingKind::hidden:
    case dvrSettingKind::note:
    case dvrSettingKind::button:
    case dvrSettingKind::buttonRow:
        return false;
    default:
        break;
    }
    return !setting.key.empty() && (setting.flags & dvrSettingFlag::readOnly) == 0;
}

} // namespace

std::vector<int> dvrSettingGroupCopy::group(const dvrSettingSet& set, int heading) {
    std::vector<int> positions;
    // An out-of-range position, or a position that holds no heading, gives an empty list, and
    // apply then copies nothing.
    if (heading < 0 || heading >= set.count() || set.entry(heading).kind != dvrSettingKind::heading)
        return positions;
    for (int index = heading + 1; index < set.count(); ++index) {
        dvrSetting setting = set.entry(index);
        // The group stops at the next heading. When there is none, it runs to the end of the set.
        if (setting.kind == dvrSettingKind::heading)
            break;
        if (copied(setting))
            positions.push_back(index);
    }
    return positions;
}

void dvrSettingGroupCopy::apply(const dvrSettingSet& source, int heading, const std::vector<dvrSettingSet*>& targets,
                                const Progress& progress) {
    std::vector<int> positions = group(source, heading);
    // step counts the settings already handled. Three settings report steps 0, 1 and 2 of 3, so
    // progress never reaches 3 of 3.
    int step = 0;
    for (int index : positions) {
        dvrSetting setting = source.entry(index);
        if (progress)
            progress(step, static_cast<int>(positions.size()), setting.label);
        ++step;
        for (dvrSettingSet* target : targets) {
            // A null target, the source itself, or a set without this key is skipped for this key
            // only. Sets that differ still receive the keys they share.
            if (!target || target == &source || target->find(setting.key) < 0)
                continue;
            // The flags are checked one by one, so a setting saved both as an integer and as text
            // gets two changes in each target.
            if (setting.flags & dvrSettingFlag::savedAsInt)
                target->changeInt(setting.key, setting.intValue);
            if (setting.flags & dvrSettingFlag::savedAsText)
                target->changeText(setting.key, setting.textValue);
            if (setting.flags & dvrSettingFlag::savedAsReal)
                target->changeReal(setting.key, setting.realValue);
        }
    }
}

std::vector<dvrSettingSet*> dvrSettingGroupCopy::sameScopeSets(const dvrSettingSet& source) {
    std::vector<dvrSettingSet*> sets;
    // Without a core there are no targets.
    dvrCore* core = dvrCore::instance();
    if (!core)
        return sets;
    std::string scope = source.scope();
    // The scope is compared ignoring case. Any scope other than board or camera leaves the list
    // empty.
    if (dvrText::equalsIgnoringCase(scope, "board")) {
        for (dvrBoard* board : core->boards().boards())
            if (board->getSettings() != &source)
                sets.push_back(board->getSettings());
    } else if (dvrText::equalsIgnoringCase(scope, "camera")) {
        for (dvrCamera* camera : core->cameras().cameras())
            if (camera->getSettings() != &source)
                sets.push_back(camera->getSettings());
    }
    return sets;
}
