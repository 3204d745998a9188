// The settings panel and menu in this process, on the display of run-with-display.sh: controls
// are made, driven with their own events and read back.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "core/users/dvrUserList.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrScriptedUserInterface.h"
#include "ui/settings/dvrSettingMenu.h"
#include "ui/settings/dvrSettingPanel.h"

namespace {

using Control = dvrSettingView::Control;
using Lines = std::vector<std::string>;

// The event text the scripted user interface records when the panel reports that a set refused a
// value.
const std::string refusedMessage =
    "message information The setting could not be applied. This can be due to hardware or software limits.";

// A camera's set whose owner is played by the test: published lines are kept, and a frame rate
// above 15 is corrected back to 10 as a camera that cannot do it would.
class CameraSet : public dvrSettingSet {
public:
    // The scope and object name make every published line start with "set camera Gate".
    CameraSet() {
        setScope("camera");
        setObjectName("Gate");
    }
    // Returns a copy under the lock, because emit may run on a worker thread while the test reads.
    Lines lines() const {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    void clearLines() {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }

protected:
    // Called for each published line. It records the line, then plays a camera that cannot do more
    // than 15 frames per second. For example, "set camera Gate framerate int 25" is kept, and
    // framerate is then set back to 10. The guard's scope ends before setInt, so the lock is not
    // held if that call publishes again.
    void emit(const std::string& line) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
        }
        const std::string prefix = "set camera Gate framerate int ";
        // compare at position 0 is a prefix test; only the text after the prefix is read as the
        // number.
        if (line.compare(0, prefix.size(), prefix) == 0 && dvrText::toInt(line.substr(prefix.size())) > 15)
            setInt("framerate", 10);
    }

private:
    // mutable so that the const lines() can lock it.
    mutable std::mutex lock_;
    Lines lines_;
};

// One row of the test table. key through value describe the setting handed to the set; control,
// enabled and shown are what the panel is expected to build for it.
struct Entry {
    const char* key;
    const char* label;
    int kind;
    std::uint32_t flags;
    int low;
    int high;
    std::vector<std::pair<const char*, int>> choices;
    // An empty value means setText is skipped, leaving the setting's default.
    const char* value;
    // What the panel shows.
    Control control;
    bool enabled;
    // The string shownValue must return for the control; for a slider it is "slider|box".
    const char* shown;
};

