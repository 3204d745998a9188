#pragma once

#include <string_view>

// Writes all of the bytes to a descriptor, going on after a short write or an interruption.
class dvrWholeWrite {
public:
    // False when the descriptor takes no more (a full disk, a closed pipe); part may be written.
    static bool write(int descriptor, std::string_view bytes);
};
