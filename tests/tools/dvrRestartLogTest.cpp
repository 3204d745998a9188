#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/dvrRotatingFile.h"
#include "tests/support/core/dvrRotatedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tools/watchdog/dvrRestartLog.h"

namespace {

// An old watchdog and the one its restarted recorder started write to the same log at once;
// each line opens the file anew, as the separate programs do.
TEST(dvrRestartLogTest, WatchdogsWritingAtOnceTurnTheLogWithoutLosingOrSplittingLines) {
    constexpr std::uint64_t limit = 2048;
    constexpr int writers = 3;
    constexpr int linesPerWriter = 150;
    dvrTemporaryDirectory directory;
    const std::string path = directory.file(dvrRestartLog::defaultFileName);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&path, w] {
            dvrRestartLog log(path, limit);
            for (int n = 0; n < linesPerWriter; ++n)
                EXPECT_TRUE(log.write("W" + std::to_string(w) + " " + std::to_string(n) + " " + std::string(20, 'x')));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    dvrRotatedLog log(path, dvrRotatingFile::keptFiles);
    EXPECT_TRUE(log.hasOlderFile(dvrRotatingFile::keptFiles));
    EXPECT_FALSE(log.hasOlderFile(dvrRotatingFile::keptFiles + 1));
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[\d+\] W(\d) (\d+) x{20})");
    // More than five files' worth: the oldest lines are gone, the rest run on.
    EXPECT_EQ(log.problem(line, writers, linesPerWriter, false), "");
    EXPECT_EQ(log.sizeProblem(limit, 80), "");
}

} // namespace