// Every kind and flag, one entry each; "shown" is what the control holds (see shownValue).
const std::vector<Entry>& entries() {
    // Built once. A row's position in this table is the index the panel's Shown entries carry, so
    // reordering rows changes which control each index means.
    static const std::vector<Entry> table = {
        {"", "Picture", 6, 0x4000, 0, 0, {}, "", Control::heading, true, "Picture"},
        {"name", "Name", 1, 0x20, 0, 0, {}, "Gate", Control::text, true, "Gate"},
        {"pass", "Password", 1, 0x120, 0, 0, {}, "]4c4b", Control::password, true, "]4c4b"},
        {"serial", "Serial number", 1, 0x28, 0, 0, {}, "X-1", Control::text, false, "X-1"},
        {"count", "Count", 1, 0x10, 0, 0, {}, "12", Control::text, true, "12"},
        {"mode", "Mode", 2, 0x10, 0, 0, {{"Low", 1}, {"High", 5}}, "5", Control::choice, true, "5  ~  High"},
        {"size", "Size", 2, 0x14, 0, 0, {{"Small", 0}, {"Large", 1}}, "1", Control::choice, true, "Large"},
        {"framerate", "Frame rate", 2, 0x10, 0, 0, {{"", 5}, {"", 10}, {"", 25}}, "10", Control::choice, true, "10"},
        {"level", "Level", 3, 0x10, 0, 100, {}, "40", Control::slider, true, "40|40"},
        {"motion", "Motion", 4, 0x10, 0, 0, {}, "1", Control::checkBox, true, "1"},
        {"", "", 5, 0, 0, 0, {}, "", Control::none, true, ""},
        {"state", "", 7, 0x10, 0, 0, {}, "3", Control::none, true, ""},
        {"", "A small note.", 8, 0x80, 0, 0, {}, "", Control::note, true, "A small note."},
        {"logo", "Logo", 9, 0x1020, 0, 0, {}, "/nonexistent/logo.png", Control::fileName, true, "/nonexistent/logo.png"},
        {"script", "Script", 9, 0x20, 0, 0, {}, "run.mrd", Control::fileName, true, "run.mrd"},
        {"reset", "Reset", 10, 0x10, 0, 0, {}, "", Control::button, true, "Reset"},
        {"reboot", "Reboot", 10, 0x18, 0, 0, {}, "", Control::button, false, "Reboot"},
        {"preset", "Preset", 11, 0x410, 0, 3, {}, "", Control::buttonRow, true, "1,2,3"},
        {"channel", "Channel", 13, 0x10, 1, 16, {}, "7", Control::spin, true, "7"},
        {"", "Recording", 6, 0, 0, 0, {}, "", Control::heading, true, "Recording"},
        {"rule", "Rule", 22, 0x20, 0, 0, {}, "", Control::ruleName, true, ""},
        {"domecom", "COM port", 24, 0x24, 0, 0, {}, "COM2", Control::serialPort, true, "COM2"},
        {"deflayout", "Layout", 25, 0x20, 0, 0, {}, "", Control::layout, true, ""},
        {"expert", "Expert", 4, 0x2010, 0, 0, {}, "1", Control::none, true, ""},
        {"quick", "Quick", 3, 0x210, 0, 10, {}, "4", Control::none, true, ""},
        {"future", "Future", 99, 0x10, 0, 0, {}, "", Control::none, true, ""},
    };
    return table;
}

// Adds each row as a setting, then its choices, then its value. setText uses count() - 1, which
// relies on addSetting appending at the end.
void describe(dvrSettingSet& set) {
    for (const Entry& entry : entries()) {
        set.addSetting(entry.key, entry.label, std::string("Help for ") + entry.label, entry.kind, entry.flags,
                       entry.low, entry.high);
        for (const auto& [text, value] : entry.choices)
            set.addChoice(text, value);
        if (*entry.value)
            set.setText(set.count() - 1, entry.value);
    }
}

// Reads a control back as one string by casting main to the widget its kind makes. A slider gives
// its own value and its box's text joined by "|", a button row gives its labels joined by commas,
// and none gives "". Example: level at 40 gives "40|40".
std::string shownValue(const dvrSettingPanel::Shown& shown) {
    switch (shown.control) {
    case Control::heading:
        return static_cast<wxStaticBox*>(shown.main)->GetLabel().utf8_string();
    case Control::note:
        return static_cast<wxStaticText*>(shown.main)->GetLabel().utf8_string();
    case Control::text:
    case Control::password:
    case Control::fileName:
        return static_cast<wxTextCtrl*>(shown.main)->GetValue().utf8_string();
    case Control::choice:
    case Control::ruleName:
    case Control::serialPort:
    case Control::layout:
        return static_cast<wxChoice*>(shown.main)->GetStringSelection().utf8_string();
    case Control::slider:
        return std::to_string(static_cast<wxSlider*>(shown.main)->GetValue()) + "|" +
               shown.box->GetValue().utf8_string();
    case Control::checkBox:
        return static_cast<wxCheckBox*>(shown.main)->GetValue() ? "1" : "0";
    case Control::spin:
        return std::to_string(static_cast<wxSpinCtrl*>(shown.main)->GetValue());
    case Control::button:
        return static_cast<wxButton*>(shown.main)->GetLabel().utf8_string();
    case Control::buttonRow: {
        std::string labels;
        for (wxButton* button : shown.buttons)
            labels += (labels.empty() ? "" : ",") + button->GetLabel().utf8_string();
        return labels;
    }
    case Control::none:
        break;
    }
    return "";
}

