#pragma once

#include <functional>
#include <string>
#include <vector>

class dvrSettingSet;

// "Apply to all": the settings of one heading's group (up to the next heading) copied from one
// set to other sets of the same scope, as published changes, so each owner applies them as if
// typed. A target without a key is skipped for that key. Buttons, hidden state and read-only
// settings are not copied: copying a button's value would press it on every device.
class dvrSettingGroupCopy {
public:
    // Told before each setting is copied: its position among steps and its label.
    using Progress = std::function<void(int step, int steps, const std::string& label)>;

    // The positions of the copied settings of the group that starts with the heading at
    // position heading; empty when heading is no heading.
    static std::vector<int> group(const dvrSettingSet& set, int heading);

    static void apply(const dvrSettingSet& source, int heading, const std::vector<dvrSettingSet*>& targets,
                      const Progress& progress);

    // Every other board's (scope "board") or camera's (scope "camera") set in the core; none
    // for other scopes.
    static std::vector<dvrSettingSet*> sameScopeSets(const dvrSettingSet& source);
};
