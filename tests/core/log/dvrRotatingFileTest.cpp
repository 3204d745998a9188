#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/dvrRotatingFile.h"
#include "tests/support/core/dvrRotatedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

constexpr std::uint64_t limit = 4096;

std::string numberedLine(int writer, int number) {
    std::string line = "W" + std::to_string(writer) + " " + std::to_string(number) + " ";
    return line + std::string(60 - line.size() - 1, 'x') + "\n";
}

const std::regex numberedPattern(R"(W(\d+) (\d+) x+)");

TEST(dvrRotatingFileTest, WritersAtOnceLoseNoLineAndSplitNone) {
    const struct {
        bool separateHandles; // each writer opens the file itself, as other processes do
        int linesPerWriter;
        bool allKept; // few enough lines that nothing has been dropped yet
    } cases[] = {
        // 4 writers x 76 lines of 60 bytes fill just over four files of 4096 bytes.
        {false, 76, true},
        {false, 200, false},
        {true, 76, true},
        {true, 200, false},
    };
    constexpr int writers = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.separateHandles ? "separate handles" : "one shared handle") + ", " +
                     std::to_string(c.linesPerWriter) + " lines each");
        dvrTemporaryDirectory directory;
        const std::string path = directory.file("test.log");
        std::vector<std::unique_ptr<dvrRotatingFile>> handles;
        for (int w = 0; w < (c.separateHandles ? writers : 1); ++w) {
            handles.push_back(std::make_unique<dvrRotatingFile>(path, limit));
            ASSERT_TRUE(handles.back()->open());
        }
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w) {
            dvrRotatingFile& file = *handles[c.separateHandles ? w : 0];
            threads.emplace_back([&file, w, &c] {
                for (int n = 0; n < c.linesPerWriter; ++n)
                    file.append(numberedLine(w, n));
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        dvrRotatedLog log(path, dvrRotatingFile::keptFiles);
        EXPECT_TRUE(log.hasOlderFile(dvrRotatingFile::keptFiles));
        EXPECT_FALSE(log.hasOlderFile(dvrRotatingFile::keptFiles + 1));
        EXPECT_EQ(log.problem(numberedPattern, writers, c.linesPerWriter, c.allKept), "");
        EXPECT_EQ(log.sizeProblem(limit, 60), "");
    }
}

TEST(dvrRotatingFileTest, ALongLineGetsAFileOfItsOwnAndARemovedFileComesBack) {
    dvrTemporaryDirectory directory;
    const std::string path = directory.file("test.log");
    dvrRotatingFile file(path, 16);
    ASSERT_TRUE(file.open());
    const std::string longLine = std::string(40, 'L') + "\n";
    EXPECT_TRUE(file.append("a\n"));
    EXPECT_TRUE(file.append(longLine));
    EXPECT_TRUE(file.append("b\n"));
    EXPECT_EQ(readFile(path + ".2"), "a\n");
    EXPECT_EQ(readFile(path + ".1"), longLine);
    EXPECT_EQ(readFile(path), "b\n");

    // Someone cleaning up removes the log while it is open: the next line starts it again
    // instead of vanishing into the removed file.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(file.append("c\n"));
    EXPECT_EQ(readFile(path), "c\n");

    // A file that cannot be written at all says so.
    dvrRotatingFile nowhere(directory.file("missing/test.log"), 16);
    EXPECT_FALSE(nowhere.open());
    EXPECT_FALSE(nowhere.append("d\n"));
}

} // namespace
