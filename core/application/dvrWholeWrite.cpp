/*
 * Loops on write() until every byte is out, retrying after EINTR and continuing after short
 * writes.
 */
#include "core/application/dvrWholeWrite.h"

#include <cerrno>
#include <unistd.h>

bool dvrWholeWrite::write(int descriptor, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Writing zero bytes also counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}
