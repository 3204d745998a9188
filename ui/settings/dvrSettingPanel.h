#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/scrolwin.h>

#include "core/object/dvrObserver.h"
#include "ui/settings/dvrSettingView.h"

class dvrSettingSet;
class wxButton;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

// The settings form of any settings set: one control per setting, grouped under framed
// headings, filled from the values and following their changes. Every edit is a published
// change, so the owner reacts and the change reaches the configuration. GUI thread only, except
// that the set may announce changes on any thread: the panel then refreshes on the GUI thread,
// at most one refresh waiting at a time.
class dvrSettingPanel : public wxScrolledWindow, public dvrObserver {
public:
    // Makes a new rule for a rule-name setting (the rule editor registers it): its name, nothing
    // when cancelled. Until one is registered the new-rule buttons stay disabled.
    using NewRuleEditor = std::function<std::optional<std::string>(wxWindow* parent)>;
    static void setNewRuleEditor(NewRuleEditor editor);

    // What the panel made for one shown setting.
    struct Shown {
        int index = -1;
        dvrSettingView::Control control = dvrSettingView::Control::none;
        // The text field, list, slider, check box, spin box or button; the group's box for a
        // heading, the text of a note.
        wxWindow* main = nullptr;
        // The slider's value box.
        wxTextCtrl* box = nullptr;
        // "Browse...", the new-rule button, or a heading's "..." button.
        wxButton* extra = nullptr;
        // The image preview of an image file setting.
        wxButton* preview = nullptr;
        // A button row's buttons.
        std::vector<wxButton*> buttons;
        std::vector<dvrSettingView::Item> items;
    };

    // realtime: only the quick adjustments (flag 0x200). Advanced settings are shown when the
    // global "advanced" is 1 now.
    dvrSettingPanel(wxWindow* parent, dvrSettingSet& set, bool realtime = false, wxWindowID id = wxID_ANY,
                    const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~dvrSettingPanel() override;

    void onNotify(dvrNotifier* notifier, std::uint32_t events) override;

    // Every control from the values now.
    void refresh();
    // "Apply to all" for the group of the heading at that position of the set.
    void applyToAll(int heading);

    const std::vector<Shown>& shown() const { return shown_; }
    // The first shown setting with that key; null when none.
    const Shown* find(std::string_view key) const;
    bool isRealtime() const { return mode_.realtime; }
    bool isAdvanced() const { return mode_.advanced; }
    // A refresh is waiting for the GUI thread.
    bool isRefreshPending() const { return refreshPending_; }

private:
    class Busy;

    void build();
    void addShown(wxWindow* container, wxSizer* grid, int index, const dvrSetting& setting,
                  dvrSettingView::Control control);
    wxStaticBoxSizer* startGroup(int index, const dvrSetting& setting, wxSizer*& grid);
    void bindEvents(std::size_t position);
    void refreshShown(const Shown& shown, const dvrSetting& setting, bool locked);
    void fillList(Shown& shown, const dvrSetting& setting);
    void scheduleRefresh();
    // The set, or null once it is gone.
    dvrSettingSet* set() const { return setGone_ ? nullptr : set_; }

    void onTextConfirmed(std::size_t position);
    void onChoice(std::size_t position);
    void onBrowse(std::size_t position);
    void onPreview(std::size_t position);
    void onNewRule(std::size_t position);
    void onHeadingMenu(std::size_t position);
    void tell(const std::string& text);

    dvrSettingSet* set_;
    std::atomic<bool> setGone_{false};
    dvrSettingView::Mode mode_;
    std::vector<Shown> shown_;
    bool busy_ = false;
    std::atomic<bool> refreshPending_{false};
};
