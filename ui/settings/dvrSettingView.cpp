/*
 * Pure rules that turn a setting's description into what the settings editors show. controlFor
 * filters a setting by kind, the advanced flag and the realtime mode, then maps its kind to a
 * control. choiceItems and textItems build list items, and selection picks one of them from the
 * setting's text or integer value. rowNumbers lists a button row's numbers. Nothing here keeps
 * state, so the same setting and mode always give the same answer.
 */
#include "ui/settings/dvrSettingView.h"

#include "core/text/dvrText.h"

namespace {

// True when any bit of flag is set in the setting's flags.
bool has(const dvrSetting& setting, std::uint32_t flag) { return (setting.flags & flag) != 0; }

// A row longer than this is no row of buttons any more; its description is wrong.
constexpr int maximumRowButtons = 64;

} // namespace

dvrSettingView::Control dvrSettingView::controlFor(const dvrSetting& setting, Mode mode) {
    if (setting.kind == dvrSettingKind::hidden || setting.kind == dvrSettingKind::separator)
        return Control::none;
    if (has(setting, dvrSettingFlag::advanced) && !mode.advanced)
        return Control::none;
    // An equality test: a realtime panel shows only realtime settings and a normal panel shows
    // none of them, so an advanced realtime setting needs both modes.
    if (mode.realtime != has(setting, dvrSettingFlag::realtime))
        return Control::none;
    switch (setting.kind) {
    case dvrSettingKind::heading:
        return Control::heading;
    case dvrSettingKind::note:
        return Control::note;
    case dvrSettingKind::text:
        return has(setting, dvrSettingFlag::password) ? Control::password : Control::text;
    case dvrSettingKind::choice:
        return Control::choice;
    case dvrSettingKind::slider:
        return Control::slider;
    case dvrSettingKind::checkBox:
        return Control::checkBox;
    case dvrSettingKind::fileName:
        return Control::fileName;
    case dvrSettingKind::button:
        return Control::button;
    case dvrSettingKind::buttonRow:
        return Control::buttonRow;
    case dvrSettingKind::spin:
        return Control::spin;
    case dvrSettingKind::ruleName:
        return Control::ruleName;
    case dvrSettingKind::serialPort:
        return Control::serialPort;
    case dvrSettingKind::layout:
        return Control::layout;
    default:
        break;
    }
    // A kind no editor knows has nothing to show.
    return Control::none;
}

bool dvrSettingView::isEnabled(const dvrSetting& setting, bool setLocked) {
    if (has(setting, dvrSettingFlag::readOnly))
        return false;
    // A read-only button is disabled too; apart from that, a button ignores the lock.
    return setting.kind == dvrSettingKind::button || !setLocked;
}

std::vector<dvrSettingView::Item> dvrSettingView::choiceItems(const dvrSetting& setting) {
    std::vector<Item> items;
    items.reserve(setting.choices.size());
    for (const dvrSettingChoice& choice : setting.choices) {
        // The label starts as the plain text, which choiceTextOnly keeps; otherwise value 3 with
        // text "Low" becomes "3  ~  Low", and value 3 with empty text becomes "3".
        Item item{choice.text, choice.text, choice.value};
        if (!has(setting, dvrSettingFlag::choiceTextOnly))
            item.label = choice.text.empty() ? std::to_string(choice.value)
                                             : std::to_string(choice.value) + "  ~  " + choice.text;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<dvrSettingView::Item> dvrSettingView::textItems(const std::vector<std::string>& texts) {
    std::vector<Item> items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(Item{text, text, static_cast<int>(items.size())});
    return items;
}

int dvrSettingView::selection(const std::vector<Item>& items, const dvrSetting& setting) {
    if (items.empty())
        return -1;
    auto byText = [&]() -> int {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (dvrText::equalsIgnoringCase(items[i].text, setting.textValue))
                return static_cast<int>(i);
        return -1;
    };
    auto byValue = [&]() -> int {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].value == setting.intValue)
                return static_cast<int>(i);
        return -1;
    };
    // savedAsText only decides which match is tried first; the other is the fallback, and when
    // neither matches, item 0 is chosen rather than no item.
    bool textFirst = has(setting, dvrSettingFlag::savedAsText);
    int found = textFirst ? byText() : byValue();
    if (found < 0)
        found = textFirst ? byValue() : byText();
    return found < 0 ? 0 : found;
}

std::vector<int> dvrSettingView::rowNumbers(const dvrSetting& setting) {
    std::vector<int> numbers;
    int first = setting.low + (has(setting, dvrSettingFlag::buttonsFromLowPlusOne) ? 1 : 0);
    // The long long counter can step past high without wrapping; for example, low 1 and high 4
    // with buttonsFromLowPlusOne give 2, 3, 4, and low above high gives an empty row.
    for (long long number = first; number <= setting.high && numbers.size() < maximumRowButtons; ++number)
        numbers.push_back(static_cast<int>(number));
    return numbers;
}

std::string dvrSettingView::sliderText(int value) { return std::to_string(value); }
