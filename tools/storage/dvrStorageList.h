#pragma once

#include <ostream>
#include <string>

// "mirdal-storage list": every camera in a store, by board ID and input with its name from the
// settings when they have one, its first and last recorded time and the days it recorded on.
class dvrStorageList {
public:
    // 0 when the store was read; 1, with the reason on `errors`, when it cannot be.
    static int run(const std::string& settingsDirectory, std::ostream& out, std::ostream& errors);
};
