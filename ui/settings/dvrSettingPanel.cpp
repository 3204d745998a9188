/*
 * A scrolled panel with one control per shown setting, kept in step with the set in both
 * directions. build walks the set and asks dvrSettingView which control each setting gets. It
 * opens a boxed group at each heading and records every control in shown_ as a Shown entry tied to
 * the setting's position in the set. It then fills the controls and binds their events. Change
 * notifications from the set are merged into one deferred refresh. User actions write back through
 * the set's change methods while busy_ is held, so values pushed by a refresh are not written back
 * and handlers do not nest. Bound lambdas capture positions in shown_, so shown_ keeps its order
 * after build.
 */
#include "ui/settings/dvrSettingPanel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/application/dvrDirectoryTable.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "core/users/dvrPasswordScrambler.h"
#include "ui/settings/dvrSettingChoiceSource.h"
#include "ui/settings/dvrSettingGroupCopy.h"
#include "ui/settings/dvrSettingNumber.h"

namespace {

using Control = dvrSettingView::Control;

constexpr const char* programName = "Mirdal DVR";
constexpr int smallButtonSize = 24;
constexpr int noteFontPoints = 7;
const wxColour readOnlyBackground(192, 192, 192);

wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// A function-local static, so one editor is shared by every panel and replaced with
// setNewRuleEditor. While it is empty, the New... buttons stay disabled.
dvrSettingPanel::NewRuleEditor& newRuleEditor() {
    static dvrSettingPanel::NewRuleEditor editor;
    return editor;
}

// wxLogNull silences the library's error popups while loading. An empty or unreadable path gives a
// blank bitmap of the small button size.
wxBitmap previewBitmap(const std::string& path) {
    wxImage image;
    {
        wxLogNull quiet;
        if (!path.empty())
            image.LoadFile(text(path));
    }
    if (!image.IsOk())
        return wxBitmap(smallButtonSize, smallButtonSize);
    image.Rescale(smallButtonSize, smallButtonSize, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

// A frame showing one picture at its full size.
void showImage(wxWindow* parent, const std::string& path) {
    // The frame belongs to the given parent. Its client area is at most 1024 by 768, and larger
    // pictures scroll.
    wxImage image;
    {
        wxLogNull quiet;
        image.LoadFile(text(path));
    }
    if (!image.IsOk()) {
        logWarning("[UI] The image %s cannot be shown.\n", path.c_str());
        return;
    }
    auto* frame = new wxFrame(parent, wxID_ANY, tr("Image viewer"));
    auto* scrolled = new wxScrolledWindow(frame);
    auto* picture = new wxStaticBitmap(scrolled, wxID_ANY, wxBitmap(image));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(picture);
    scrolled->SetSizer(sizer);
    scrolled->SetScrollRate(10, 10);
    frame->SetClientSize(std::min(image.GetWidth(), 1024), std::min(image.GetHeight(), 768));
    frame->Show();
}

} // namespace

// Sets a flag for the lifetime of the object and then puts back the earlier value, not false. An
// inner Busy therefore leaves an outer one's flag set.
class dvrSettingPanel::Busy {
public:
    explicit Busy(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Busy() { flag_ = was_; }

private:
    bool& flag_;
    bool was_;
};

void dvrSettingPanel::setNewRuleEditor(NewRuleEditor editor) { newRuleEditor() = std::move(editor); }

dvrSettingPanel::dvrSettingPanel(wxWindow* parent, dvrSettingSet& set, bool realtime, wxWindowID id,
                                 const wxPoint& position, const wxSize& size)
    : wxScrolledWindow(parent, id, position, size, wxVSCROLL | wxTAB_TRAVERSAL), set_(&set) {
    mode_.realtime = realtime;
    dvrSettingSet* global = dvrGlobalSettings::instance();
    // Advanced mode is read once, from the global "advanced" value being 1. Later changes of that
    // value do not rebuild the panel.
    mode_.advanced = global && global->getInt("advanced") == 1;
    build();
    // Observing starts only after build, so no refresh can be queued before the controls and
    // shown_ exist.
    set.addObserver(this, dvrEvent::settingChanged | dvrEvent::destroyed);
}

dvrSettingPanel::~dvrSettingPanel() {
    // Nothing announces a change to this panel any more, so no refresh is queued after this;
    // those already queued go with the window.
    stopObserving();
}

void dvrSettingPanel::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    dvrObserver::onNotify(notifier, events);
    if (events & dvrEvent::destroyed) {
        setGone_ = true;
        // Disabling is deferred to the event loop with CallAfter, and a destroyed set schedules no
        // further refresh.
        CallAfter([this] { Disable(); });
        return;
    }
    if (events & dvrEvent::settingChanged)
        scheduleRefresh();
}

void dvrSettingPanel::scheduleRefresh() {
    // exchange lets only the first notification queue a refresh. Later ones are merged into it
    // until it runs, and the flag is cleared before refresh so changes made during it queue
    // another.
    if (refreshPending_.exchange(true))
        return;
    CallAfter([this] {
        refreshPending_ = false;
        refresh();
    });
}

// Finds the first shown entry whose setting key equals key, ignoring case. It gives nothing when
// the set is gone.
const dvrSettingPanel::Shown* dvrSettingPanel::find(std::string_view key) const {
    dvrSettingSet* settings = set();
    if (!settings)
        return nullptr;
    for (const Shown& shown : shown_)
        if (dvrText::equalsIgnoringCase(settings->entry(shown.index).key, key))
            return &shown;
    return nullptr;
}

void dvrSettingPanel::build() {
    Busy busy(busy_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* container = this;
    // Settings before the first heading go into a two-column grid, label and control row, at the
    // top. After a heading, grid and container switch to that group's.
    auto* ungrouped = new wxFlexGridSizer(2, 4, 8);
    ungrouped->AddGrowableCol(1, 1);
    sizer->Add(ungrouped, 0, wxEXPAND | wxALL, 4);
    wxSizer* grid = ungrouped;
    for (int index = 0; index < set_->count(); ++index) {
        dvrSetting setting = set_->entry(index);
        Control control = dvrSettingView::controlFor(setting, mode_);
        if (control == Control::none)
            continue;
        if (control == Control::heading) {
            wxStaticBoxSizer* group = startGroup(index, setting, grid);
            sizer->Add(group, 0, wxEXPAND | wxALL, 4);
            // The following controls become children of the group's static box.
            container = group->GetStaticBox();
            continue;
        }
        addShown(container, grid, index, setting, control);
    }
    SetSizer(sizer);
    SetScrollRate(0, 10);
    FitInside();
    // Controls get their values and events only after all of them exist, so positions in shown_
    // are final when the lambdas capture them.
    bool locked = set_->isLocked();
    for (std::size_t position = 0; position < shown_.size(); ++position) {
        refreshShown(shown_[position], set_->entry(shown_[position].index), locked);
        bindEvents(position);
    }
}

// grid is replaced with the new group's own two-column grid, so the settings that follow land
// inside this box.
wxStaticBoxSizer* dvrSettingPanel::startGroup(int index, const dvrSetting& setting, wxSizer*& grid) {
    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, text(setting.label));
    wxStaticBox* box = group->GetStaticBox();
    Shown shown;
    shown.index = index;
    shown.control = Control::heading;
    shown.main = box;
    if (setting.flags & dvrSettingFlag::headingMenu) {
        // Only headings with the heading-menu flag get the "..." button, which opens
        // onHeadingMenu.
        shown.extra = new wxButton(box, wxID_ANY, "...", wxDefaultPosition, wxSize(smallButtonSize, smallButtonSize),
                                   wxBU_EXACTFIT);
        shown.extra->SetMinSize(wxSize(smallButtonSize, smallButtonSize));
        shown.extra->SetToolTip(tr("Click to open a menu."));
        group->Add(shown.extra, 0, wxALIGN_RIGHT | wxBOTTOM, 2);
    }
    auto* flex = new wxFlexGridSizer(2, 4, 8);
    flex->AddGrowableCol(1, 1);
    group->Add(flex, 0, wxEXPAND | wxALL, 2);
    grid = flex;
    shown_.push_back(std::move(shown));
    return group;
}

void dvrSettingPanel::addShown(wxWindow* container, wxSizer* grid, int index, const dvrSetting& setting,
                               Control control) {
    Shown shown;
    shown.index = index;
    shown.control = control;
    wxString label = text(setting.label);
    // A note is a small-font text in the first column, with an empty spacer in the second so later
    // rows stay aligned.
    if (control == Control::note) {
        auto* note = new wxStaticText(container, wxID_ANY, label);
        note->SetFont(wxFont(noteFontPoints, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                             "DejaVu Sans"));
        grid->Add(note, 0, wxALIGN_CENTER_VERTICAL);
        grid->AddSpacer(0);
        shown.main = note;
        shown_.push_back(std::move(shown));
        return;
    }
    // Check boxes and buttons show the label on the control itself, so their label cell is left
    // empty.
    bool labelled = control == Control::checkBox || control == Control::button;
    grid->Add(new wxStaticText(container, wxID_ANY, labelled ? wxString() : label), 0, wxALIGN_CENTER_VERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    switch (control) {
    case Control::text:
    case Control::password:
    case Control::fileName: {
        long style = wxTE_PROCESS_ENTER | (control == Control::password ? wxTE_PASSWORD : 0);
        auto* field = new wxTextCtrl(container, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, -1), style);
        // A read-only field cannot be edited and gets the grey background. onTextConfirmed also
        // ignores such settings.
        if (setting.flags & dvrSettingFlag::readOnly) {
            field->SetEditable(false);
            field->SetBackgroundColour(readOnlyBackground);
        }
        shown.main = field;
        row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
        if (control == Control::fileName) {
            shown.extra = new wxButton(container, wxID_ANY, tr("Browse..."));
            row->Add(shown.extra, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
            if (setting.flags & dvrSettingFlag::imageFile) {
                shown.preview = new wxButton(container, wxID_ANY, wxString(), wxDefaultPosition,
                                             wxSize(smallButtonSize, smallButtonSize), wxBU_EXACTFIT | wxBU_NOTEXT);
                shown.preview->SetBitmap(previewBitmap(setting.textValue));
                row->Add(shown.preview, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
            }
        }
        break;
    }
    case Control::choice:
    case Control::ruleName:
    case Control::serialPort:
    case Control::layout: {
        auto* list = new wxChoice(container, wxID_ANY);
        shown.main = list;
        fillList(shown, setting);
        row->Add(list, 1, wxALIGN_CENTER_VERTICAL);
        if (control == Control::ruleName) {
            shown.extra = new wxButton(container, wxID_ANY, tr("New..."));
            shown.extra->SetToolTip(tr("Click here to create a new rule."));
            row->Add(shown.extra, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
        }
        break;
    }
    case Control::slider: {
        // The bounds are put in order and the value clamped as the menu's slider dialog does. A
        // read-only box beside the slider shows its value as text.
        int low = std::min(setting.low, setting.high);
        int high = std::max(setting.low, setting.high);
        auto* slider = new wxSlider(container, wxID_ANY, std::clamp(setting.intValue, low, high), low, high,
                                    wxDefaultPosition, wxSize(150, -1));
        shown.box = new wxTextCtrl(container, wxID_ANY, wxString(), wxDefaultPosition, wxSize(50, -1),
                                   wxTE_READONLY | wxTE_CENTRE);
        shown.box->SetBackgroundColour(readOnlyBackground);
        shown.main = slider;
        row->Add(slider, 1, wxALIGN_CENTER_VERTICAL);
        row->Add(shown.box, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 4);
        break;
    }
    case Control::checkBox:
        shown.main = new wxCheckBox(container, wxID_ANY, label);
        row->Add(shown.main, 0, wxALIGN_CENTER_VERTICAL);
        break;
    case Control::button:
        shown.main = new wxButton(container, wxID_ANY, label);
        row->Add(shown.main, 0, wxALIGN_CENTER_VERTICAL);
        break;
    case Control::buttonRow:
        for (int number : dvrSettingView::rowNumbers(setting)) {
            auto* button = new wxButton(container, wxID_ANY, std::to_string(number), wxDefaultPosition, wxDefaultSize,
                                        wxBU_EXACTFIT);
            shown.buttons.push_back(button);
            row->Add(button, 0, wxRIGHT, 2);
        }
        // The first button of the row stands for the row; with no numbers, main stays null.
        shown.main = shown.buttons.empty() ? nullptr : shown.buttons.front();
        break;
    case Control::spin: {
        // The spin range also uses the ordered bounds. Its start value is intValue as it stands.
        auto* spin = new wxSpinCtrl(container, wxID_ANY, wxString(), wxDefaultPosition, wxSize(100, -1),
                                    wxSP_ARROW_KEYS, std::min(setting.low, setting.high),
                                    std::max(setting.low, setting.high), setting.intValue);
        shown.main = spin;
        row->Add(spin, 0, wxALIGN_CENTER_VERTICAL);
        break;
    }
    default:
        break;
    }
    grid->Add(row, 1, wxEXPAND);
    // Help text becomes the tooltip of the main control, of the value box and of every button in a
    // row.
    if (!setting.help.empty()) {
        wxString help = text(setting.help);
        for (wxWindow* window : {shown.main, static_cast<wxWindow*>(shown.box)})
            if (window)
                window->SetToolTip(help);
        for (wxButton* button : shown.buttons)
            button->SetToolTip(help);
    }
    shown_.push_back(std::move(shown));
}

// Rebuilds shown.items and the list entries from them. The two stay index for index, which
// selection and onChoice rely on.
void dvrSettingPanel::fillList(Shown& shown, const dvrSetting& setting) {
    switch (shown.control) {
    case Control::choice:
        shown.items = dvrSettingView::choiceItems(setting);
        break;
    case Control::ruleName:
    case Control::serialPort:
    case Control::layout: {
        // The empty first item: no rule, no port, no layout.
        std::vector<std::string> texts{std::string()};
        // The rule, port or layout names are taken fresh at each fill, so a list shows what exists
        // at that moment.
        std::vector<std::string> found = shown.control == Control::ruleName   ? dvrSettingChoiceSource::ruleNames()
                                         : shown.control == Control::serialPort ? dvrSettingChoiceSource::serialPorts()
                                         : dvrSettingChoiceSource::layouts(dvrDirectoryTable::directory(
                                               dvrDirectoryTable::layouts));
        texts.insert(texts.end(), found.begin(), found.end());
        shown.items = dvrSettingView::textItems(texts);
        break;
    }
    default:
        return;
    }
    // main is a wxChoice for each of the four list controls that reach this point.
    auto* list = static_cast<wxChoice*>(shown.main);
    list->Clear();
    for (const dvrSettingView::Item& item : shown.items)
        list->Append(text(item.label));
}

void dvrSettingPanel::refresh() {
    // Busy makes the events raised by setting control values return without writing back to the
    // set.
    Busy busy(busy_);
    dvrSettingSet* settings = set();
    if (!settings)
        return;
    bool locked = settings->isLocked();
    for (const Shown& shown : shown_)
        refreshShown(shown, settings->entry(shown.index), locked);
}

void dvrSettingPanel::refreshShown(const Shown& shown, const dvrSetting& setting, bool locked) {
    bool enabled = dvrSettingView::isEnabled(setting, locked);
    switch (shown.control) {
    case Control::heading:
    case Control::note:
        return;
    case Control::text:
    case Control::fileName: {
        auto* field = static_cast<wxTextCtrl*>(shown.main);
        // Text typed and not yet confirmed stays; confirming it decides.
        wxString value = text(setting.textValue);
        // Only a field the user has not modified, and whose text differs, is overwritten, so text
        // being typed stays.
        if (!field->IsModified() && field->GetValue() != value)
            field->ChangeValue(value);
        if (shown.preview)
            shown.preview->SetBitmap(previewBitmap(setting.textValue));
        break;
    }
    case Control::password: {
        // Filled once: the stored form is not the password, and a refill would undo typing.
        auto* field = static_cast<wxTextCtrl*>(shown.main);
        // A field is filled only while it is empty and unmodified. After a password is confirmed,
        // onTextConfirmed shows the stored form itself.
        if (field->GetValue().empty() && !field->IsModified())
            field->ChangeValue(text(setting.textValue));
        break;
    }
    case Control::choice:
    case Control::ruleName:
    case Control::serialPort:
    case Control::layout:
        // The list selection comes from dvrSettingView::selection over the items this list was
        // filled with.
        static_cast<wxChoice*>(shown.main)->SetSelection(dvrSettingView::selection(shown.items, setting));
        break;
    case Control::slider: {
        auto* slider = static_cast<wxSlider*>(shown.main);
        // The value is clamped to the slider's own range, while the box shows the unclamped
        // setting value.
        slider->SetValue(std::clamp(setting.intValue, slider->GetMin(), slider->GetMax()));
        shown.box->ChangeValue(dvrSettingView::sliderText(setting.intValue));
        break;
    }
    case Control::checkBox:
        static_cast<wxCheckBox*>(shown.main)->SetValue(setting.intValue != 0);
        break;
    case Control::spin:
        static_cast<wxSpinCtrl*>(shown.main)->SetValue(setting.intValue);
        break;
    default:
        break;
    }
    // Every part of the row follows isEnabled for this setting and the set's lock state.
    for (wxWindow* window : {shown.main, static_cast<wxWindow*>(shown.box), static_cast<wxWindow*>(shown.extra),
                             static_cast<wxWindow*>(shown.preview)})
        if (window)
            window->Enable(enabled);
    for (wxButton* button : shown.buttons)
        button->Enable(enabled);
    // This comes after enabling, so a panel without a new-rule editor keeps New... disabled even
    // when the setting is enabled.
    if (shown.control == Control::ruleName && shown.extra && !newRuleEditor())
        shown.extra->Disable();
}

void dvrSettingPanel::bindEvents(std::size_t position) {
    Shown& shown = shown_[position];
    // Wraps a handler for simple controls. The event is skipped so default handling goes on, and
    // it is ignored while busy or once the set is gone. Otherwise the handler runs under Busy with
    // the panel, position, Shown entry and set.
    auto guarded = [this, position](auto handler) {
        return [this, position, handler](auto& event) {
            event.Skip();
            if (busy_ || !set())
                return;
            Busy busy(busy_);
            handler(*this, position, shown_[position], *set());
        };
    };
    switch (shown.control) {
    case Control::heading:
        if (shown.extra)
            shown.extra->Bind(wxEVT_BUTTON, [this, position](wxCommandEvent&) { onHeadingMenu(position); });
        break;
    case Control::text:
    case Control::password:
    case Control::fileName: {
        shown.main->Bind(wxEVT_TEXT_ENTER, [this, position](wxCommandEvent&) { onTextConfirmed(position); });
        // Leaving a field with typed text confirms it too, once the focus has moved.
        shown.main->Bind(wxEVT_KILL_FOCUS, [this, position](wxFocusEvent& event) {
            event.Skip();
            // Text is confirmed only when it was modified. CallAfter runs the confirmation after
            // the focus change completes.
            if (static_cast<wxTextCtrl*>(shown_[position].main)->IsModified())
                CallAfter([this, position] { onTextConfirmed(position); });
        });
        if (shown.extra)
            shown.extra->Bind(wxEVT_BUTTON, [this, position](wxCommandEvent&) { onBrowse(position); });
        if (shown.preview)
            shown.preview->Bind(wxEVT_BUTTON, [this, position](wxCommandEvent&) { onPreview(position); });
        break;
    }
    case Control::choice:
    case Control::ruleName:
    case Control::serialPort:
    case Control::layout:
        shown.main->Bind(wxEVT_CHOICE, [this, position](wxCommandEvent&) { onChoice(position); });
        if (shown.extra)
            shown.extra->Bind(wxEVT_BUTTON, [this, position](wxCommandEvent&) { onNewRule(position); });
        break;
    case Control::slider:
        // Each slider event updates the value box and writes the clamped value.
        shown.main->Bind(wxEVT_SLIDER, guarded([](dvrSettingPanel&, std::size_t, Shown& s, dvrSettingSet& set) {
            auto* slider = static_cast<wxSlider*>(s.main);
            int value = std::clamp(slider->GetValue(), slider->GetMin(), slider->GetMax());
            s.box->ChangeValue(dvrSettingView::sliderText(value));
            set.changeInt(set.entry(s.index).key, value);
        }));
        break;
    case Control::checkBox:
        shown.main->Bind(wxEVT_CHECKBOX, guarded([](dvrSettingPanel&, std::size_t, Shown& s, dvrSettingSet& set) {
            set.changeInt(set.entry(s.index).key, static_cast<wxCheckBox*>(s.main)->GetValue() ? 1 : 0);
        }));
        break;
    case Control::spin:
        shown.main->Bind(wxEVT_SPINCTRL, guarded([](dvrSettingPanel&, std::size_t, Shown& s, dvrSettingSet& set) {
            set.changeInt(set.entry(s.index).key, static_cast<wxSpinCtrl*>(s.main)->GetValue());
        }));
        break;
    case Control::button:
        shown.main->Bind(wxEVT_BUTTON, guarded([](dvrSettingPanel&, std::size_t, Shown& s, dvrSettingSet& set) {
            // A button writes 1 each time it is pressed. Pressing it again writes 1 again and does
            // not toggle.
            set.changeInt(set.entry(s.index).key, 1);
        }));
        break;
    case Control::buttonRow: {
        // The numbers are worked out again from the current setting. Each button captures its own
        // number and writes it when pressed.
        std::vector<int> numbers = dvrSettingView::rowNumbers(set_->entry(shown.index));
        for (std::size_t n = 0; n < shown.buttons.size(); ++n) {
            int number = numbers[n];
            shown.buttons[n]->Bind(wxEVT_BUTTON,
                                   guarded([number](dvrSettingPanel&, std::size_t, Shown& s, dvrSettingSet& set) {
                                       set.changeInt(set.entry(s.index).key, number);
                                   }));
        }
        break;
    }
    default:
        break;
    }
}

// Writes the confirmed text into the set according to the control and the setting's flags.
void dvrSettingPanel::onTextConfirmed(std::size_t position) {
    dvrSettingSet* settings = set();
    if (busy_ || !settings)
        return;
    Busy busy(busy_);
    Shown& shown = shown_[position];
    auto* field = static_cast<wxTextCtrl*>(shown.main);
    dvrSetting setting = settings->entry(shown.index);
    std::string typed = field->GetValue().utf8_string();
    // The modified mark is cleared first, so a later focus loss does not confirm the same text
    // again; read-only settings stop just after this.
    field->SetModified(false);
    if (setting.flags & dvrSettingFlag::readOnly)
        return;
    if (shown.control == Control::password) {
        // The stored form shown in the field compares equal, so it is not scrambled a second time.
        if (typed == setting.textValue)
            return;
        // The field shows the scrambled form that was stored. When scrambling gives nothing, the
        // old value is put back.
        std::optional<std::string> stored = dvrPasswordScrambler::scramble(typed);
        if (!stored) {
            field->ChangeValue(text(setting.textValue));
            tell(dvrTranslation::translate("The password is too long; the old password stays."));
            return;
        }
        settings->changeText(setting.key, *stored);
        field->ChangeValue(text(*stored));
        return;
    }
    // Integer-saved text fields accept only a whole number. Empty text skips the check and is
    // stored as text.
    if ((setting.flags & dvrSettingFlag::savedAsInt) && shown.control == Control::text && !typed.empty()) {
        std::optional<int> number = dvrSettingNumber::parse(typed);
        if (!number) {
            field->ChangeValue(text(setting.textValue));
            // The message names the typed text, the setting's label and the value kept.
            tell(dvrTranslatedMessage::compose("\"%s\" is not a number. %s keeps the value %s.", "%s",
                                               {typed, setting.label, setting.textValue}));
            return;
        }
        settings->changeInt(setting.key, *number);
        return;
    }
    // Every other text, file name or non-integer value is stored as typed.
    settings->changeText(setting.key, typed);
}

void dvrSettingPanel::onChoice(std::size_t position) {
    dvrSettingSet* settings = set();
    if (busy_ || !settings)
        return;
    Busy busy(busy_);
    Shown& shown = shown_[position];
    int chosen = static_cast<wxChoice*>(shown.main)->GetSelection();
    // No selection (-1) or an index past the items does nothing.
    if (chosen < 0 || chosen >= static_cast<int>(shown.items.size()))
        return;
    const dvrSettingView::Item& item = shown.items[chosen];
    dvrSetting setting = settings->entry(shown.index);
    if (setting.flags & dvrSettingFlag::savedAsText) {
        settings->changeText(setting.key, item.text);
        return;
    }
    settings->changeInt(setting.key, item.value);
    // The owner may refuse or adjust the value, so the stored value is read back and compared with
    // the one asked for.
    if (settings->getInt(setting.key) != item.value) {
        tell(dvrTranslation::translate(
            "The setting could not be applied. This can be due to hardware or software limits."));
        // The list shows what the owner kept, also when it kept the old value without a change.
        if (dvrSettingSet* still = set())
            refreshShown(shown, still->entry(shown.index), still->isLocked());
    }
}

void dvrSettingPanel::onBrowse(std::size_t position) {
    dvrSettingSet* settings = set();
    if (busy_ || !settings)
        return;
    Shown& shown = shown_[position];
    dvrSetting setting = settings->entry(shown.index);
    wxString filter = (setting.flags & dvrSettingFlag::imageFile) ? wxString("Image files|*.jpg;*.jpeg;*.bmp;*.png")
                                                                   : wxString("*.*|*.*");
    // busy_ is not held during the modal dialog. The set is checked again afterwards because it
    // may have gone meanwhile.
    wxFileDialog dialog(this, tr("Select file"), wxString(), wxString(), filter, wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    settings = set();
    if (!settings)
        return;
    Busy busy(busy_);
    std::string path = dialog.GetPath().utf8_string();
    settings->changeText(setting.key, path);
    // The field and preview are updated directly, because Busy makes the set's change event skip
    // them.
    static_cast<wxTextCtrl*>(shown.main)->ChangeValue(text(path));
    if (shown.preview)
        shown.preview->SetBitmap(previewBitmap(path));
}

void dvrSettingPanel::onPreview(std::size_t position) {
    if (dvrSettingSet* settings = set())
        showImage(this, settings->entry(shown_[position].index).textValue);
}

void dvrSettingPanel::onNewRule(std::size_t position) {
    // The editor is copied so that replacing it while its dialog is open does not affect this
    // call.
    NewRuleEditor editor = newRuleEditor();
    if (busy_ || !set() || !editor)
        return;
    std::optional<std::string> name = editor(this);
    dvrSettingSet* settings = set();
    if (!name || !settings)
        return;
    Busy busy(busy_);
    Shown& shown = shown_[position];
    dvrSetting setting = settings->entry(shown.index);
    // The list is refilled before the change so the new rule is among the items and refreshShown
    // can select it.
    fillList(shown, setting);
    settings->changeText(setting.key, *name);
    refreshShown(shown, settings->entry(shown.index), settings->isLocked());
}

void dvrSettingPanel::onHeadingMenu(std::size_t position) {
    wxMenu menu;
    // The id only needs to be unique within this short-lived popup menu.
    const int applyId = wxID_HIGHEST + 1;
    menu.Append(applyId, tr("&Apply to all"));
    int heading = shown_[position].index;
    // The heading's position in the set is captured, not its position in shown_, because the group
    // copy works on set positions.
    menu.Bind(wxEVT_MENU, [this, heading](wxCommandEvent&) { applyToAll(heading); }, applyId);
    PopupMenu(&menu);
}

void dvrSettingPanel::applyToAll(int heading) {
    dvrSettingSet* settings = set();
    if (!settings)
        return;
    dvrUserInterface* userInterface = dvrUserInterface::instance();
    // The copies announce changes of other sets only; this panel needs no refresh meanwhile.
    setActive(false);
    if (userInterface)
        userInterface->beginProgress(dvrTranslation::translate("Please wait"),
                                     dvrTranslation::translate("Applying settings..."));
    // Targets are gathered at this moment. Progress is a percentage: step 1 of 4 shows 25. The
    // check on steps avoids dividing by zero for an empty group.
    dvrSettingGroupCopy::apply(*settings, heading, dvrSettingGroupCopy::sameScopeSets(*settings),
                               [userInterface](int step, int steps, const std::string& label) {
                                   if (userInterface && steps > 0)
                                       userInterface->updateProgress(step * 100 / steps, label);
                               });
    if (userInterface)
        userInterface->endProgress();
    setActive(true);
    // One refresh after the copy brings this panel up to date.
    refresh();
}

void dvrSettingPanel::tell(const std::string& message) {
    // Without a user interface, the message goes to the log.
    if (dvrUserInterface* userInterface = dvrUserInterface::instance())
        userInterface->showMessage(programName, message, dvrUserInterface::Icon::information);
    else
        logMessage("%s\n", message.c_str());
}
