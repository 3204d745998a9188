/*
 * Resolves numbered directories from patterns: a leading $ becomes the start directory, @ the
 * program directory and ~ the home directory. Each result is cached per number until
 * setStartDirectory clears the cache. The start directory defaults to the working directory at
 * first use. One mutex guards both the start path and the cache, and expansion runs outside it.
 */
#include "core/application/dvrDirectoryTable.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex tableLock;
std::string startDirectoryPath;
std::map<int, std::string> computed;

std::string forwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string executableDirectory() {
    std::string path(4096, '\0');
    // One byte is left spare, and the string is cut to the returned length because readlink writes
    // no terminator.
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return ".";
    path.resize(static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    // Keeps "/" for an executable at the root: "/dvr" gives "/", while "/opt/dvr/bin/dvr" gives
    // "/opt/dvr/bin".
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

void dvrDirectoryTable::setStartDirectory(const std::string& path) {
    std::lock_guard<std::mutex> guard(tableLock);
    startDirectoryPath = forwardSlashes(path);
    // Every cached path was built on the old start directory, so all of them are dropped.
    computed.clear();
}

std::string dvrDirectoryTable::startDirectory() {
    std::lock_guard<std::mutex> guard(tableLock);
    // Fixed on first use, so later changes of the working directory do not move it.
    if (startDirectoryPath.empty())
        startDirectoryPath = forwardSlashes(dvrDirectoryTable::currentDirectory());
    return startDirectoryPath;
}

std::string dvrDirectoryTable::currentDirectory() {
    std::string path(4096, '\0');
    // Doubles the buffer while getcwd reports ERANGE; any other failure gives ".".
    while (getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        path.resize(path.size() * 2);
    }
    path.resize(path.find('\0'));
    return path;
}

std::string dvrDirectoryTable::programDirectory() { return forwardSlashes(executableDirectory()); }

std::string dvrDirectoryTable::pattern(int number) {
    switch (number) {
    case settings:
    case program:
        return "$";
    case help:
        return "$/help";
    case gallery:
        return "$/Gallery";
    case layouts:
        return "$/Layouts";
    case languages:
        return "$/languages";
    case images:
        return "$/resources/images";
    case icons:
        return "$/resources/icons";
    case buttons:
        return "$/resources/buttons";
    case sounds:
        return "$/resources/sounds";
    case pollFile:
        return "$/__poll";
    case recordingDirectory:
        return "%s:/capture";
    case recordingPageFile:
        return "%s:/capture/mrd%s.tt";
    default:
        return "";
    }
}

// Checks the cache first, then expands with the lock released, since startDirectory takes the same
// non-recursive mutex. For example, gallery with start directory "/srv/dvr" becomes
// "/srv/dvr/Gallery". Patterns starting with % are stored unexpanded.
std::string dvrDirectoryTable::directory(int number) {
    {
        std::lock_guard<std::mutex> guard(tableLock);
        auto known = computed.find(number);
        if (known != computed.end())
            return known->second;
    }
    std::string text = pattern(number);
    if (!text.empty()) {
        if (text[0] == '$') {
            text = startDirectory() + text.substr(1);
        } else if (text[0] == '@') {
            text = programDirectory() + text.substr(1);
        } else if (text[0] == '~') {
            const char* home = std::getenv("HOME");
            // An unset or empty HOME falls back to "/".
            text = std::string(home && *home ? home : "/") + text.substr(1);
        }
    }
    std::lock_guard<std::mutex> guard(tableLock);
    computed[number] = text;
    return text;
}
