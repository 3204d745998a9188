#pragma once

#include <string>
#include <vector>

#include "core/settings/dvrSetting.h"

// What the settings editors show for one setting, decided from its description and values alone:
// which control it gets, whether that control can be used, the items of its choice list and
// which of them is selected. No window is involved, so the rules are tested without a display.
class dvrSettingView {
public:
    enum class Control {
        none,       // not shown in this panel
        heading,    // starts a framed group
        note,       // small static text
        text,
        password,
        choice,
        slider,     // slider with a read-only box showing the value
        checkBox,
        fileName,   // text field and "Browse..." (an image preview with flag 0x1000)
        button,
        buttonRow,
        spin,
        ruleName,   // rule names and a new-rule button
        serialPort,
        layout,
    };

    struct Mode {
        // Only the quick adjustments (flag 0x200), which a normal panel leaves out.
        bool realtime = false;
        // The global "advanced" when the panel was made: settings with flag 0x2000 are shown.
        bool advanced = false;
    };

    // One item of a choice list: what the list shows, the choice text and its value.
    struct Item {
        std::string label;
        std::string text;
        int value = 0;
    };

    static Control controlFor(const dvrSetting& setting, Mode mode);
    // Buttons stay usable in a locked set; everything else needs an unlocked set, and nothing
    // with flag 0x8 can be used.
    static bool isEnabled(const dvrSetting& setting, bool setLocked);
    // The setting's own choices as list items: the text alone with flag 0x4, else
    // "value  ~  text", or the value alone when the text is empty.
    static std::vector<Item> choiceItems(const dvrSetting& setting);
    // Items that show their text (rule names, ports, layouts), numbered from 0.
    static std::vector<Item> textItems(const std::vector<std::string>& texts);
    // The item the list selects for the setting's values: with flag 0x20 the item whose text
    // equals the text value (letter case aside), else the item whose value equals the integer;
    // then the other of the two; the first item when none matches; -1 for an empty list.
    static int selection(const std::vector<Item>& items, const dvrSetting& setting);
    // The numbers of a button row: low to high, from low + 1 with flag 0x400.
    static std::vector<int> rowNumbers(const dvrSetting& setting);
    // The slider's box text.
    static std::string sliderText(int value);
};
