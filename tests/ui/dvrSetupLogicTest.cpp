/*
 * Checks the setup helpers against fixed cases. Board lines get the smallest free name for each
 * hardware item, and camera lines number their names from one. The setup tree lists its items in a
 * fixed order, with each add item at the end of its group. Each listed item kind maps to its right
 * string or to none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/setup/dvrSetupLines.h"
#include "ui/setup/dvrSetupTreeModel.h"

namespace {

using Kind = dvrSetupTreeModel::Kind;
using Names = std::vector<std::string>;

TEST(SetupLines, BoardLinesTakeTheSmallestUnusedName) {
    // These names are already taken. XeCap1 is taken, so item 2 expects XeCap2. Client_2 is taken,
    // so item 51 takes Client_1. network_3 leaves Network_1 free for item 100. Item 101 still
    // expects HTTPServer even though demo holds it.
    const Names demo{"DemoCard", "HTTPServer", "network_3", "XeCap1", "Client_2"};
    struct Case {
        int item;
        const char* line;
    } cases[] = {
        {2, "AddCard xecap XeCap2"},
        {20, "AddCard usbdio USBDIO_1"},
        {50, "AddCard server TCPServer"},
        {51, "AddCard client Client_1"},
        {100, "AddCard Network Network_1"},
        {101, "AddCard httpserver HTTPServer"},
        {140, "AddCard vivotek Vivotek"},
        {141, "AddCard sony SonyIP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvrSetupLines::addBoardLine(c.item, demo).value_or("(none)"), c.line) << c.item;
    // Item 7 has no line, so the optional comes back empty.
    EXPECT_FALSE(dvrSetupLines::addBoardLine(7, demo));
    // A name freed by a removal comes back; a name in use (letter case aside) never repeats.
    EXPECT_EQ(dvrSetupLines::unusedName("Network_", {"Network_1", "NETWORK_2", "Network_4"}), "Network_3");

    // Every item of the list has its line.
    for (const dvrSetupLines::Hardware& entry : dvrSetupLines::hardware())
        EXPECT_TRUE(dvrSetupLines::addBoardLine(entry.item, {})) << entry.text;
}

TEST(SetupLines, CameraLinesNumberFromOne) {
    // The number argument counts from zero and the name counts from one, so input 2 gives the name
    // Net-3.
    EXPECT_EQ(dvrSetupLines::addCameraLine("Net", 0), "AddCamera Net 0 Net-1");
    EXPECT_EQ(dvrSetupLines::addCameraLine("Net", 2), "AddCamera Net 2 Net-3");
}

TEST(SetupTreeModel, ItemsInOrderWithAddItemsWhereTheyFit) {
    // Card is built with true and Remote with false. In the expected list below, only Card gets an
    // "Add new camera..." item.
    std::vector<dvrSetupTreeModel::Board> boards{{"Card", true, {"Gate", "Yard"}}, {"Remote", false, {"Far"}}};
    auto items = dvrSetupTreeModel::build(boards, {"admin"});
    std::vector<std::string> shown;
    for (const auto& item : items)
        shown.push_back(std::string(static_cast<std::size_t>(item.depth), ' ') + item.label);
    EXPECT_EQ(shown, (Names{"Mirdal DVR", " Program settings", " User control", "  admin", "  Add new user...",
                            " Rule settings", " Card", "  Gate", "  Yard", "  Add new camera...", " Remote", "  Far",
                            " Add new device..."}));
    // Index 9 is the add item under Card, and its name carries the board it adds to.
    EXPECT_EQ(items[9].kind, Kind::addCamera);
    EXPECT_EQ(items[9].name, "Card");
    // A change elsewhere makes another model.
    boards[0].cameras.pop_back();
    // The comparison relies on equality of whole item lists, so losing Yard changes the result.
    EXPECT_NE(dvrSetupTreeModel::build(boards, {"admin"}), items);
}

TEST(SetupTreeModel, EditorsNeedTheirRights) {
    struct Case {
        Kind kind;
        const char* right;
    } cases[] = {{Kind::program, "c_setup"}, {Kind::board, "c_brdadjust"}, {Kind::camera, "c_camadjust"},
                 {Kind::user, "c_users"},    {Kind::rules, "c_rules"},      {Kind::root, nullptr},
                 {Kind::addDevice, nullptr}};
    // EXPECT_STREQ counts two null pointers as equal but null and "" as different. So root and
    // addDevice must give null, not an empty string.
    for (const Case& c : cases)
        EXPECT_STREQ(dvrSetupTreeModel::editRight(c.kind), c.right);
}

} // namespace
