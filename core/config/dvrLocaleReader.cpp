#include "core/config/dvrLocaleReader.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The third space-separated word of line (which ends at its line end).
std::string thirdWord(const char* line) {
    std::size_t length = std::strcspn(line, "\r\n");
    std::string_view rest(line, length);
    for (int skipped = 0; skipped < 2; ++skipped) {
        std::size_t space = rest.find(' ');
        if (space == std::string_view::npos)
            return std::string();
        rest.remove_prefix(space + 1);
    }
    return std::string(rest.substr(0, rest.find(' ')));
}

} // namespace

std::string dvrLocaleReader::languageName(const std::string& path) {
    // Opened without waiting: a FIFO in the file's place must not hold the start-up.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::string();
    struct stat status {};
    std::FILE* file = nullptr;
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || !(file = ::fdopen(descriptor, "r"))) {
        ::close(descriptor);
        return std::string();
    }
    std::string name;
    if (std::fseek(file, static_cast<long>(status.st_size / 2), SEEK_SET) == 0) {
        char line[maximumLineLength + 1];
        while (std::fgets(line, sizeof line, file)) {
            if (std::strncmp(line, "set locale", 10) == 0)
                name = thirdWord(line);
        }
    }
    std::fclose(file);
    return name;
}
