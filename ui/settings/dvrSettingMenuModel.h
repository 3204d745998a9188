#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/settings/dvrSetting.h"

class dvrSettingSet;

// The settings menu without its windows: one submenu per heading, each setting an item reading
// "label  (value)" or a check item, and how a new value chosen for an item is published.
class dvrSettingMenuModel {
public:
    struct Item {
        int index = -1;
        std::string label;
        bool check = false;
        bool checked = false;
    };
    struct Submenu {
        // Empty for the settings before the first heading, which stay at the top level.
        std::string title;
        std::vector<Item> items;
    };

    static std::vector<Submenu> build(const dvrSettingSet& set);
    static std::string itemLabel(const dvrSetting& setting);
    // The value an editing dialog starts from: the text (0x20), the integer (0x10) or the real
    // number (0x40).
    static std::string currentValue(const dvrSetting& setting);
    // Publishes the new value as the setting is saved (logging "new value: %s"); false when a
    // numeric setting is given something that is no number, which changes nothing.
    static bool publish(dvrSettingSet& set, const dvrSetting& setting, const std::string& value);
};
