/*
 * Checks dvrPollFile, the file shared by the watchdog and an outside program. The tests cover the
 * state read from its contents, the watchdog's writes (marker, empty, die) and the refusal to
 * touch a symbolic link. Each test gets a fresh temporary directory with a dvrPollFile on the
 * standard name, and contents() reads the raw bytes back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/watchdog/dvrPollFile.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using State = dvrPollFile::State;

class dvrPollFileTest : public ::testing::Test {
protected:
    std::string contents(const std::string& name) const {
        std::ifstream in(directory.file(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    dvrTemporaryDirectory directory;
    dvrPollFile poll{directory.file(dvrPollFile::fileName)};
};

// "die" counts only at the start of the file, even with a marker after it. Anything else
// non-empty, including 1 MiB of data, counts as not emptied.
TEST_F(dvrPollFileTest, StateOfTheContents) {
    const struct {
        const char* what;
        std::string contents;
        State state;
    } cases[] = {
        {"emptied", "", State::empty},
        {"orderly exit", "die", State::die},
        {"marker appended after die", std::string("die") + dvrPollFile::markerText, State::die},
        {"marker", dvrPollFile::markerText, State::notEmptied},
        {"too short for die", "di", State::notEmptied},
        {"die later in the file", "xdie", State::notEmptied},
        {"large", std::string(1 << 20, 'x'), State::notEmptied},
    };
    for (const auto& c : cases) {
        directory.write(dvrPollFile::fileName, c.contents);
        EXPECT_EQ(poll.state(), c.state) << c.what;
    }
}

// A directory at the path counts as not emptied and cannot be emptied.
TEST_F(dvrPollFileTest, MissingFileAndDirectoryInItsPlace) {
    EXPECT_EQ(poll.state(), State::missing);
    std::filesystem::create_directory(poll.path());
    EXPECT_EQ(poll.state(), State::notEmptied);
    EXPECT_FALSE(poll.empty());
}

TEST_F(dvrPollFileTest, WritesKeepTheProtocol) {
    ASSERT_TRUE(poll.appendMarker());
    EXPECT_EQ(contents(dvrPollFile::fileName), dvrPollFile::markerText)
        << "the program creates a missing file";
    ASSERT_TRUE(poll.empty());
    EXPECT_EQ(poll.state(), State::empty);
    ASSERT_TRUE(poll.writeDie());
    ASSERT_TRUE(poll.appendMarker());
    EXPECT_EQ(poll.state(), State::die) << "a marker never hides an earlier die";
    ASSERT_TRUE(poll.writeDie());
    EXPECT_EQ(contents(dvrPollFile::fileName), "die");
}

// Both writes fail on a link, and its target keeps its text.
TEST_F(dvrPollFileTest, ASymbolicLinkIsNotFollowed) {
    directory.write("other", "keep me");
    std::filesystem::create_symlink(directory.file("other"), poll.path());
    EXPECT_FALSE(poll.empty());
    EXPECT_FALSE(poll.writeDie());
    EXPECT_EQ(contents("other"), "keep me");
}

} // namespace
