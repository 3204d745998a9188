/*
 * Filesystem helpers for a test's lifetime: a uniquely named temporary directory removed
 * recursively on destruction, whole-file reads and writes, and a guard that puts the previous
 * working directory back.
 */
#include "tests/support/core/dvrTemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

dvrTemporaryDirectory::dvrTemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirdal-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern's own buffer, so pattern then holds the created
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

dvrTemporaryDirectory::~dvrTemporaryDirectory() {
    std::error_code ignored;
    // Errors are dropped so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void dvrTemporaryDirectory::write(const std::string& name, const std::string& contents) const {
    // Truncates any existing file; binary mode writes the bytes unchanged, and write failures are
    // not reported.
    std::ofstream out(file(name), std::ios::binary);
    out << contents;
}

std::string dvrTemporaryDirectory::read(const std::string& name) const { return readFile(file(name)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

dvrWorkingDirectory::dvrWorkingDirectory(const std::string& path)
    : previous_(std::filesystem::current_path().string()) {
    // Throws when the path cannot be entered, and then no restore runs.
    std::filesystem::current_path(path);
}

dvrWorkingDirectory::~dvrWorkingDirectory() {
    std::error_code ignored;
    // A failure to go back is ignored.
    std::filesystem::current_path(previous_, ignored);
}