// Delivers queued events, where deferred refreshes and window deletions wait.
void pump() { wxTheApp->ProcessPendingEvents(); }

// Builds a command event carrying the control's id, itself and an int, and processes it
// synchronously. The handler has therefore run when send returns, just as for a real click, but
// without the window system.
void send(wxWindow* control, wxEventType type, int value = 0) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}

// ChangeValue sets the text without raising a text event, and SetModified marks it as edited. The
// Enter event then makes the panel read and publish the field.
void typeAndConfirm(wxWindow* field, const std::string& text) {
    auto* textField = static_cast<wxTextCtrl*>(field);
    textField->ChangeValue(wxString::FromUTF8(text.c_str()));
    textField->SetModified(true);
    send(field, wxEVT_TEXT_ENTER);
}

class SettingPanel : public testing::Test {
protected:
    // Installs the scripted user interface, so messages land in user_.events, and fills set_ with
    // the table.
    SettingPanel() : frame_(new wxFrame(nullptr, wxID_ANY, "Settings panel test")) {
        dvrUserInterface::install(&user_);
        describe(set_);
    }
    // Destroy on a top-level frame is deferred, so pump lets the frame and its panels go before
    // the interface is uninstalled.
    ~SettingPanel() override {
        frame_->Destroy();
        pump();
        dvrUserInterface::install(nullptr);
    }

    // The panel is a child of the frame, which owns and deletes it; tests never delete panels
    // themselves.
    dvrSettingPanel* makePanel(dvrSettingSet& set, bool realtime = false) {
        auto* panel = new dvrSettingPanel(frame_, set, realtime);
        frame_->Show();
        return panel;
    }
    // A missing key records a test failure and returns a shared default Shown, so the caller gets
    // no null reference.
    const dvrSettingPanel::Shown& shownOf(dvrSettingPanel& panel, const char* key) {
        const dvrSettingPanel::Shown* shown = panel.find(key);
        EXPECT_NE(shown, nullptr) << key;
        static const dvrSettingPanel::Shown none;
        return shown ? *shown : none;
    }

    wxFrame* frame_;
    dvrScriptedUserInterface user_;
    // Declared last so it is destroyed first, after the destructor body has taken the panels down
    // with the frame.
    CameraSet set_;
};

TEST_F(SettingPanel, EveryEntryGetsItsControlStateAndValue) {
    dvrSettingPanel* panel = makePanel(set_);
    const auto& table = entries();
    std::size_t shownCount = 0;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const Entry& entry = table[index];
        const dvrSettingPanel::Shown* shown = nullptr;
        // Matches on the table index; if several entries matched, the last would win.
        for (const auto& candidate : panel->shown())
            if (candidate.index == static_cast<int>(index))
                shown = &candidate;
        SCOPED_TRACE(std::string("entry ") + entry.label);
        // A row marked none must get no control at all.
        if (entry.control == Control::none) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ++shownCount;
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->control, entry.control);
        ASSERT_NE(shown->main, nullptr);
        EXPECT_EQ(shown->main->IsThisEnabled(), entry.enabled);
        EXPECT_EQ(shownValue(*shown), entry.shown);
        // Headings and notes are the only controls exempt from the help tooltip check.
        if (entry.control != Control::heading && entry.control != Control::note) {
            EXPECT_EQ(shown->main->GetToolTipText().utf8_string(), std::string("Help for ") + entry.label);
        }
    }
    // The count must match the rows with a control, so the panel adds nothing beyond the table.
    EXPECT_EQ(panel->shown().size(), shownCount);

    // The extras: the heading's menu button, "Browse..." with and without a preview, and a
    // new-rule button that waits for the rule editor.
    const auto& picture = panel->shown().front();
    ASSERT_NE(picture.extra, nullptr);
    EXPECT_EQ(picture.extra->GetToolTipText(), "Click to open a menu.");
    EXPECT_EQ(picture.extra->GetMinSize(), wxSize(24, 24));
    EXPECT_NE(shownOf(*panel, "logo").preview, nullptr);
    EXPECT_EQ(shownOf(*panel, "script").preview, nullptr);
    EXPECT_EQ(shownOf(*panel, "script").extra->GetLabel(), "Browse...");
    EXPECT_FALSE(shownOf(*panel, "rule").extra->IsThisEnabled());
    EXPECT_EQ(shownOf(*panel, "rule").extra->GetToolTipText(), "Click here to create a new rule.");
    // The serial port choice must offer five items.
    EXPECT_EQ(shownOf(*panel, "domecom").items.size(), 5u);
}

