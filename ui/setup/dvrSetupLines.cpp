/*
 * Builds the console command lines that the setup window runs to add boards and cameras.
 * hardware() gives the offered list with its item numbers, and addBoardLine maps an item to its
 * "AddCard" line, taking numbered names from unusedName. addCameraLine writes the "AddCamera" line
 * for one board input.
 */
#include "ui/setup/dvrSetupLines.h"

#include <algorithm>

#include "core/text/dvrText.h"

const std::vector<dvrSetupLines::Hardware>& dvrSetupLines::hardware() {
    // A function-local static built on the first call; its item numbers are the cases addBoardLine
    // switches on.
    static const std::vector<Hardware> list = {
        {"Xecap50/100/200", 2}, {"Network Cameras", 100}, {"Vivotek Cameras", 140}, {"Sony IP Cameras", 141},
        {"HTTP Server", 101},   {"USB DI/O 16/16", 20},   {"TCP/IP Server", 50},    {"TCP/IP Client", 51},
    };
    return list;
}

std::string dvrSetupLines::unusedName(const std::string& prefix, const std::vector<std::string>& names) {
    // More numbers than names: one of them is free.
    for (std::size_t number = 1;; ++number) {
        // With prefix "Client_" and names "client_1" and "Client_3", 1 is taken (letter case
        // aside), so "Client_2" is returned.
        std::string name = prefix + std::to_string(number);
        bool taken = std::any_of(names.begin(), names.end(),
                                 [&](const std::string& existing) { return dvrText::equalsIgnoringCase(existing, name); });
        if (!taken)
            return name;
    }
}

std::optional<std::string> dvrSetupLines::addBoardLine(int item, const std::vector<std::string>& boardNames) {
    switch (item) {
    case 2:
        return "AddCard xecap " + unusedName("XeCap", boardNames);
    case 20:
        return "AddCard usbdio " + unusedName("USBDIO_", boardNames);
    case 50:
        // Items without a numbered name always produce the same fixed board name.
        return std::string("AddCard server TCPServer");
    case 51:
        return "AddCard client " + unusedName("Client_", boardNames);
    case 100:
        return "AddCard Network " + unusedName("Network_", boardNames);
    case 101:
        return std::string("AddCard httpserver HTTPServer");
    case 140:
        return std::string("AddCard vivotek Vivotek");
    case 141:
        return std::string("AddCard sony SonyIP");
    default:
        break;
    }
    return std::nullopt;
}

std::string dvrSetupLines::addCameraLine(const std::string& boardName, int input) {
    // The camera name counts inputs from 1: board "XeCap1" with input 0 gives "AddCamera XeCap1 0
    // XeCap1-1".
    return "AddCamera " + boardName + " " + std::to_string(input) + " " + boardName + "-" + std::to_string(input + 1);
}
