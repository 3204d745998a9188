/*
 * Checks the log's file output. composeLine stamps each text with the time and, for errors and
 * warnings, a translated severity word. A dvrLogFile set as the dvrLog target appends each message
 * at once and keeps lines whole under many threads. Messages longer than 4095 bytes are cut
 * without splitting a UTF-8 character. The program log opens mirdal.log in a given directory,
 * turns it to numbered older files at a size limit, and takes that limit from the global logsize
 * setting. The target, verbosity, limit and global settings are process-wide, so each fixture's
 * TearDown puts them back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "core/log/dvrLogFile.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrRotatedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/core/dvrTestCatalogue.h"

namespace {

// Splits on newlines. A trailing newline yields no extra element, but an empty line between two
// newlines does.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The stamp is 19 characters (YYYY-MM-DD HH:MM:SS), so substr(19) starts at the ": " that follows
// it.
const std::regex stampedLine(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}: .*)");

TEST(dvrLogFileTest, LinesCarryTheTimeAndTheSeverityWord) {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so these fields read as 2024-05-01 09:05:07 in
    // the expected lines.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 4;
    time.tm_mday = 1;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    const struct {
        dvrLogSeverity severity;
        const char* text;
        const char* line;
    } cases[] = {
        {dvrLogSeverity::error, "disk gone", "2024-05-01 09:05:07: Error: disk gone\n"},
        {dvrLogSeverity::warning, "slow", "2024-05-01 09:05:07: Warning: slow\n"},
        {dvrLogSeverity::message, "[CORE] hello", "2024-05-01 09:05:07: [CORE] hello\n"},
        {dvrLogSeverity::verbose, "DB x opened", "2024-05-01 09:05:07: DB x opened\n"},
        // A text that ends in a newline leaves an empty line after its own.
        {dvrLogSeverity::message, "[CORE] Exiting.\n", "2024-05-01 09:05:07: [CORE] Exiting.\n\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrLogFile::composeLine(c.severity, c.text, time), c.line);

    // With the test catalogue in place, the severity word itself is looked up, so "Error: "
    // becomes "Fehler: ".
    dvrTestCatalogue german({{"Error: ", "Fehler: "}, {"Warning: ", "Warnung: "}});
    EXPECT_EQ(dvrLogFile::composeLine(dvrLogSeverity::error, "x", time), "2024-05-01 09:05:07: Fehler: x\n");
}

class dvrLogFileWritingTest : public ::testing::Test {
protected:
    // The file already holds a line, so finding it still first shows that open appends rather than
    // truncates.
    void SetUp() override {
        directory.write("test.log", "an earlier line\n");
        ASSERT_TRUE(file.open(path));
        dvrLog::setTarget(&file);
    }
    void TearDown() override {
        dvrLog::setTarget(nullptr);
        dvrLog::setVerbose(false);
    }
    dvrTemporaryDirectory directory;
    std::string path = directory.file("test.log");
    dvrLogFile file;
};

TEST_F(dvrLogFileWritingTest, MessagesAreAppendedAtOnceAndVerboseOnlyWhenSwitchedOn) {
    // The argument holds %s on purpose: it must be written as it stands, not read as another
    // conversion.
    logError("[CORE] Error!!! Cannot save settings to %s!\n", "/a%s/b");
    logWarning("careful");
    logMessage("plain %d", 42);
    // Dropped while verbose output is off. TearDown switches it off again because the flag is
    // shared by all tests.
    logVerbose("hidden %d", 1);
    dvrLog::setVerbose(true);
    logVerbose("shown %d", 2);

    // Read while the file is still open: nothing waits in a buffer.
    std::vector<std::string> written = lines(readFile(path));
    // Six lines: the earlier one, the error, the empty line left by the error's trailing newline,
    // the warning, the plain message and the second verbose one.
    ASSERT_EQ(written.size(), 6u) << readFile(path);
    EXPECT_EQ(written[0], "an earlier line");
    const char* endings[] = {": Error: [CORE] Error!!! Cannot save settings to /a%s/b!", "",
                             ": Warning: careful", ": plain 42", ": shown 2"};
    for (std::size_t i = 1; i < written.size(); ++i) {
        std::string ending = endings[i - 1];
        if (ending.empty()) {
            EXPECT_EQ(written[i], "");
            continue;
        }
        EXPECT_TRUE(std::regex_match(written[i], stampedLine)) << written[i];
        EXPECT_EQ(written[i].substr(19), ending);
    }
}

TEST_F(dvrLogFileWritingTest, LinesFromManyThreadsStayWhole) {
    constexpr int threadCount = 8;
    constexpr int messagesPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            std::string payload(200, static_cast<char>('a' + t));
            for (int i = 0; i < messagesPerThread; ++i)
                logMessage("[T%d] %s", t, payload.c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> written = lines(readFile(path));
    // One line for each message plus the earlier line, so no message was lost or merged.
    ASSERT_EQ(written.size(), 1u + threadCount * messagesPerThread);
    int counts[threadCount] = {};
    for (std::size_t i = 1; i < written.size(); ++i) {
        const std::string& line = written[i];
        ASSERT_TRUE(std::regex_match(line, stampedLine)) << line;
        // Index 23 is the thread digit: the 19 stamp characters, ": " and "[T" come first. It is
        // one digit because threadCount is 8.
        int t = line[23] - '0';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threadCount);
        // Comparing the whole rest of the line catches a line into which another thread's text was
        // written.
        EXPECT_EQ(line.substr(21),
                  "[T" + std::to_string(t) + "] " + std::string(200, static_cast<char>('a' + t)));
        ++counts[t];
    }
    for (int count : counts)
        EXPECT_EQ(count, messagesPerThread);
}

// With 4094 'x', the two bytes of é would end at byte 4096, so é goes; with 4093 'x' it ends at
// exactly 4095 and stays. The three-byte € after 4093 'x' would end at 4096 and is dropped whole.
TEST(dvrLogTest, LongMessagesAreCutAtACharacterBoundary) {
    dvrCapturedLog log;
    const struct {
        std::string text;
        std::string kept;
    } cases[] = {
        {std::string(5000, 'x'), std::string(4095, 'x')},
        {std::string(4095, 'x'), std::string(4095, 'x')},
        // A two-byte character across the limit is dropped whole.
        {std::string(4094, 'x') + "\xC3\xA9" + "tail", std::string(4094, 'x')},
        {std::string(4093, 'x') + "\xC3\xA9" + "tail", std::string(4093, 'x') + "\xC3\xA9"},
        {std::string(4093, 'x') + "\xE2\x82\xAC", std::string(4093, 'x')},
    };
    for (const auto& c : cases) {
        log.clear();
        logMessage("%s", c.text.c_str());
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0], c.kept) << c.text.size();
    }
}

TEST(dvrProgramLogTest, OpensMirdalLogInTheDirectoryAndFallsBackToTheDefaultOutput) {
    dvrTemporaryDirectory directory;
    ASSERT_TRUE(dvrLogFile::openProgramLog(directory.path()));
    logMessage("[CORE] first");
    dvrLogFile::closeProgramLog();
    // openProgramLog names the file mirdal.log inside the directory it is handed.
    std::vector<std::string> written = lines(readFile(directory.file("mirdal.log")));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].substr(19), ": [CORE] first");

    // A log that cannot be opened is reported through the output in use, which keeps the rest.
    dvrCapturedLog fallback;
    EXPECT_FALSE(dvrLogFile::openProgramLog(directory.file("missing")));
    logMessage("[CORE] still logged");
    EXPECT_EQ(fallback.messages(),
              (std::vector<std::string>{"Log file could not be opened!", "[CORE] still logged"}));
}

class dvrProgramLogRotationTest : public ::testing::Test {
protected:
    // The program log, its setting reactions, its limit and the global settings are process-wide.
    // Closing, removing and restoring them here lets the next test start from scratch.
    void TearDown() override {
        dvrLogFile::closeProgramLog();
        dvrLogFile::removeSettingReactions();
        dvrLogFile::setProgramLogLimit(dvrLogFile::defaultSizeMiB * dvrLogFile::bytesPerMiB);
        dvrGlobalSettings::destroy();
    }
    dvrTemporaryDirectory directory;
    std::string path = directory.file("mirdal.log");
};

TEST_F(dvrProgramLogRotationTest, ThreadsLoggingAtOnceFillTheTurnedFilesWithWholeLines) {
    constexpr std::uint64_t limit = 8192;
    constexpr int threadCount = 4;
    // 4 threads x 130 lines of 67 bytes fill a little over four files: the oldest file is still there.
    constexpr int messagesPerThread = 130;
    dvrLogFile::setProgramLogLimit(limit);
    ASSERT_TRUE(dvrLogFile::openProgramLog(directory.path()));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < messagesPerThread; ++i)
                logMessage("[T%d] %03d %s", t, i, std::string(36, 'x').c_str());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    dvrLogFile::closeProgramLog();

    // Each line is 67 bytes: the 19-byte stamp, ": ", "[T0] ", "000 ", 36 x and the newline. A
    // file of 8192 bytes holds 122 such lines, so 520 lines need five files in all, and the
    // oldest, .4, is still there.
    dvrRotatedLog log(path, 4);
    EXPECT_TRUE(log.hasOlderFile(4));
    EXPECT_FALSE(log.hasOlderFile(5));
    const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}: \[T(\d)\] (\d{3}) x{36})");
    // The last argument says that no line should have been dropped yet, since the turned files
    // still hold them all.
    EXPECT_EQ(log.problem(line, threadCount, messagesPerThread, true), "");
    EXPECT_EQ(log.sizeProblem(limit, 67), "");
}

TEST_F(dvrProgramLogRotationTest, TheGlobalSettingSetsTheLimitInMebibytes) {
    dvrSettingSet* settings = dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    // The default of 32 is checked before the reactions are installed, so later changes come only
    // from setSize.
    EXPECT_EQ(settings->getInt("logsize"), 32);
    dvrLogFile::installSettingReactions();
    ASSERT_TRUE(dvrLogFile::openProgramLog(directory.path()));
    auto setSize = [](const char* value) {
        // The size is changed through the same console command text a user would route, which also
        // exercises the reaction installed above.
        dvrSettingLines::route(dvrCommand::parse(std::string("set global global logsize int ") + value));
    };

    // 1100 lines of 1022 bytes (1000 x, the 21-byte stamp prefix and the newline) come to 1124200
    // bytes. That is more than the 1048576 of one MiB, so the file turns and .1 holds at most one
    // MiB.
    setSize("1");
    const std::string text(1000, 'x');
    for (int i = 0; i < 1100; ++i)
        logMessage("%s", text.c_str());
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_LE(std::filesystem::file_size(path + ".1"), dvrLogFile::bytesPerMiB);

    // Out of range values are held to the range: 0 would turn the file at every line.
    setSize("0");
    std::filesystem::remove(path + ".1");
    // Had 0 been taken as the limit, these two short lines would turn the file and bring .1 back.
    logMessage("one");
    logMessage("two");
    EXPECT_FALSE(std::filesystem::exists(path + ".1"));
}

} // namespace