// For each case the recorded lines are cleared, the action is run, and exactly the listed lines
// must be published. Mode selection 0 publishes the choice's value 1, not the index. " 42 " is
// trimmed to an int. Empty text goes out as a string. The password line carries the table's stored
// text, not the typed "pw".
TEST_F(SettingPanel, ControlEventsPublishTheirLines) {
    dvrSettingPanel* panel = makePanel(set_);
    struct Case {
        const char* key;
        std::function<void(const dvrSettingPanel::Shown&)> act;
        Lines published;
    } cases[] = {
        {"name", [](const auto& s) { typeAndConfirm(s.main, "Back door"); }, {"set camera Gate name string Back door"}},
        {"count", [](const auto& s) { typeAndConfirm(s.main, " 42 "); }, {"set camera Gate count int 42"}},
        {"count", [](const auto& s) { typeAndConfirm(s.main, ""); }, {"set camera Gate count string "}},
        {"pass", [](const auto& s) { typeAndConfirm(s.main, "pw"); }, {"set camera Gate pass string ]4c4b"}},
        {"mode",
         [](const auto& s) {
             static_cast<wxChoice*>(s.main)->SetSelection(0);
             send(s.main, wxEVT_CHOICE, 0);
         },
         {"set camera Gate mode int 1"}},
        {"domecom",
         [](const auto& s) {
             static_cast<wxChoice*>(s.main)->SetSelection(3);
             send(s.main, wxEVT_CHOICE, 3);
         },
         {"set camera Gate domecom string COM3"}},
        {"level",
         [](const auto& s) {
             static_cast<wxSlider*>(s.main)->SetValue(60);
             send(s.main, wxEVT_SLIDER, 60);
         },
         {"set camera Gate level int 60"}},
        {"motion",
         [](const auto& s) {
             static_cast<wxCheckBox*>(s.main)->SetValue(false);
             send(s.main, wxEVT_CHECKBOX, 0);
         },
         {"set camera Gate motion int 0"}},
        {"channel",
         [](const auto& s) {
             static_cast<wxSpinCtrl*>(s.main)->SetValue(9);
             wxSpinEvent event(wxEVT_SPINCTRL, s.main->GetId());
             event.SetEventObject(s.main);
             event.SetPosition(9);
             s.main->GetEventHandler()->ProcessEvent(event);
         },
         {"set camera Gate channel int 9"}},
        {"reset", [](const auto& s) { send(s.main, wxEVT_BUTTON); }, {"set camera Gate reset int 1"}},
        {"preset", [](const auto& s) { send(s.buttons[1], wxEVT_BUTTON); }, {"set camera Gate preset int 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        set_.clearLines();
        c.act(shownOf(*panel, c.key));
        EXPECT_EQ(set_.lines(), c.published);
    }
    // None of these edits may raise a message to the user.
    EXPECT_TRUE(user_.events.empty());
    // After the pending refresh, the slider's box follows to 60, and count shows the empty text it
    // published.
    pump();
    EXPECT_EQ(shownValue(shownOf(*panel, "level")), "60|60");
    EXPECT_EQ(shownValue(shownOf(*panel, "count")), "");
}

TEST_F(SettingPanel, TextThatIsNoNumberIsRefusedAndTheValueRestored) {
    dvrSettingPanel* panel = makePanel(set_);
    // Trailing letters, plain letters and exponent notation must all be refused.
    for (const char* typed : {"12x", "abc", "1e3"}) {
        SCOPED_TRACE(typed);
        set_.clearLines();
        user_.events.clear();
        typeAndConfirm(shownOf(*panel, "count").main, typed);
        EXPECT_TRUE(set_.lines().empty());
        // The field is restored to the set's value at once, with one message quoting the typed
        // text, and nothing is published.
        EXPECT_EQ(shownValue(shownOf(*panel, "count")), "12");
        ASSERT_EQ(user_.events.size(), 1u);
        EXPECT_NE(user_.events[0].find(std::string("\"") + typed + "\" is not a number."), std::string::npos)
            << user_.events[0];
    }
    EXPECT_EQ(set_.getInt("count"), 12);
}

// Index 2 is 25 frames per second. CameraSet publishes it and then sets 10, so the panel reports
// the refusal and shows the kept 10, both right away and after the refresh.
TEST_F(SettingPanel, ARefusedFrameRateSaysSoAndShowsTheKeptValue) {
    dvrSettingPanel* panel = makePanel(set_);
    const auto& rate = shownOf(*panel, "framerate");
    static_cast<wxChoice*>(rate.main)->SetSelection(2);
    send(rate.main, wxEVT_CHOICE, 2);
    EXPECT_EQ(set_.lines(), Lines{"set camera Gate framerate int 25"});
    EXPECT_EQ(user_.events, Lines{refusedMessage});
    EXPECT_EQ(shownValue(rate), "10");
    pump();
    EXPECT_EQ(shownValue(rate), "10");

    // A rate the camera can do: no message.
    user_.events.clear();
    // Index 0 is 5, within the camera's limit: it is kept and no message appears.
    static_cast<wxChoice*>(rate.main)->SetSelection(0);
    send(rate.main, wxEVT_CHOICE, 0);
    EXPECT_TRUE(user_.events.empty());
    EXPECT_EQ(set_.getInt("framerate"), 5);
}

TEST_F(SettingPanel, AWorkerThreadsChangesReachTheControlsWithOneRefreshWaiting) {
    dvrSettingPanel* panel = makePanel(set_);
    // 101 level changes and a name change from another thread.
    std::thread worker([this] {
        for (int value = 0; value <= 100; ++value)
            set_.setInt("level", value);
        set_.setText("name", "From the capture thread");
    });
    worker.join();
    // The changes leave a single refresh queued, not one per change; the pump delivers the final
    // values.
    EXPECT_TRUE(panel->isRefreshPending());
    pump();
    EXPECT_FALSE(panel->isRefreshPending());
    EXPECT_EQ(shownValue(shownOf(*panel, "level")), "100|100");
    EXPECT_EQ(shownValue(shownOf(*panel, "name")), "From the capture thread");

    // Changes while the GUI thread takes the panel down: nothing is delivered to it afterwards.
    std::atomic<bool> stop{false};
    // Keeps changing the level while the GUI thread destroys the panel.
    std::thread changer([this, &stop] {
        for (int value = 0; !stop; value = (value + 1) % 100)
            set_.setInt("level", value);
    });
    // Waits until a refresh is queued, so the panel is destroyed with one still pending.
    ASSERT_TRUE(eventually([&] { return panel->isRefreshPending(); }));
    panel->Destroy();
    pump();
    stop = true;
    changer.join();
    pump();
    // Once destroyed and pumped, the panel must no longer be registered as an observer of the set.
    EXPECT_EQ(set_.observerCount(), 0u);
}

TEST_F(SettingPanel, TypedTextIsNotOverwrittenByAnotherSettingsRefresh) {
    dvrSettingPanel* panel = makePanel(set_);
    auto* field = static_cast<wxTextCtrl*>(shownOf(*panel, "name").main);
    field->ChangeValue("Half typ");
    field->SetModified(true);
    // A change to a different setting triggers a refresh, which must leave the edited field's text
    // alone.
    set_.setInt("level", 3);
    pump();
    EXPECT_EQ(field->GetValue(), "Half typ");
}

TEST_F(SettingPanel, AnAdministratorsSetStaysDisabledAfterARefresh) {
    dvrUserList users;
    dvrUserList::UserPointer admin = users.addUser("admin");
    admin->makeAdmin();
    // The panel shows the administrator's own settings.
    dvrSettingPanel* panel = makePanel(admin->settings());
    admin->settings().setText("name", "Changed elsewhere");
    pump();
    EXPECT_EQ(shownValue(shownOf(*panel, "name")), "Changed elsewhere");
    // Even after the refresh, these controls of the administrator's set must stay disabled.
    for (const char* key : {"name", "pass", "c_live", "c_users", "deflayout"})
        EXPECT_FALSE(shownOf(*panel, key).main->IsThisEnabled()) << key;
}

TEST_F(SettingPanel, ModesChooseTheSettingsShown) {
    // Global settings with their defaults decide the mode each new panel is built in.
    dvrSettingSet* global = dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    // By default the "expert" row gets no control.
    EXPECT_EQ(makePanel(set_)->find("expert"), nullptr);
    // With advanced set to 1, a panel built afterwards shows "expert" but not "quick".
    global->setInt("advanced", 1);
    dvrSettingPanel* advanced = makePanel(set_);
    EXPECT_TRUE(advanced->isAdvanced());
    EXPECT_EQ(shownValue(shownOf(*advanced, "expert")), "1");
    EXPECT_EQ(advanced->find("quick"), nullptr);

    // A realtime panel shows only the "quick" row, as a slider with its box.
    dvrSettingPanel* realtime = makePanel(set_, true);
    ASSERT_EQ(realtime->shown().size(), 1u);
    EXPECT_EQ(shownValue(shownOf(*realtime, "quick")), "4|4");
    dvrGlobalSettings::destroy();
}

TEST_F(SettingPanel, TheMenuShowsValuesAndPublishesEdits) {
    std::vector<std::string> asked;
    // Called for each setting that needs typed input. It records key and current value, and
    // answers "77" for count and "Yard" for everything else.
    dvrSettingMenu menu(set_, frame_, [&](const dvrSetting& setting, const std::string& current, wxWindow*) {
        asked.push_back(setting.key + "=" + current);
        return std::optional<std::string>(setting.key == "count" ? "77" : "Yard");
    });
    auto labelOf = [&](const char* key) {
        // The key is mapped to a menu id and then to an item; a missing item gives "(no item)".
        wxMenuItem* item = menu.FindItem(menu.itemId(set_.find(key)));
        return item ? item->GetItemLabelText().utf8_string() : std::string("(no item)");
    };
    // Text settings and choices show their current value in parentheses after two spaces, while a
    // check box is a checked item without a value.
    EXPECT_EQ(labelOf("name"), "Name  (Gate)");
    EXPECT_EQ(labelOf("size"), "Size  (Large)");
    EXPECT_EQ(labelOf("level"), "Level  (40)");
    EXPECT_EQ(labelOf("motion"), "Motion");
    EXPECT_TRUE(menu.FindItem(menu.itemId(set_.find("motion")))->IsChecked());
    // The "state" setting gets no item and reports wxID_NONE.
    EXPECT_EQ(menu.itemId(set_.find("state")), wxID_NONE);
    EXPECT_EQ(menu.GetMenuItemCount(), 2u);

    // Fires the menu commands for name, count and motion in turn.
    for (const char* key : {"name", "count", "motion"}) {
        wxCommandEvent event(wxEVT_MENU, menu.itemId(set_.find(key)));
        menu.ProcessEvent(event);
    }
    // Only the text settings ask for input; motion toggles from 1 to 0 without asking. Each answer
    // is published with its type, so count goes out as an int.
    EXPECT_EQ(asked, (Lines{"name=Gate", "count=12"}));
    EXPECT_EQ(set_.lines(), (Lines{"set camera Gate name string Yard", "set camera Gate count int 77",
                                   "set camera Gate motion int 0"}));
}

} // namespace
