/*
 * Checks the settings logic behind the UI without any windows. It covers the control
 * dvrSettingView picks for a setting's kind, flags and panel mode, when a setting is enabled, how
 * choice items and button rows are built, and dvrSettingNumber's whole-number parsing. It also
 * checks copying a group with dvrSettingGroupCopy and the menus dvrSettingMenuModel builds and
 * publishes. RecordingSet keeps the lines a set would publish so that tests can compare them, and
 * setting() makes a bare setting with only a kind and flags.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/dvrSettingSet.h"
#include "ui/settings/dvrSettingGroupCopy.h"
#include "ui/settings/dvrSettingMenuModel.h"
#include "ui/settings/dvrSettingNumber.h"
#include "ui/settings/dvrSettingView.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

using Control = dvrSettingView::Control;
using Mode = dvrSettingView::Mode;

// A set whose published lines are kept instead of run.
class RecordingSet : public dvrSettingSet {
public:
    RecordingSet(const char* scope, const char* name) {
        setScope(scope);
        setObjectName(name);
    }
    std::vector<std::string> lines;

protected:
    // Keeps each published line instead of running it.
    void emit(const std::string& line) override { lines.push_back(line); }
};

// Only kind and flags are set, apart from the key; the view functions tested with it read those.
dvrSetting setting(int kind, std::uint32_t flags) {
    dvrSetting s;
    s.key = "k";
    s.kind = kind;
    s.flags = flags;
    return s;
}

TEST(SettingView, ControlsByKindFlagAndMode) {
    // Mode's first field marks a real-time panel and its second advanced mode, as these names
    // show.
    const Mode normal{false, false};
    const Mode advanced{false, true};
    const Mode realtime{true, false};
    // The same kind gets different controls depending on flags and mode. For example, kind 22 with
    // 0x2020 shows only in advanced mode, and kind 3 with 0x210 only in a real-time panel.
    struct Case {
        int kind;
        std::uint32_t flags;
        Mode mode;
        Control expected;
    } cases[] = {
        {1, 0x20, normal, Control::text},
        {1, 0x120, normal, Control::password},
        {1, 0x28, normal, Control::text},
        {2, 0x10, normal, Control::choice},
        {3, 0x10, normal, Control::slider},
        {4, 0x10, normal, Control::checkBox},
        {5, 0, normal, Control::none},
        {6, 0x4000, normal, Control::heading},
        {7, 0x10, normal, Control::none},
        {8, 0x80, normal, Control::note},
        {9, 0x1020, normal, Control::fileName},
        {10, 0x10, normal, Control::button},
        {11, 0x410, normal, Control::buttonRow},
        {13, 0x10, normal, Control::spin},
        {22, 0x2020, normal, Control::none},
        {22, 0x2020, advanced, Control::ruleName},
        {24, 0x24, normal, Control::serialPort},
        {25, 0x20, normal, Control::layout},
        {12, 0x10, normal, Control::none},
        // Quick adjustments live only in real-time panels, and real-time panels hold only them.
        {3, 0x210, normal, Control::none},
        {3, 0x210, realtime, Control::slider},
        {3, 0x10, realtime, Control::none},
        {3, 0x2210, realtime, Control::none},
    };
    // Flags are printed in hex so that a failing case reads as it is written.
    for (const Case& c : cases)
        EXPECT_EQ(dvrSettingView::controlFor(setting(c.kind, c.flags), c.mode), c.expected)
            << "kind " << c.kind << " flags " << std::hex << c.flags;
}

TEST(SettingView, EnabledMeansUnlockedSetAndNoReadOnlyFlag) {
    // A locked set disables settings except the kind 10 case, which stays enabled. The 0x8 bit
    // disables a setting whether or not the set is locked.
    struct Case {
        int kind;
        std::uint32_t flags;
        bool locked;
        bool enabled;
    } cases[] = {
        {1, 0x20, false, true}, {1, 0x20, true, false}, {1, 0x28, false, false},
        {4, 0x10, true, false}, {10, 0x10, true, true}, {10, 0x18, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvrSettingView::isEnabled(setting(c.kind, c.flags), c.locked), c.enabled)
            << "kind " << c.kind << " flags " << std::hex << c.flags << " locked " << c.locked;
}

TEST(SettingView, ChoiceItemsAndTheSelectedOne) {
    dvrSetting numbered = setting(2, 0x10);
    // The middle choice has no text, so its label is the number alone.
    numbered.choices = {{"Low", 1}, {"", 5}, {"High", 9}};
    numbered.intValue = 9;
    auto items = dvrSettingView::choiceItems(numbered);
    ASSERT_EQ(items.size(), 3u);
    // Labels join the number and the text with "  ~  ".
    EXPECT_EQ(items[0].label, "1  ~  Low");
    EXPECT_EQ(items[1].label, "5");
    EXPECT_EQ(items[2].label, "9  ~  High");
    // intValue 9 matches the third choice's number, so the selection is index 2.
    EXPECT_EQ(dvrSettingView::selection(items, numbered), 2);

    dvrSetting textOnly = numbered;
    // With these flags a label shows only the text.
    textOnly.flags = 0x14;
    EXPECT_EQ(dvrSettingView::choiceItems(textOnly)[0].label, "Low");

    // Values no item has: the text decides, else the first item.
    numbered.intValue = 7;
    numbered.textValue = "low";
    // No item has 7, so the text decides: "low" matches "Low" despite the case, giving index 0.
    EXPECT_EQ(dvrSettingView::selection(items, numbered), 0);
    numbered.textValue = "none";
    // "none" matches nothing, so the first item is chosen; an empty list gives -1.
    EXPECT_EQ(dvrSettingView::selection(items, numbered), 0);
    EXPECT_EQ(dvrSettingView::selection({}, numbered), -1);

    // A text setting goes by its text before its number.
    dvrSetting rule = setting(22, 0x20);
    rule.textValue = "Night";
    auto rules = dvrSettingView::textItems({"", "Day", "Night"});
    // textItems numbers its items by position, so "Night" is item 2 with value 2.
    EXPECT_EQ(dvrSettingView::selection(rules, rule), 2);
    EXPECT_EQ(rules[2].value, 2);
}

TEST(SettingView, ButtonRowsNumberFromLowOrLowPlusOne) {
    dvrSetting row = setting(11, 0x10);
    row.low = 0;
    row.high = 3;
    EXPECT_EQ(dvrSettingView::rowNumbers(row), (std::vector<int>{0, 1, 2, 3}));
    row.flags |= 0x400;
    // Flag 0x400 makes the row start at low + 1: 1 to 3 instead of 0 to 3.
    EXPECT_EQ(dvrSettingView::rowNumbers(row), (std::vector<int>{1, 2, 3}));
    // A range that is no row of buttons does not make a million of them.
    row.high = INT_MAX;
    // The row is capped at 64 buttons.
    EXPECT_EQ(dvrSettingView::rowNumbers(row).size(), 64u);
}

TEST(SettingNumber, AcceptsWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"12", 12},          {" -7 ", -7},       {"+3", 3},           {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"12x", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt}, {"1e3", std::nullopt}, {"2147483648", std::nullopt}, {"1 2", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // The whole text must be one whole number with an optional sign and surrounding blanks. Other
    // characters, an empty text or a value outside int give nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(dvrSettingNumber::parse(c.text), c.number) << c.text;
}

// A camera's picture group, and a camera that has only some of its keys.
void describePicture(dvrSettingSet& set, bool full) {
    // Arguments are key, label, kind and flags, plus a range for sliders; headings have an empty
    // key.
    set.addSetting("name", "Name", 1, 0x20);
    set.addSetting("", "Picture", 6, 0x4000);
    set.addSetting("brightness", "Brightness", 3, 0x10, 0, 100);
    if (full)
        set.addSetting("contrast", "Contrast", 3, 0x10, 0, 100);
    set.addSetting("gamma", "Gamma", 1, 0x40);
    set.addSetting("snap", "Take picture", 10, 0x10);
    set.addSetting("", "Recording", 6, 0);
    set.addSetting("framerate", "Frame rate", 2, 0x10);
}

TEST(SettingGroupCopy, CopiesTheGroupToSetsWithTheKeysAndPressesNoButton) {
    RecordingSet source("camera", "Gate");
    RecordingSet same("camera", "Yard");
    RecordingSet partial("camera", "Hall");
    describePicture(source, true);
    describePicture(same, true);
    describePicture(partial, false);
    source.setInt("brightness", 70);
    source.setInt("contrast", 30);
    source.setReal("gamma", 1.5f);
    source.setInt("framerate", 5);

    std::vector<std::string> labels;
    // Group 1 is the "Picture" heading at index 1. It runs up to the next heading, so framerate
    // under "Recording" is left out. The source is in the target list but must get no lines. The
    // callback receives each copied setting's label; its two int arguments are ignored here.
    dvrSettingGroupCopy::apply(source, 1, {&source, &same, &partial},
                               [&](int, int, const std::string& label) { labels.push_back(label); });
    // Labels come once per copied setting, not once per target set, and the "snap" button is not
    // among them.
    EXPECT_EQ(labels, (std::vector<std::string>{"Brightness", "Contrast", "Gamma"}));
    // Values go out in the published form of their type, with floats to six decimals.
    EXPECT_EQ(same.lines, (std::vector<std::string>{"set camera Yard brightness int 70", "set camera Yard contrast int 30",
                                                    "set camera Yard gamma float 1.500000"}));
    // Hall lacks contrast, so its contrast line is skipped.
    EXPECT_EQ(partial.lines,
              (std::vector<std::string>{"set camera Hall brightness int 70", "set camera Hall gamma float 1.500000"}));
    EXPECT_TRUE(source.lines.empty());
    // Setting the source's framerate leaves Yard's own framerate at 0.
    EXPECT_EQ(same.getInt("framerate"), 0);
    // Not a heading: nothing.
    EXPECT_TRUE(dvrSettingGroupCopy::group(source, 2).empty());
}

TEST(SettingMenuModel, SubmenusLabelsAndPublishedEdits) {
    RecordingSet set("camera", "Gate");
    set.addSetting("", "Picture", 6, 0);
    set.addSetting("name", "Name", 1, 0x20);
    set.addSetting("rate", "Rate", 2, 0x14);
    // addChoice adds to the setting added last, here rate.
    set.addChoice("Slow", 1);
    set.addChoice("Fast", 9);
    set.addSetting("level", "Level", 3, 0x10, 0, 10);
    set.addSetting("on", "On", 4, 0x10);
    set.addSetting("state", "", 7, 0x10);
    set.addSetting("", "Other", 6, 0);
    set.addSetting("gain", "Gain", 1, 0x40);
    set.setText("name", "Front door");
    set.setInt("rate", 9);
    set.setInt("level", 4);
    set.setInt("on", 1);
    set.setReal("gain", 2.5f);

    // One menu for each heading: Picture and Other.
    auto menus = dvrSettingMenuModel::build(set);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0].title, "Picture");
    std::vector<std::string> labels;
    for (const auto& item : menus[0].items)
        labels.push_back(item.label);
    // Text, choice and slider items show their value in parentheses, a choice by its text ("Fast"
    // for 9). The check box shows no value, and the kind 7 setting with no label is not listed.
    EXPECT_EQ(labels, (std::vector<std::string>{"Name  (Front door)", "Rate  (Fast)", "Level  (4)", "On"}));
    EXPECT_TRUE(menus[0].items[3].check);
    EXPECT_TRUE(menus[0].items[3].checked);
    // gain's label shows empty parentheses, while currentValue still gives its value in float
    // form.
    EXPECT_EQ(menus[1].items[0].label, "Gain  ()");
    EXPECT_EQ(dvrSettingMenuModel::currentValue(set.entry(set.find("gain"))), "2.500000");

    // Captures the log during the publish calls.
    dvrCapturedLog log;
    EXPECT_TRUE(dvrSettingMenuModel::publish(set, set.entry(set.find("name")), "Back door"));
    EXPECT_TRUE(dvrSettingMenuModel::publish(set, set.entry(set.find("level")), "7"));
    // "7x" is not a whole number, so publish refuses it, publishes no line and logs no new value.
    EXPECT_FALSE(dvrSettingMenuModel::publish(set, set.entry(set.find("level")), "7x"));
    EXPECT_TRUE(dvrSettingMenuModel::publish(set, set.entry(set.find("gain")), "0.25"));
    EXPECT_EQ(set.lines, (std::vector<std::string>{"set camera Gate name string Back door",
                                                   "set camera Gate level int 7",
                                                   "set camera Gate gain float 0.250000"}));
    EXPECT_TRUE(log.contains("new value: Back door"));
    EXPECT_FALSE(log.contains("new value: 7x"));
}

} // namespace
