/*
 * Builds the settings menu's data and turns a chosen value back into changes of the set. build
 * walks the set in order. It opens a titled submenu at each heading and adds an item for each
 * listed setting to the latest submenu. itemLabel and currentValue write a setting's value as text
 * according to its saved-as flags. publish converts a text value back and writes it with the set's
 * change methods.
 */
#include "ui/settings/dvrSettingMenuModel.h"

#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "ui/settings/dvrSettingNumber.h"

namespace {

// Hidden entries, separators and notes get no item. Headings are handled separately in build.
bool listed(const dvrSetting& setting) {
    return setting.kind != dvrSettingKind::hidden && setting.kind != dvrSettingKind::separator &&
           setting.kind != dvrSettingKind::note;
}

} // namespace

std::vector<dvrSettingMenuModel::Submenu> dvrSettingMenuModel::build(const dvrSettingSet& set) {
    std::vector<Submenu> menus;
    for (int index = 0; index < set.count(); ++index) {
        dvrSetting setting = set.entry(index);
        if (setting.kind == dvrSettingKind::heading) {
            // A heading with no listed settings after it still gives a submenu, left empty.
            menus.push_back(Submenu{setting.label, {}});
            continue;
        }
        if (!listed(setting))
            continue;
        // The untitled submenu is created only when a listed setting comes before every heading.
        if (menus.empty())
            menus.push_back(Submenu{});
        Item item;
        item.index = index;
        item.check = setting.kind == dvrSettingKind::checkBox;
        // Any nonzero intValue counts as checked.
        item.checked = setting.intValue != 0;
        item.label = item.check ? setting.label : itemLabel(setting);
        menus.back().items.push_back(std::move(item));
    }
    return menus;
}

std::string dvrSettingMenuModel::itemLabel(const dvrSetting& setting) {
    std::string value;
    // A choice saved as an integer shows the text of the matching choice. Otherwise it shows the
    // number: value 3 with no choice valued 3 gives "label  (3)".
    if (setting.kind == dvrSettingKind::choice && (setting.flags & dvrSettingFlag::savedAsInt)) {
        value = std::to_string(setting.intValue);
        for (const dvrSettingChoice& choice : setting.choices)
            if (choice.value == setting.intValue) {
                value = choice.text;
                break;
            }
    } else if (setting.flags & dvrSettingFlag::savedAsText) {
        value = setting.textValue;
    } else if (setting.flags & dvrSettingFlag::savedAsInt) {
        value = std::to_string(setting.intValue);
    }
    // A setting with none of these flags gets empty parentheses, as in "label  ()".
    return setting.label + "  (" + value + ")";
}

std::string dvrSettingMenuModel::currentValue(const dvrSetting& setting) {
    if (setting.flags & dvrSettingFlag::savedAsText)
        return setting.textValue;
    if (setting.flags & dvrSettingFlag::savedAsInt)
        return std::to_string(setting.intValue);
    // Text comes first, then integer, then real; a setting carrying several flags starts from its
    // text.
    if (setting.flags & dvrSettingFlag::savedAsReal)
        return dvrText::fixed(setting.realValue, 6);
    // With no saved-as flag, the text value is used.
    return setting.textValue;
}

bool dvrSettingMenuModel::publish(dvrSettingSet& set, const dvrSetting& setting, const std::string& value) {
    std::optional<int> number;
    // The integer is parsed before any change is made. Bad input therefore leaves the set
    // untouched, even for a setting that is also saved as text.
    if (setting.flags & dvrSettingFlag::savedAsInt) {
        number = dvrSettingNumber::parse(value);
        if (!number) {
            logWarning("[UI] \"%s\" is not a number; %s keeps its value.\n", value.c_str(), setting.key.c_str());
            return false;
        }
    }
    logMessage("new value: %s\n", value.c_str());
    if (setting.flags & dvrSettingFlag::savedAsText)
        set.changeText(setting.key, value);
    if (number)
        set.changeInt(setting.key, *number);
    // The real value comes from dvrText::toReal and is narrowed to float. No number check is made
    // here.
    if (setting.flags & dvrSettingFlag::savedAsReal)
        set.changeReal(setting.key, static_cast<float>(dvrText::toReal(value)));
    return true;
}
