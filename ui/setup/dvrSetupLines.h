#pragma once

#include <optional>
#include <string>
#include <vector>

// The command lines of the setup window's add actions: the hardware list with its item numbers
// and the "AddCard" line of each, and the "AddCamera" line of a free input.
class dvrSetupLines {
public:
    struct Hardware {
        const char* text;
        int item;
    };

    // The list "Select hardware" offers, in its order.
    static const std::vector<Hardware>& hardware();
    // The line that adds a board of the item; nothing for an unknown item. Numbered names take
    // the smallest number from 1 that no board has (letter case aside), so a name freed by a
    // removal is used again instead of repeating a name still in use.
    static std::optional<std::string> addBoardLine(int item, const std::vector<std::string>& boardNames);
    // "AddCamera <board> <input> <board>-<input + 1>".
    static std::string addCameraLine(const std::string& boardName, int input);
    // prefix followed by the smallest number from 1 that gives a name not in names.
    static std::string unusedName(const std::string& prefix, const std::vector<std::string>& names);
};
