#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

// What a log that turns into "<path>.1" ... "<path>.<kept>" holds after a test wrote to it from
// several writers, each writing lines numbered 0, 1, 2, ... The test's line pattern has two
// groups: the writer and the line number.
class dvrRotatedLog {
public:
    dvrRotatedLog(const std::string& path, int keptFiles);

    // The contents of the files that exist, oldest first (the current file last).
    const std::vector<std::string>& files() const { return files_; }
    // True when "<path>.<n>" exists.
    bool hasOlderFile(int n) const;

    // "" when every line matches the pattern and each writer's lines run on from the oldest
    // file to the newest without a gap or a repeat, ending with line linesPerWriter - 1. With
    // fromFirst they also start with line 0 (nothing was dropped); without it, a writer that
    // finished early may have had all its lines dropped. Otherwise what is wrong.
    std::string problem(const std::regex& line, int writers, int linesPerWriter, bool fromFirst) const;
    // "" when every file is at most limit bytes and each older file was full, that is, the
    // next line (at most longestLine bytes) would not have fitted; otherwise what is wrong.
    std::string sizeProblem(std::uint64_t limit, std::size_t longestLine) const;

private:
    std::string path_;
    std::vector<std::string> files_;
};
