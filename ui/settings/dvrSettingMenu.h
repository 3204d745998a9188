#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <wx/menu.h>

#include "core/object/dvrObserver.h"
#include "core/settings/dvrSetting.h"

class dvrSettingSet;
class wxWindow;

// The settings of a set as a popup menu: one submenu per heading, check items for check boxes,
// "label  (value)" items for the rest; choosing an item asks for the new value in a small
// dialog and publishes it. GUI thread only.
class dvrSettingMenu : public wxMenu, public dvrObserver {
public:
    // Asks for a new value of the setting, starting from current; nothing when the value stays.
    using Editor = std::function<std::optional<std::string>(const dvrSetting& setting, const std::string& current,
                                                            wxWindow* parent)>;

    // editor: the dialogs of the item kinds when not given.
    dvrSettingMenu(dvrSettingSet& set, wxWindow* parent, Editor editor = Editor());
    ~dvrSettingMenu() override;

    void onNotify(dvrNotifier* notifier, std::uint32_t events) override;

    // The menu identifier of the setting at that position of the set; wxID_NONE when it has none.
    int itemId(int index) const;
    // Edits the setting at that position as choosing its item does.
    void edit(int index);

    // The dialogs: a text entry (kind 1), a single choice (kind 2), a slider (kinds 3 and 13);
    // a check box (kind 4) flips without one.
    static std::optional<std::string> askWithDialogs(const dvrSetting& setting, const std::string& current,
                                                     wxWindow* parent);

private:
    dvrSettingSet* set_;
    std::atomic<bool> setGone_{false};
    wxWindow* parent_;
    Editor editor_;
    std::map<int, int> indexById_;
};
