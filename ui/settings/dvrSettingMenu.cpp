/*
 * Shows a settings set as a popup menu and edits settings from it. The constructor turns each
 * submenu from dvrSettingMenuModel::build into a wx submenu; the untitled one goes straight into
 * this menu. It gives every item a freshly reserved control id, recorded in indexById_, and one
 * menu handler maps the chosen id back to a set position for edit. edit gets the new value, either
 * a flipped check box or the editor's answer (askWithDialogs when no editor is given), and passes
 * it to dvrSettingMenuModel::publish. The menu watches only the set's destroyed event, so labels
 * and check marks are not refreshed when values change.
 */
#include "ui/settings/dvrSettingMenu.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "core/language/dvrTranslation.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrSettingSet.h"
#include "ui/settings/dvrSettingMenuModel.h"

namespace {

wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// The bounds are put in order so that swapped limits still make a valid slider. The start value is
// clamped into the range: low 10, high 0 and value 15 start at 10. Cancelling gives nothing.
std::optional<int> askWithSlider(const dvrSetting& setting, wxWindow* parent) {
    int low = std::min(setting.low, setting.high);
    int high = std::max(setting.low, setting.high);
    wxDialog dialog(parent, wxID_ANY, text(setting.label));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, tr("Give a new value for this item")), 0, wxALL, 8);
    auto* slider = new wxSlider(&dialog, wxID_ANY, std::clamp(setting.intValue, low, high), low, high,
                                wxDefaultPosition, wxSize(250, -1), wxSL_HORIZONTAL | wxSL_LABELS);
    sizer->Add(slider, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return slider->GetValue();
}

} // namespace

dvrSettingMenu::dvrSettingMenu(dvrSettingSet& set, wxWindow* parent, Editor editor)
    : set_(&set), parent_(parent), editor_(editor ? std::move(editor) : Editor(&dvrSettingMenu::askWithDialogs)) {
    for (const dvrSettingMenuModel::Submenu& submenu : dvrSettingMenuModel::build(set)) {
        wxMenu* target = this;
        // The items of the untitled submenu, the settings before the first heading, go into this
        // menu itself.
        if (!submenu.title.empty()) {
            target = new wxMenu;
            AppendSubMenu(target, text(submenu.title));
        }
        for (const dvrSettingMenuModel::Item& item : submenu.items) {
            // Each id is reserved here and released in the destructor.
            int id = wxWindow::NewControlId();
            indexById_[id] = item.index;
            if (item.check)
                target->AppendCheckItem(id, text(item.label))->Check(item.checked);
            else
                target->Append(id, text(item.label));
        }
    }
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        auto found = indexById_.find(event.GetId());
        // Menu events whose id this menu did not create are skipped, so other handlers still see
        // them.
        if (found == indexById_.end()) {
            event.Skip();
            return;
        }
        edit(found->second);
    });
    set.addObserver(this, dvrEvent::destroyed);
}

dvrSettingMenu::~dvrSettingMenu() {
    // Observing ends before the reserved ids are given back.
    stopObserving();
    for (const auto& [id, index] : indexById_)
        wxWindow::UnreserveControlId(id);
}

void dvrSettingMenu::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    dvrObserver::onNotify(notifier, events);
    if (events & dvrEvent::destroyed)
        setGone_ = true;
}

// Searches the map linearly and returns the first id mapped to that position.
int dvrSettingMenu::itemId(int index) const {
    for (const auto& [id, shownIndex] : indexById_)
        if (shownIndex == index)
            return id;
    return wxID_NONE;
}

void dvrSettingMenu::edit(int index) {
    if (setGone_)
        return;
    // The setting is read again at each edit, so the dialog starts from the current value, not the
    // one shown when the menu was built.
    dvrSetting setting = set_->entry(index);
    std::optional<std::string> value;
    if (setting.kind == dvrSettingKind::checkBox)
        value = std::to_string(1 - setting.intValue);
    else
        value = editor_(setting, dvrSettingMenuModel::currentValue(setting), parent_);
    // The set may have gone while a dialog was open.
    if (value && !setGone_)
        dvrSettingMenuModel::publish(*set_, setting, *value);
}

std::optional<std::string> dvrSettingMenu::askWithDialogs(const dvrSetting& setting, const std::string& current,
                                                          wxWindow* parent) {
    switch (setting.kind) {
    case dvrSettingKind::text: {
        wxTextEntryDialog dialog(parent, tr("Enter a new value for this item"), text(setting.label), text(current));
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        return dialog.GetValue().utf8_string();
    }
    case dvrSettingKind::choice: {
        // With no choices there is nothing to pick, so nothing is published.
        if (setting.choices.empty())
            return std::nullopt;
        wxArrayString texts;
        int selected = 0;
        for (std::size_t n = 0; n < setting.choices.size(); ++n) {
            texts.Add(text(setting.choices[n].text));
            // The choice whose value equals the current integer is preselected. When none matches,
            // the first choice is used; when several match, the last one wins.
            if (setting.choices[n].value == setting.intValue)
                selected = static_cast<int>(n);
        }
        wxSingleChoiceDialog dialog(parent, tr("Select a new value for this item"), text(setting.label), texts);
        dialog.SetSelection(selected);
        if (dialog.ShowModal() != wxID_OK)
            return std::nullopt;
        const dvrSettingChoice& chosen = setting.choices[dialog.GetSelection()];
        // A choice saved as text returns its text. Any other choice returns its value as a decimal
        // string, which publish parses back.
        if (setting.flags & dvrSettingFlag::savedAsText)
            return chosen.text;
        return std::to_string(chosen.value);
    }
    case dvrSettingKind::slider:
    case dvrSettingKind::spin:
        // Both slider and spin settings use the slider dialog. It starts from intValue, not from
        // current.
        if (std::optional<int> value = askWithSlider(setting, parent))
            return std::to_string(*value);
        return std::nullopt;
    // Kinds without a dialog return nothing, so edit publishes nothing for them.
    default:
        break;
    }
    return std::nullopt;
}
