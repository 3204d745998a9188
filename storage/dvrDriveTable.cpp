/*
 * Reads the drive description into a list of drives, each with a letter, a root directory and a
 * page file count, and derives the paths of page files and of the index from that list. load reads
 * the file under a size limit and hands the text to parse. parse walks the non-blank lines in
 * pairs: a letter line, which may name a root, then a count line. A '#' where a letter is expected
 * ends the list, and any failure leaves the table empty.
 */
#include "storage/dvrDriveTable.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/log/dvrLog.h"

namespace {

// isspace gets each byte as unsigned char, so bytes above 127 never reach it as negative values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool isBlank(std::string_view line) { return trimmed(line).empty(); }

// Splits the text into lines without their ends; "\r\n" counts as one end.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The views point into text, so they last only as long as the caller's string. A final "\n"
    // adds no empty last line, because the loop stops once text is empty.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::uint32_t countOf(std::string_view line) {
    // Leading digits as atoi reads them; anything else is 0.
    std::string digits(trimmed(line));
    long value = std::atol(digits.c_str());
    // Worked values: " 250x" gives 250, "-3" and "abc" give 0, and "5000000" is capped at 1000000.
    if (value < 0)
        return 0;
    return value > 1000000 ? 1000000u : static_cast<std::uint32_t>(value);
}

} // namespace

bool dvrDriveTable::parse(std::string_view text, const std::string& settingsDirectory) {
    // Cleared first, so a failing parse never leaves an earlier table behind.
    drives_.clear();
    std::vector<std::string_view> lines = linesOf(text);
    std::size_t index = 0;
    // index is raised before a line is used, so the line numbers in the warnings count from 1. An
    // over-long line is skipped as if it were absent, and the next line takes its role.
    auto nextLine = [&](std::string_view& line) {
        // Blank lines carry nothing: they never name a drive or a count.
        while (index < lines.size()) {
            line = lines[index++];
            if (line.size() > maximumLineLength) {
                logWarning("[FILESYSTEM] Line %zu of %s is longer than %zu characters; ignored.\n", index, fileName,
                           maximumLineLength);
                continue;
            }
            if (!isBlank(line))
                return true;
        }
        return false;
    };

    std::string_view line;
    while (nextLine(line)) {
        // A comment where a letter is expected ends the list, and nothing after it is read.
        if (line.front() == '#')
            break;
        const char letter = line.front();
        if (!std::isalpha(static_cast<unsigned char>(letter))) {
            logWarning("[FILESYSTEM] Line %zu of %s does not start with a drive letter; ignored.\n", index, fileName);
            continue;
        }
        dvrDrive drive;
        drive.letter = letter;
        // "e: /mnt/disk" and "e /mnt/disk" both give the root "/mnt/disk"; "e" or "e:" alone falls
        // back to the default root under the settings directory.
        std::string_view rest = trimmed(line.substr(1));
        if (!rest.empty() && rest.front() == ':')
            rest = trimmed(rest.substr(1));
        if (!rest.empty()) {
            drive.root = std::string(rest);
            // "/mnt/disk//" becomes "/mnt/disk", while "/" stays "/" because the loop stops at
            // length 1.
            while (drive.root.size() > 1 && drive.root.back() == '/')
                drive.root.pop_back();
            drive.explicitRoot = true;
        } else {
            drive.root = defaultRoot(letter, settingsDirectory);
        }
        std::string_view countLine;
        // A letter line with no count line after it, or with a comment in its place, drops the
        // whole table rather than guessing the count.
        if (!nextLine(countLine) || countLine.front() == '#') {
            logError("File system configuration file is corrupted!");
            drives_.clear();
            return false;
        }
        drive.pageFileCount = countOf(countLine);
        // A drive with count 0 is only logged and is still kept in the table.
        if (drive.pageFileCount == 0)
            logMessage("Invalid page file count for drive %c!", letter);
        // This is checked after the count line has been taken, so the refused drive's count line
        // is consumed before reading stops.
        if (drives_.size() == maximumDrives) {
            logWarning("[FILESYSTEM] %s lists more than %zu drives; drive %c and the ones after it are refused.\n",
                       fileName, maximumDrives, letter);
            break;
        }
        drives_.push_back(std::move(drive));
    }
    if (drives_.empty()) {
        logWarning("[FILESYSTEM] %s lists no drive.\n", fileName);
        return false;
    }
    return true;
}

bool dvrDriveTable::load(const std::string& path, const std::string& settingsDirectory) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        drives_.clear();
        return false;
    }
    // A description file is a few lines; anything bigger is not one.
    constexpr std::size_t maximumFileSize = 1 << 20;
    // One byte more than the limit is read, so a bigger file shows up as a gcount of 1048577 while
    // a file of exactly 1048576 bytes passes.
    std::string text(maximumFileSize + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > maximumFileSize) {
        logError("[FILESYSTEM] %s is larger than %zu bytes; it is not a drive description.\n", path.c_str(),
                 maximumFileSize);
        drives_.clear();
        return false;
    }
    return parse(text, settingsDirectory);
}

// Letters compare without case. With repeated letters the first entry wins, and -1 means none.
int dvrDriveTable::find(char letter) const {
    for (std::size_t i = 0; i < drives_.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(drives_[i].letter)) == std::tolower(static_cast<unsigned char>(letter)))
            return static_cast<int>(i);
    return -1;
}

std::string dvrDriveTable::recordingDirectory(const dvrDrive& drive) { return drive.root + "/capture"; }

// For page 7 this gives root + "/capture/mrd0007.tt"; wider numbers such as 12345 are not cut.
std::string dvrDriveTable::pageFilePath(const dvrDrive& drive, std::uint32_t page) {
    char number[16];
    std::snprintf(number, sizeof number, "%04u", page);
    return recordingDirectory(drive) + "/mrd" + number + ".tt";
}

std::string dvrDriveTable::indexDatabasePath(const std::string& settingsDirectory) const {
    // Without a drive d the index goes under the default root, the same root prepareIndex
    // prepares, so both agree on the path.
    int d = find('d');
    dvrDrive drive;
    if (d >= 0)
        drive = drives_[static_cast<std::size_t>(d)];
    else
        drive.root = defaultRoot('d', settingsDirectory);
    return recordingDirectory(drive) + "/index.db";
}

// The letter is lowered, so 'E' and 'e' both give settingsDirectory + "/drives/e".
std::string dvrDriveTable::defaultRoot(char letter, const std::string& settingsDirectory) {
    return settingsDirectory + "/drives/" +
           static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}
