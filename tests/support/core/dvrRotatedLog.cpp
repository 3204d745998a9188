/*
 * Reads a rotating log's files into memory oldest first at construction and then checks them.
 * problem follows each writer's line numbers across the files in order. sizeProblem checks every
 * file against the size limit and that each older file turned only when the next line would not
 * fit. Both return an empty string when all holds, otherwise a message about the first thing found
 * wrong.
 */
#include "tests/support/core/dvrRotatedLog.h"

#include <filesystem>
#include <sstream>

#include "tests/support/core/dvrTemporaryDirectory.h"

dvrRotatedLog::dvrRotatedLog(const std::string& path, int keptFiles) : path_(path) {
    // Counts down from the oldest kept suffix to n = 0, the bare path, so files_ ends with the
    // current file; missing files are skipped, so file indices in messages count only files that
    // exist.
    for (int n = keptFiles; n >= 0; --n) {
        std::string name = n == 0 ? path : path + "." + std::to_string(n);
        if (std::filesystem::exists(name))
            files_.push_back(readFile(name));
    }
}

bool dvrRotatedLog::hasOlderFile(int n) const {
    return std::filesystem::exists(path_ + "." + std::to_string(n));
}

std::string dvrRotatedLog::problem(const std::regex& pattern, int writers, int linesPerWriter,
                                   bool fromFirst) const {
    // -1 marks a writer whose lines have not been seen yet.
    std::vector<long> next(static_cast<std::size_t>(writers), -1);
    for (std::size_t f = 0; f < files_.size(); ++f) {
        const std::string& contents = files_[f];
        if (!contents.empty() && contents.back() != '\n')
            return "file " + std::to_string(f) + " (oldest first) ends inside a line";
        std::istringstream in(contents);
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            if (!std::regex_match(line, match, pattern))
                return "not a whole line: \"" + line + "\"";
            // The pattern's first two groups must hold decimal numbers, or stoi and stol throw.
            int writer = std::stoi(match[1].str());
            long number = std::stol(match[2].str());
            if (writer < 0 || writer >= writers)
                return "unknown writer in \"" + line + "\"";
            long& expected = next[static_cast<std::size_t>(writer)];
            // Without fromFirst, a writer's first seen line sets where it starts, whatever its
            // number, since older lines may have been rotated away.
            if (expected < 0 && fromFirst)
                expected = 0;
            if (expected >= 0 && number != expected)
                return "writer " + std::to_string(writer) + ": line " + std::to_string(number) + " where " +
                       std::to_string(expected) + " belongs";
            expected = number + 1;
        }
    }
    for (int writer = 0; writer < writers; ++writer) {
        long after = next[static_cast<std::size_t>(writer)];
        // after equals linesPerWriter only when the last line read was linesPerWriter - 1; a
        // writer never seen (-1) passes only without fromFirst.
        if (after != linesPerWriter && (fromFirst || after >= 0))
            return "writer " + std::to_string(writer) + " ends before line " + std::to_string(linesPerWriter - 1);
    }
    return "";
}

std::string dvrRotatedLog::sizeProblem(std::uint64_t limit, std::size_t longestLine) const {
    for (std::size_t f = 0; f < files_.size(); ++f) {
        std::uint64_t size = files_[f].size();
        if (size > limit)
            return "file " + std::to_string(f) + " (oldest first) holds " + std::to_string(size) + " bytes";
        bool older = f + 1 < files_.size();
        // Example: with limit 100 and longestLine 30, an older file of 70 bytes fails because a
        // 30-byte line would still fit, while 71 passes; the current file only has to stay within
        // the limit.
        if (older && size + longestLine <= limit)
            return "file " + std::to_string(f) + " (oldest first) turned with room left: " + std::to_string(size) +
                   " bytes";
    }
    return "";
}
