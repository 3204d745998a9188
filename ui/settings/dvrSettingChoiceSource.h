#pragma once

#include <string>
#include <vector>

// The items of the choice lists that are not the setting's own choices.
class dvrSettingChoiceSource {
public:
    // The rules of the rule set in order; none while there is no rule set.
    static std::vector<std::string> ruleNames();
    // "COM1" to "COM4", then the boards that offer an RS-485 line, by name.
    static std::vector<std::string> serialPorts();
    // The saved layout files of the directory, sorted; files beginning with "_" are the
    // program's own and are left out.
    static std::vector<std::string> layouts(const std::string& directory);
};
