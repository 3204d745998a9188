#pragma once

#include <functional>
#include <string>
#include <string_view>

class dvrCommand;
class wxTopLevelWindow;

// The windows of the higher window folders (setup, live, viewer, remote list) register how they
// are made, so the window commands open them without linking them. A kind that is not registered
// cannot be opened.
class dvrWindowRegistry {
public:
    // Makes the window for an "openwindow" line (its arguments after the kind); null on failure.
    using Factory = std::function<wxTopLevelWindow*(const dvrCommand& command)>;
    // A window command that works inside an open window ("openwindow camera", "enlargewindow"):
    // the window of the kind it needs (null when none is open) and the command; its result.
    using Operation = std::function<int(wxTopLevelWindow* window, const dvrCommand& command)>;

    static void addKind(std::string_view kind, Factory factory);
    static Factory factory(std::string_view kind);
    static void addOperation(std::string_view name, Operation operation);
    static Operation operation(std::string_view name);
    // Forgets every kind and operation (tests).
    static void clear();
};
