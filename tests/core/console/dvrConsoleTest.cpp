/*
 * Checks dvrConsole, which maps command words in any case to handlers and runs lines that are
 * typed, posted to a queue, given as text or read from script files. Posted lines wait until
 * drainQueue runs them on the draining thread; scripts are found in the working or settings
 * directory, may nest up to a bound and must be regular files within a size limit. Only a line run
 * with runTyped gets answers, through the sink it passes. The fixture adds a Record command that
 * stores its first argument under a mutex, read back through calls().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/console/dvrConsole.h"
#include "core/console/dvrConsoleHelp.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

class dvrConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        console = dvrConsole::create();
        // The 0 is the fewest arguments Record accepts; Say below asks for 1, and a bare Say is
        // refused.
        console->addCommand("Record", 0, [this](const dvrCommand& command) {
            std::lock_guard<std::mutex> guard(lock);
            recorded.push_back(command.argument(0));
            return 1;
        });
    }
    void TearDown() override { dvrConsole::destroy(); }

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }

    dvrConsole* console = nullptr;
    dvrCapturedLog log;
    std::mutex lock;
    std::vector<std::string> recorded;
};

TEST_F(dvrConsoleTest, WordsMatchWithoutRegardToCase) {
    int starts = 0;
    // Handlers attach only to words in the console's table, so setHandler refuses a word not in
    // it.
    ASSERT_TRUE(console->setHandler("Start", [&](const dvrCommand&) { return ++starts, 1; }));
    console->run("start");
    console->run("START");
    console->run("StArT extra arguments");
    EXPECT_EQ(starts, 3);
    EXPECT_FALSE(console->setHandler("NoSuchWord", [](const dvrCommand&) { return 1; }));
}

TEST_F(dvrConsoleTest, UnknownEmptyAndUnownedWordsDoNothingSilently) {
    EXPECT_EQ(console->run("frobnicate now"), 0);
    // A leading space leaves the word empty, so this never reaches Record.
    EXPECT_EQ(console->run("  record x"), 0);
    EXPECT_EQ(console->run(""), 0);
    EXPECT_EQ(console->run("OpenWindow live"), 0); // in the table, but nobody owns it yet
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(dvrConsoleTest, TooFewArgumentsNameTheWordAsTyped) {
    bool added = false;
    console->setHandler("AddCard", [&](const dvrCommand&) { return added = true, 1; });
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"aDdCaRd Network", "aDdCaRd: not enough parameters.\n"},
        {"set global global customer", "set: not enough parameters.\n"},
        {"run", "run: not enough parameters.\n"},
        {"Get global", "Get: not enough parameters.\n"},
        {"%s%n%s 1", ""}, // not a command: nothing, and certainly no format expansion
    };
    // The message repeats the word as typed, not as the table spells it.
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(console->run(c.line), 0);
        std::vector<std::string> messages = log.messages();
        // An empty expected message means the log must stay empty.
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.line;
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_TRUE(messages.empty()) << c.line;
        }
    }
    EXPECT_FALSE(added);
}

// "help" lists the words that have a handler in this program, with what they take and do.
TEST_F(dvrConsoleTest, HelpListsTheWordsThatWorkHere) {
    // Status and Help get handlers so help lists them; the window words have none here.
    console->addCommand("Status", 0, [](const dvrCommand&) { return 1; });
    console->addCommand("Help", 0, [this](const dvrCommand& command) {
        return dvrConsoleHelp::answer(*console, command.argument(0));
    });
    std::vector<std::string> answers;
    auto typed = [&](const std::string& line) {
        answers.clear();
        // Each typed line should give exactly one answer; anything else shows up as a marker
        // string.
        console->runTyped(line, [&](std::string_view text) { answers.emplace_back(text); });
        return answers.size() == 1 ? answers[0] : std::string("(not one answer)");
    };
    const std::string list = typed("help");
    // One column for the words and their arguments, one for what they do.
    const std::regex status("\n  status {30,}shows the boards, cameras, storage and uptime");
    const std::regex get("\n  get <scope> <object> <key> {10,}shows a setting as the line that sets it");
    EXPECT_TRUE(std::regex_search(list, status)) << list;
    EXPECT_TRUE(std::regex_search(list, get)) << list;
    // describedAt is the column where a description starts, counted from the newline before it;
    // both lines must share it.
    const std::size_t describedAt = list.find("shows the boards") - list.rfind('\n', list.find("shows the boards"));
    EXPECT_EQ(list.find("shows a setting") - list.rfind('\n', list.find("shows a setting")), describedAt);
    EXPECT_NE(list.find("\n  record\n"), std::string::npos) << "a word without a description still shows";
    EXPECT_EQ(list.find("openwindow"), std::string::npos) << "nobody owns the window words here";
    // Help for one word ignores its case and gives the full description on one line.
    EXPECT_EQ(typed("help STATUS"), "status  shows the boards, cameras, storage and uptime of the running recorder");
    EXPECT_EQ(typed("help set"), "set <scope> <object> <key> <type> <value>  changes a setting (scope global, "
                                 "board, camera or user)");
    EXPECT_EQ(typed("help frobnicate"), "Unknown command `frobnicate'.");
}

TEST_F(dvrConsoleTest, OverlongLinesAreRefusedWithAMessage) {
    // The run and the posted line are each refused, giving two log messages that name the command.
    console->run("record " + std::string(600, 'x'));
    console->post("record " + std::string(600, 'y'));
    console->drainQueue();
    EXPECT_TRUE(calls().empty());
    std::vector<std::string> messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const std::string& message : messages)
        EXPECT_NE(message.find("record"), std::string::npos) << message;
}

TEST_F(dvrConsoleTest, RunTextRunsEveryLineWhateverTheEnding) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"record a\nrecord b\n", {"a", "b"}},
        {"record a\nrecord bc", {"a", "bc"}}, // no final newline: nothing lost
        {"record a\r\n\n\nrecord b\r\n", {"a", "b"}},
        {"", {}},
        {"\n", {}},
    };
    for (const Case& c : cases) {
        recorded.clear();
        // Lines end at \n or \r\n, blank lines are skipped, and a last line without a newline
        // still runs.
        console->runText(c.text);
        EXPECT_EQ(calls(), c.expected) << c.text;
    }
}

TEST_F(dvrConsoleTest, DrainRunsOnlyWhatWasQueuedWhenItStarted) {
    console->addCommand("Repost", 0, [this](const dvrCommand&) {
        console->post("record reposted");
        return 1;
    });
    // Repost queues a new line while the drain runs; drainQueue takes only the three lines present
    // at its start, so the new one waits.
    console->post("repost");
    console->post("record second");
    console->post("record third");
    console->drainQueue();
    EXPECT_EQ(calls(), (std::vector<std::string>{"second", "third"}));
    // The reposted line is left for the next drain, which runs it; the third drain finds nothing.
    EXPECT_EQ(console->queuedCount(), 1u);
    console->drainQueue();
    EXPECT_EQ(calls(), (std::vector<std::string>{"second", "third", "reposted"}));
    console->drainQueue();
    EXPECT_EQ(console->queuedCount(), 0u);
}

TEST_F(dvrConsoleTest, PostsFromManyThreadsAreEachRunOnce) {
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        // Each poster sends distinct numbers, t*500 up to t*500+499, so a lost or repeated run
        // shows.
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                console->post("record " + std::to_string(t * perThread + i));
            ++finished;
        });
    }
    // The draining thread plays the GUI thread's part while the others post.
    while (finished.load() < threads || console->queuedCount() > 0)
        console->drainQueue();
    for (auto& poster : posters)
        poster.join();
    std::vector<std::string> seen = calls();
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<bool> once(threads * perThread, false);
    for (const std::string& value : seen) {
        int n = std::stoi(value);
        // The size check above rules out losses, and this one rules out duplicates.
        EXPECT_FALSE(once[n]) << n;
        once[n] = true;
    }
}

TEST_F(dvrConsoleTest, FullQueueRefusesFurtherPosts) {
    for (std::size_t i = 0; i < dvrConsole::maximumQueuedCommands; ++i)
        ASSERT_TRUE(console->post("record x"));
    // One post past the limit is refused and logged.
    EXPECT_FALSE(console->post("record overflow"));
    EXPECT_TRUE(log.contains("queue full"));
}

class dvrScriptTest : public dvrConsoleTest {
protected:
    void SetUp() override {
        dvrConsoleTest::SetUp();
        // Scripts are also looked for in this settings directory.
        console->setSettingsDirectory(settings.path());
    }
    dvrTemporaryDirectory settings;
    dvrTemporaryDirectory work;
};

TEST_F(dvrScriptTest, RunSearchesTheNameThenTheSettingsDirectory) {
    // Each name is found as given or with .mrd added, in the work directory or the settings
    // directory, and may contain spaces.
    struct Case {
        const char* directory; // "work" or "settings"
        const char* file;
        const char* command;
    } cases[] = {
        {"work", "plain", "run plain"},
        {"work", "withsuffix.mrd", "run withsuffix"},
        {"settings", "settingsplain", "run settingsplain"},
        {"settings", "settings.mrd", "run settings"},
        {"work", "my script.mrd", "run my script"},
        {"settings", "site A settings", "run site A settings"},
    };
    dvrWorkingDirectory inWork(work.path());
    for (const Case& c : cases) {
        const dvrTemporaryDirectory& where = std::string(c.directory) == "work" ? work : settings;
        // The file holds a Record line tagged with the file name, spaces turned to underscores
        // since Record's first argument ends at a space.
        std::string tag = c.file;
        std::replace(tag.begin(), tag.end(), ' ', '_');
        where.write(c.file, "record " + tag + "\n");
        recorded.clear();
        EXPECT_EQ(console->run(c.command), 1) << c.command;
        EXPECT_EQ(calls(), std::vector<std::string>{tag}) << c.command;
    }
    // A script found nowhere returns 0 and logs nothing.
    EXPECT_EQ(console->run("run missing"), 0);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(dvrScriptTest, TheWorkingDirectoryWinsOverTheSettingsDirectory) {
    dvrWorkingDirectory inWork(work.path());
    work.write("settings.mrd", "record work\n");
    settings.write("settings.mrd", "record settings\n");
    console->run("run settings");
    // With settings.mrd in both directories, only the work copy runs.
    EXPECT_EQ(calls(), std::vector<std::string>{"work"});
}

TEST_F(dvrScriptTest, ScriptLinesAreCleanedSkippedAndRunToTheEnd) {
    // With the word and its space added, this line is longer than maximumScriptLineLength.
    std::string longLine = "record " + std::string(dvrConsole::maximumScriptLineLength, 'L');
    settings.write("lines.mrd", "# a comment\n"
                                "record one\r\n"
                                "\n"
                                "  # parsed, but its word is empty\n"
                                "record two\r\r\n" +
                                    longLine +
                                    "\n"
                                    "record three\n"
                                    "record last-without-newline");
    console->run("run lines");
    // The comment is skipped, one \r before the newline is removed but a second is kept, the
    // empty-word line runs and logs nothing, and lines after the refused long one still run.
    EXPECT_EQ(calls(), (std::vector<std::string>{"one", "two\r", "three", "last-without-newline"}));
    // The long line is refused whole, never split into a second command.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("line longer than"), std::string::npos);
}

TEST_F(dvrScriptTest, ScriptsMayRunScriptsButRecursionIsBounded) {
    settings.write("inner.mrd", "record inner\n");
    settings.write("outer.mrd", "record outer-before\nrun inner\nrecord outer-after\n");
    console->run("run outer");
    // The inner script runs where its run line stands, and the outer one then carries on.
    EXPECT_EQ(calls(), (std::vector<std::string>{"outer-before", "inner", "outer-after"}));

    recorded.clear();
    settings.write("self.mrd", "record self\nrun self\n");
    console->run("run self");
    // A script running itself records once per level up to maximumScriptDepth, then the nesting is
    // refused and logged.
    EXPECT_EQ(calls().size(), static_cast<std::size_t>(dvrConsole::maximumScriptDepth));
    EXPECT_TRUE(log.contains("nested too deeply"));
}

// An operator's typed line gets an answer on what went wrong, and what its command says; scripts,
// the queue and other threads never talk to the operator.
TEST_F(dvrScriptTest, TypedLinesAreAnsweredAndEverythingElseStaysSilent) {
    std::vector<std::string> answers;
    auto typed = [&](const std::string& line) {
        answers.clear();
        return console->runTyped(line, [&](std::string_view text) { answers.emplace_back(text); });
    };
    // Say answers with its first argument only, so two words give said two.
    console->addCommand("Say", 1, [](const dvrCommand& command) {
        dvrConsole::answer("said " + command.argument(0));
        // A thread the command starts is not the operator's.
        std::thread([] { dvrConsole::answer("from another thread"); }).join();
        return 1;
    });
    console->addCommand("Fail", 0, [](const dvrCommand&) { return 0; });
    console->addCommand("Drain", 0, [this](const dvrCommand&) { return console->drainQueue(), 1; });
    using Answers = std::vector<std::string>;
    const struct {
        std::string line;
        int result;
        Answers answers;
    } cases[] = {
        {"say hello", 1, {"said hello"}},
        {"SAY two words", 1, {"said two"}},
        {"record quietly", 1, {}},
        {"foo bar", 0, {"Unknown command `foo'."}},
        {"%s%n bar", 0, {"Unknown command `%s%n'."}},
        {"fail", 0, {"Command `fail' failed."}},
        {"OpenWindow live", 0, {"Command `OpenWindow' failed."}}, // a word nobody owns here
        {"Say", 0, {"Say: not enough parameters."}},
        {"", 0, {}},
        {"  say indented", 0, {}},
        {"run missing", 0, {"Command `run' failed."}},
    };
    // Unknown words, failing handlers, unowned words and runs of missing scripts each get one
    // answer; an empty word gets none, and a command that answers nothing succeeds quietly.
    for (const auto& c : cases) {
        EXPECT_EQ(typed(c.line), c.result) << c.line;
        EXPECT_EQ(answers, c.answers) << c.line;
    }
    // An overlong typed line gets one answer that names the command.
    EXPECT_EQ(typed("record " + std::string(600, 'x')), 0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].find("record"), std::string::npos) << answers[0];

    // A script with unknown words, failures and answers of its own prints nothing.
    settings.write("noisy.mrd", "foo bar\nsay inside\nfail\nrecord ran\n");
    recorded.clear();
    // Errors and answers inside the script stay silent, yet the script itself succeeds.
    EXPECT_EQ(typed("run noisy"), 1);
    EXPECT_TRUE(answers.empty()) << answers[0];
    EXPECT_EQ(calls(), std::vector<std::string>{"ran"});
    // Nor do queued lines that a typed line drains, or lines of a text.
    console->post("say queued");
    console->post("foo queued");
    // drain runs the queued say and foo lines without answering the typed drain line.
    EXPECT_EQ(typed("drain"), 1);
    EXPECT_TRUE(answers.empty()) << answers[0];
    console->runText("say text\nfoo text\n");
    // An answer given while no typed line runs goes nowhere.
    dvrConsole::answer("nobody asked");
    EXPECT_TRUE(answers.empty());
    // The answers of the typed line around the script still arrive.
    settings.write("quiet.mrd", "say inside\n");
    console->addCommand("Both", 0, [this](const dvrCommand&) {
        console->run("run quiet");
        dvrConsole::answer("after the script");
        return 1;
    });
    // The answer given after the nested script returns still reaches the typed line.
    EXPECT_EQ(typed("both"), 1);
    EXPECT_EQ(answers, Answers{"after the script"});
}

} // namespace

TEST_F(dvrScriptTest, OnlyRegularFilesOfBoundedSizeAreRun) {
    ASSERT_EQ(::mkfifo(work.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(work.file("directory"));
    {
        std::ofstream huge(work.file("huge.mrd"), std::ios::binary);
        huge << "record huge\n";
    }
    // Growing the file to one byte past maximumScriptSize makes it too large however little text
    // it holds.
    std::filesystem::resize_file(work.file("huge.mrd"), dvrConsole::maximumScriptSize + 1);
    // A refused nested script does not stop its caller, as the last check shows.
    settings.write("nested.mrd", "record before\nrun /dev/zero\nrecord after\n");
    struct Case {
        std::string command;
        const char* reason;
    } cases[] = {
        {"run /dev/zero", "is not a regular file"},
        {"run " + work.file("fifo"), "is not a regular file"},
        {"run " + work.file("directory"), "is not a regular file"},
        {"run " + work.file("huge"), "is larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        log.clear();
        recorded.clear();
        // Each refused file returns 0, runs nothing and logs both the reason and that it was not
        // run.
        EXPECT_EQ(console->run(c.command), 0);
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(log.contains(c.reason)) << log.all();
        EXPECT_TRUE(log.contains("not run")) << log.all();
    }
    recorded.clear();
    console->run("run nested");
    EXPECT_EQ(calls(), (std::vector<std::string>{"before", "after"}));
}
