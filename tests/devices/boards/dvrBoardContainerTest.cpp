/*
 * Tests the board container's kind registry and board list. Kinds are registered under a type word
 * with a factory. addBoard matches the word without regard to case and refuses a second unique
 * board, an unknown word and a board whose open fails. Boards are found and deleted by name, and
 * deleteAll, openAndStartAll and stopAll are also covered. KindBoard writes its name, or "unnamed"
 * plus its type, to the global destroyed list in its destructor, so tests see which boards died
 * and in what order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// Kept at namespace scope because board destructors cannot reach the fixture; SetUp clears it
// before each test.
std::vector<std::string> destroyed;

class KindBoard : public dvrBoard {
public:
    KindBoard(std::string type, bool unique, bool opens) : type_(std::move(type)), unique_(unique), opens_(opens) {}
    // A board refused by addBoard has no name yet, which is why refused boards show up as
    // "unnamed".
    ~KindBoard() override { destroyed.push_back(getName().empty() ? "unnamed " + type_ : getName()); }
    bool isUnique() const override { return unique_; }
    bool open() override { return opens_; }
    std::string getTypeName() const override { return type_; }

private:
    std::string type_;
    bool unique_;
    bool opens_;
};

class dvrBoardContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        destroyed.clear();
        dvrBoardContainer::registerKind("Plain", [] { return std::make_unique<KindBoard>("Plain", false, true); });
        dvrBoardContainer::registerKind("httpserver",
                                        [] { return std::make_unique<KindBoard>("httpserver", true, true); });
        // The "broken" kind reports its type name as "Broken", so its log message can be told
        // apart from its destroyed entry: the message quotes the word asked for and the destroyed
        // list uses the type name.
        dvrBoardContainer::registerKind("broken", [] { return std::make_unique<KindBoard>("Broken", false, false); });
    }
    // The kind registry is static, so these kinds are removed again to keep other tests
    // unaffected.
    void TearDown() override {
        for (const char* kind : {"Plain", "httpserver", "broken"})
            dvrBoardContainer::unregisterKind(kind);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (dvrBoard* board : boards.boards())
            list.push_back(board->getName());
        return list;
    }

    dvrCapturedLog log;
    dvrBoardContainer boards;
};

// A result of 1 is an added board; a result of 0 is a refusal with exactly one log message.
// "HttpServer" matches the "httpserver" kind despite its case and is refused because a unique
// board of that kind is already held. The message quotes the type word as it was given.
TEST_F(dvrBoardContainerTest, KindsByTypeWordAndTheirRefusals) {
    struct Case {
        const char* type;
        const char* name;
        int result;
        const char* message;
    } cases[] = {
        {"plain", "P1", 1, ""},
        {"PLAIN", "P2", 1, ""},
        {"httpserver", "HTTPServer", 1, ""},
        {"HttpServer", "Second", 0, "[BOARD] Cannot add 2 or more boards of type `HttpServer'"},
        {"xecap", "X", 0, "[BOARD] Board type `xecap' not handled in dvrBoardContainer::addBoard()."},
        {"broken", "B", 0, "[BOARD] Board init failed for board of type `broken'."},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(boards.addBoard(c.type, c.name), c.result) << c.type;
        std::vector<std::string> messages = log.messages();
        // An empty expected message means the call must log nothing.
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1u) << c.type;
            EXPECT_EQ(messages[0], c.message);
        } else {
            EXPECT_TRUE(messages.empty()) << c.type;
        }
    }
    // Only the accepted boards are listed, in the order they were added.
    EXPECT_EQ(names(), (std::vector<std::string>{"P1", "P2", "HTTPServer"}));
    // Refused boards are destroyed at once, never kept.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"unnamed httpserver", "unnamed Broken"}));
    EXPECT_TRUE(dvrBoardContainer::hasKind("PLAIN"));
    EXPECT_FALSE(dvrBoardContainer::hasKind("xecap"));
}

TEST_F(dvrBoardContainerTest, FindPrefersTheExactNameAndDeleteNeedsIt) {
    boards.addBoard("plain", "Camera board 2");
    boards.addBoard("plain", "Cam");
    // findBoard prefers a board whose whole name matches without regard to case: "cam" finds "Cam"
    // although "Camera board 2" also contains it. Only failing that does it take a board whose
    // name contains the text, as "board" shows.
    EXPECT_EQ(boards.findBoard("cam")->getName(), "Cam");
    EXPECT_EQ(boards.findBoard("board")->getName(), "Camera board 2");
    EXPECT_EQ(boards.findBoard("nothing"), nullptr);
    // deleteBoard, unlike findBoard, needs the whole name (case aside), so the partial "board"
    // deletes nothing.
    EXPECT_FALSE(boards.deleteBoard("board"));
    EXPECT_TRUE(boards.deleteBoard("CAM"));
    EXPECT_EQ(names(), std::vector<std::string>{"Camera board 2"});
}

TEST_F(dvrBoardContainerTest, DeleteAllTakesUniqueBoardsFirst) {
    boards.addBoard("plain", "P1");
    boards.addBoard("httpserver", "HTTPServer");
    boards.addBoard("plain", "P2");
    destroyed.clear();
    EXPECT_TRUE(boards.deleteAll());
    // deleteAll destroys the unique board before the others, then the rest in the order they were
    // added. A second call on the empty container returns false.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"HTTPServer", "P1", "P2"}));
    EXPECT_FALSE(boards.deleteAll());
}

TEST_F(dvrBoardContainerTest, AddedBoardsAreLeftClosedAndStartTogether) {
    boards.addBoard("plain", "P1");
    boards.addBoard("plain", "P2");
    // addBoard leaves boards unstarted; openAndStartAll starts every board and stopAll stops them
    // again.
    EXPECT_FALSE(boards.findBoard("P1")->isStarted());
    EXPECT_TRUE(boards.openAndStartAll());
    EXPECT_TRUE(boards.findBoard("P2")->isStarted());
    EXPECT_TRUE(boards.stopAll());
    EXPECT_FALSE(boards.findBoard("P1")->isStarted());
}

} // namespace
