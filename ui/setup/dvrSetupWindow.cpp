/*
 * A frame that shows a tree of the program's settings and, beside it, the editor of the selected
 * item. The tree is rebuilt from a dvrSetupTreeModel whenever the model built from the core
 * differs from shownModel_. That check runs from updateDisplay at most once per followInterval,
 * and right after each add, remove or import. A selection passes through a deferred rights check:
 * onSelectionChanged posts selectItem, which may prompt for a login and then either shows the
 * editor or returns to previous_. Boards, cameras and users are changed by running command lines,
 * and quiet_ and treeGeneration_ keep rebuilds and programmatic selections from being taken as
 * user choices.
 */
#include "ui/setup/dvrSetupWindow.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "cameras/dvrCameraContainer.h"
#include "core/application/dvrDirectoryTable.h"
#include "core/config/dvrQuitOperation.h"
#include "core/config/dvrSettingsTransfer.h"
#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUserAdministration.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrApplication.h"
#include "engine/dvrCore.h"
#include "ui/application/dvrUserCommand.h"
#include "ui/settings/dvrSettingPanel.h"
#include "ui/setup/dvrSetupLines.h"
#include "ui/windows/dvrInterface.h"
#include "ui/windows/dvrProgramIcon.h"
#include "ui/windows/dvrWindowRegistry.h"

namespace {

using Kind = dvrSetupTreeModel::Kind;
using Item = dvrSetupTreeModel::Item;

// Translates through the catalogue, then converts from UTF-8, so translated labels keep their
// non-ASCII letters.
wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }
wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// Language entries take consecutive ids from firstLanguageId, one per entry of languages_, so
// firstLanguageId must stay the last enumerator.
enum {
    exportId = wxID_HIGHEST + 1,
    importId,
    removeId,
    liveToolId,
    viewerToolId,
    galleryToolId,
    firstLanguageId,
};

// How often the tree is compared with the boards, cameras and users of the core.
constexpr std::chrono::milliseconds followInterval{250};

// The registered editors are held in function-local statics, so registration works before any
// window exists; an empty function means no editor is registered.
dvrSetupWindow::CameraEditor& cameraEditor() {
    static dvrSetupWindow::CameraEditor editor;
    return editor;
}

dvrSetupWindow::RuleEditor& ruleEditor() {
    static dvrSetupWindow::RuleEditor editor;
    return editor;
}

// The icon files of the tree, by image list position.
constexpr const char* iconFiles[] = {"/mirdal 16.xpm", "/properties.xpm", "/tyyppi.xpm", "/tyyppi1.xpm",
                                     "/plussab.xpm",   "/arrows16.xpm",   "/kortti16.xpm", "/kamera.xpm"};

// Positions in iconFiles; the three add kinds share one icon.
int iconOf(Kind kind) {
    switch (kind) {
    case Kind::root:
        return 0;
    case Kind::program:
        return 1;
    case Kind::users:
        return 2;
    case Kind::user:
        return 3;
    case Kind::addUser:
    case Kind::addCamera:
    case Kind::addDevice:
        return 4;
    case Kind::rules:
        return 5;
    case Kind::board:
        return 6;
    case Kind::camera:
        return 7;
    }
    return 0;
}

// A missing or unreadable file gives an empty bitmap of the requested size instead of an error,
// and wxLogNull keeps the failed load out of the log. Images of another size are rescaled to fit
// the 16-pixel image list or the 24-pixel tools.
wxBitmap loadBitmap(const std::string& path, int size) {
    wxImage image;
    {
        wxLogNull quiet;
        image.LoadFile(text(path));
    }
    if (!image.IsOk())
        return wxBitmap(size, size);
    if (image.GetWidth() != size || image.GetHeight() != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

} // namespace

// Each tree node carries a copy of its model item; the tree deletes this data together with the
// node.
class dvrSetupWindow::ItemData : public wxTreeItemData {
public:
    explicit ItemData(Item item) : item(std::move(item)) {}
    Item item;
};

void dvrSetupWindow::setCameraEditor(CameraEditor editor) { cameraEditor() = std::move(editor); }

void dvrSetupWindow::setRuleEditor(RuleEditor editor) { ruleEditor() = std::move(editor); }

// No window is created while there is no dvrInterface instance.
void dvrSetupWindow::registerWindow() {
    dvrWindowRegistry::addKind("setup", [](const dvrCommand&) -> wxTopLevelWindow* {
        dvrInterface* manager = dvrInterface::instance();
        return manager ? new dvrSetupWindow(*manager) : nullptr;
    });
}

dvrSetupWindow::dvrSetupWindow(dvrInterface& manager)
    : wxFrame(nullptr, wxID_ANY, tr("Settings"), wxDefaultPosition, wxSize(820, 620)), manager_(manager) {
    dvrProgramIcon::apply(*this);
    buildMenus();
    buildToolBar();
    CreateStatusBar();

    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    tree_ = new wxTreeCtrl(panel, wxID_ANY, wxDefaultPosition, wxSize(250, -1),
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE);
    auto* icons = new wxImageList(16, 16);
    const std::string iconDirectory = dvrDirectoryTable::directory(dvrDirectoryTable::icons);
    for (const char* file : iconFiles)
        icons->Add(loadBitmap(iconDirectory + file, 16));
    // AssignImageList gives the tree ownership of the list.
    tree_->AssignImageList(icons);
    left->Add(tree_, 1, wxEXPAND | wxALL, 4);
    auto* hint = new wxStaticText(panel, wxID_ANY, tr("Please double-click on 'Add new device/camera...' to add new."));
    hint->Wrap(240);
    left->Add(hint, 0, wxALL, 4);
    columns->Add(left, 0, wxEXPAND);
    editorArea_ = new wxPanel(panel);
    editorSizer_ = new wxBoxSizer(wxVERTICAL);
    editorArea_->SetSizer(editorSizer_);
    columns->Add(editorArea_, 1, wxEXPAND | wxALL, 4);
    panel->SetSizer(columns);

    tree_->Bind(wxEVT_TREE_SEL_CHANGED, &dvrSetupWindow::onSelectionChanged, this);
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, &dvrSetupWindow::onActivated, this);
    Bind(wxEVT_CLOSE_WINDOW, &dvrSetupWindow::onClose, this);

    // Without a core the tree stays empty, GetRootItem is not valid, and selectQuietly ignores it.
    if (dvrCore* core = dvrCore::instance())
        showTree(dvrSetupTreeModel::build(*core));
    selectQuietly(tree_->GetRootItem());
    // The root is the first place a refused selection falls back to.
    previous_ = tree_->GetRootItem();
    Centre();
    // Once shown, the keys go to the tree.
    CallAfter([this] { tree_->SetFocus(); });
}

dvrSetupWindow::~dvrSetupWindow() = default;

void dvrSetupWindow::buildMenus() {
    auto* file = new wxMenu;
    file->Append(wxID_SAVE, tr("&Save settings") + "\tCtrl-S");
    file->Append(exportId, tr("&Export settings..."));
    file->Append(importId, tr("&Import settings..."));
    file->AppendSeparator();
    file->Append(wxID_CLOSE, tr("&Close") + "\tCtrl-W");
    auto* options = new wxMenu;
    auto* languages = new wxMenu;
    languages_ = dvrLanguage::menu(dvrDirectoryTable::directory(dvrDirectoryTable::languages));
    for (std::size_t n = 0; n < languages_.size(); ++n)
        languages->Append(firstLanguageId + static_cast<int>(n), text(languages_[n].menuText),
                          text(languages_[n].description));
    options->AppendSubMenu(languages, tr("&Language"));
    options->Append(removeId, tr("&Remove") + "\tDel", tr("Remove an item."));
    auto* bar = new wxMenuBar;
    bar->Append(file, tr("&File"));
    bar->Append(options, tr("&Options"));
    SetMenuBar(bar);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { save(); }, wxID_SAVE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { exportSettings(); }, exportId);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { importSettings(); }, importId);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_CLOSE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { removeSelected(); }, removeId);
    // Skipped with no languages, since the range end would then fall below its start; the handler
    // turns the id back into an index, and chooseLanguage checks that index again.
    if (!languages_.empty())
        Bind(
            wxEVT_MENU,
            [this](wxCommandEvent& event) { chooseLanguage(static_cast<std::size_t>(event.GetId() - firstLanguageId)); },
            firstLanguageId, firstLanguageId + static_cast<int>(languages_.size()) - 1);
}

void dvrSetupWindow::buildToolBar() {
    wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_TEXT);
    const std::string buttons = dvrDirectoryTable::directory(dvrDirectoryTable::buttons);
    struct Tool {
        int id;
        const char* label;
        const char* image;
        const char* right;
        const char* line;
    };
    // Each tool runs its command line only once its right is granted; the lambda captures pointers
    // into this static table, which outlives the window.
    static constexpr Tool toolList[] = {
        {liveToolId, "Open live window", "/live_icon_small.png", "c_live", "openwindow live"},
        {viewerToolId, "Open record viewer", "/view_icon_small.png", "c_rec", "openwindow viewer"},
        {galleryToolId, "Open gallery", "/photo_icon_small.png", "c_gallery", "openwindow gallery"},
    };
    for (const Tool& tool : toolList) {
        tools->AddTool(tool.id, tr(tool.label), loadBitmap(buttons + tool.image, 24), tr(tool.label));
        const char* right = tool.right;
        const char* line = tool.line;
        Bind(
            wxEVT_TOOL,
            [this, right, line](wxCommandEvent&) {
                if (checkRight(right))
                    run(line);
            },
            tool.id);
    }
    tools->Realize();
}

void dvrSetupWindow::showTree(const std::vector<Item>& model) {
    quiet_ = true;
    // Bumping the generation marks every item id handed out so far as freed, and quiet_ hides the
    // selection events that deleting and adding nodes send.
    ++treeGeneration_;
    tree_->DeleteAllItems();
    std::vector<wxTreeItemId> parents;
    for (const Item& item : model) {
        // parents holds the newest node at each depth; cutting it to the item's depth hangs the
        // item under the newest node one level up. For example, depths 0, 1, 2, 2, 1 give a root,
        // a child, two grandchildren and a second child.
        parents.resize(static_cast<std::size_t>(item.depth));
        wxTreeItemId id = parents.empty()
                              ? tree_->AddRoot(text(item.label), iconOf(item.kind), -1, new ItemData(item))
                              : tree_->AppendItem(parents.back(), text(item.label), iconOf(item.kind), -1,
                                                  new ItemData(item));
        parents.push_back(id);
    }
    tree_->ExpandAll();
    shownModel_ = model;
    quiet_ = false;
}

// Null for an invalid id or a node without data; the pointer lives only as long as the node does.
const Item* dvrSetupWindow::itemOf(const wxTreeItemId& id) const {
    if (!id.IsOk())
        return nullptr;
    auto* data = static_cast<ItemData*>(tree_->GetItemData(id));
    return data ? &data->item : nullptr;
}

// Depth-first search of the whole tree for the first node with that kind and name; an invalid id
// when there is none or the tree is empty.
wxTreeItemId dvrSetupWindow::findItem(Kind kind, const std::string& name) const {
    std::vector<wxTreeItemId> pending{tree_->GetRootItem()};
    while (!pending.empty()) {
        wxTreeItemId id = pending.back();
        pending.pop_back();
        if (!id.IsOk())
            continue;
        if (const Item* item = itemOf(id); item && item->kind == kind && item->name == name)
            return id;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree_->GetFirstChild(id, cookie); child.IsOk(); child = tree_->GetNextChild(id, cookie))
            pending.push_back(child);
    }
    return wxTreeItemId();
}

// Because onSelectionChanged returns early while quiet_ is set, this neither runs a rights check
// nor changes the editor.
void dvrSetupWindow::selectQuietly(const wxTreeItemId& id) {
    if (!id.IsOk())
        return;
    quiet_ = true;
    tree_->SelectItem(id);
    quiet_ = false;
}

void dvrSetupWindow::onSelectionChanged(wxTreeEvent& event) {
    if (quiet_)
        return;
    // The rights check may show a dialog: not from inside the tree's own signal.
    wxTreeItemId id = event.GetItem();
    unsigned generation = treeGeneration_;
    CallAfter([this, id, generation] {
        // A tree rebuilt meanwhile has freed the item.
        if (generation == treeGeneration_)
            selectItem(id);
    });
}

// Acts only if the item is still the selection, so after a quick series of clicks only the last
// one counts. The item is copied because the login prompt can rebuild the tree and free the node.
void dvrSetupWindow::selectItem(wxTreeItemId id) {
    if (tree_->GetSelection() != id)
        return;
    const Item* item = itemOf(id);
    if (!item)
        return;
    Item chosen = *item;
    const char* right = dvrSetupTreeModel::editRight(chosen.kind);
    unsigned generation = treeGeneration_;
    // The login dialog runs the event loop, in which this window may be closed.
    wxWeakRef<dvrSetupWindow> self(this);
    // Items without a right are allowed at once; the others may open the login prompt.
    bool allowed = !right || checkRight(right);
    if (!self)
        return;
    if (generation != treeGeneration_) {
        // The login dialog let the tree follow a change: find the item again.
        id = findItem(chosen.kind, chosen.name);
        if (!id.IsOk())
            return;
        if (allowed)
            selectQuietly(id);
    }
    if (!allowed) {
        // Refused or cancelled: back to where the user was, with that editor.
        selectQuietly(previous_);
        return;
    }
    // previous_ changes only when a selection is granted.
    previous_ = id;
    showEditor(chosen);
}

// A double-click on an add item starts that action; other items pass the event on, so the tree
// keeps its default handling.
void dvrSetupWindow::onActivated(wxTreeEvent& event) {
    const Item* item = itemOf(event.GetItem());
    if (!item)
        return;
    Item chosen = *item;
    switch (chosen.kind) {
    case Kind::addDevice:
        addBoards();
        break;
    case Kind::addCamera:
        addCameras(chosen.name);
        break;
    case Kind::addUser:
        addUser();
        break;
    default:
        event.Skip();
        break;
    }
}

// Resets editing_ to the root item, which checkEditor reads as no editor open.
void dvrSetupWindow::clearEditor() {
    if (editor_) {
        editorSizer_->Detach(editor_);
        editor_->Destroy();
        editor_ = nullptr;
    }
    editing_ = Item{Kind::root, "", "", 0};
}

void dvrSetupWindow::showNote(const std::string& note) {
    auto* label = new wxStaticText(editorArea_, wxID_ANY, text(note));
    label->Wrap(450);
    editor_ = label;
}

// Finds the settings set for the item. A camera uses the registered camera editor when there is
// one, and the rules use the rule editor or a note. Every other item that has a set gets a
// dvrSettingPanel. When a board, camera or user is no longer found, the area stays empty, but the
// item is still recorded in editing_.
void dvrSetupWindow::showEditor(const Item& item) {
    clearEditor();
    dvrCore* core = dvrCore::instance();
    dvrSettingSet* set = nullptr;
    switch (item.kind) {
    case Kind::program:
        set = dvrGlobalSettings::instance();
        break;
    case Kind::board:
        if (dvrBoard* board = core ? core->boards().findBoardExactly(item.name) : nullptr)
            set = board->getSettings();
        break;
    case Kind::camera:
        if (dvrCamera* camera = core ? core->findCamera(item.name) : nullptr) {
            if (cameraEditor())
                editor_ = cameraEditor()(editorArea_, *camera);
            else
                set = camera->getSettings();
        }
        break;
    case Kind::user:
        if (dvrUserList::UserPointer user = core ? core->users().findUser(item.name) : nullptr)
            set = &user->settings();
        break;
    case Kind::rules:
        if (ruleEditor())
            editor_ = ruleEditor()(editorArea_);
        else
            showNote(dvrTranslation::translate("Rules are edited in the rule editor, which is not part of this "
                                               "build yet. Rules can be added with the \"AddRule\" and "
                                               "\"AddRuleNode\" commands in the console."));
        break;
    default:
        showNote(dvrTranslation::translate("Please double-click on 'Add new device/camera...' to add new."));
        break;
    }
    // A registered camera editor leaves set null, so only one editor is made.
    if (set)
        editor_ = new dvrSettingPanel(editorArea_, *set);
    // Notes from showNote are added to the sizer here as well.
    if (editor_) {
        editorSizer_->Add(editor_, 1, wxEXPAND);
        editorArea_->Layout();
    }
    editing_ = item;
}

// Items compare by kind, name, label and depth, so an item whose label or depth has changed counts
// as gone. hasRight is given no login prompt, so this check never asks the user for a login.
void dvrSetupWindow::checkEditor() {
    if (editing_.kind == Kind::root)
        return;
    bool present = std::find(shownModel_.begin(), shownModel_.end(), editing_) != shownModel_.end();
    const char* right = dvrSetupTreeModel::editRight(editing_.kind);
    dvrCore* core = dvrCore::instance();
    bool allowed = !right || (core && core->hasRight(right));
    if (present && allowed)
        return;
    // Gone, or the person at the screen changed: no editor the user may not use stays open.
    clearEditor();
    wxTreeItemId root = tree_->GetRootItem();
    selectQuietly(root);
    previous_ = root;
}

// The tree is rebuilt only when the model has changed; the edited item is then selected again by
// kind and name, and checkEditor decides whether its editor stays open.
void dvrSetupWindow::followCore() {
    dvrCore* core = dvrCore::instance();
    if (!core)
        return;
    std::vector<Item> model = dvrSetupTreeModel::build(*core);
    if (model != shownModel_) {
        logVerbose("[UI] The settings tree follows the boards, cameras and users.\n");
        Item selected = editing_;
        showTree(model);
        wxTreeItemId again = findItem(selected.kind, selected.name);
        if (!again.IsOk() && selected.kind == Kind::root)
            again = tree_->GetRootItem();
        if (again.IsOk()) {
            selectQuietly(again);
            previous_ = again;
        }
    }
    checkEditor();
}

// Called often; the time check limits model building to once per followInterval.
void dvrSetupWindow::updateDisplay() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastFollow_ < followInterval)
        return;
    lastFollow_ = now;
    followCore();
}

void dvrSetupWindow::onClose(wxCloseEvent& event) {
    // Closed by the user (not by a window switch, a re-creation or quitting): the main window
    // comes back, or with "mainmode" 0 no window would be left.
    bool byUser = event.CanVeto() && !manager_.isQuitting() && !manager_.isReopening();
    // Destroy only schedules deletion of a top-level window, so run can still be called on this
    // object afterwards.
    Destroy();
    if (byUser)
        run("openwindow main");
}

// False without a core or a login prompt; otherwise the core decides and may ask for a login.
bool dvrSetupWindow::checkRight(const char* right) {
    dvrCore* core = dvrCore::instance();
    dvrLoginPrompt* prompt = manager_.environment().loginPrompt;
    return core && prompt && core->checkRight(*prompt, right);
}

void dvrSetupWindow::run(const std::string& line) { dvrUserCommand::run(line); }

// Saves the standard settings file through the console; does nothing when there is no console.
void dvrSetupWindow::save() {
    if (dvrConsole* console = dvrConsole::instance())
        dvrQuitOperation::saveStandardFile(*console);
}

void dvrSetupWindow::exportSettings() {
    // The file holds every user's password in a reversible form.
    if (!checkRight("c_users"))
        return;
    dvrConsole* console = dvrConsole::instance();
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    if (console && userInterface)
        dvrSettingsTransfer::exportSettings(*userInterface, *console);
}

void dvrSetupWindow::importSettings() {
    // The weak reference is taken before the rights check, because the login prompt runs the event
    // loop, during which the window may close.
    wxWeakRef<dvrSetupWindow> self(this);
    // A script can add administrators and delete boards: only an administrator runs one.
    if (!checkRight("admin"))
        return;
    dvrConsole* console = dvrConsole::instance();
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    if (console && userInterface)
        dvrSettingsTransfer::importSettings(*userInterface, *console);
    if (self)
        followCore();
}

void dvrSetupWindow::chooseLanguage(std::size_t entry) {
    if (entry >= languages_.size())
        return;
    // Entry number 0 is named as the system language. The message fills its two %s with the
    // language name and then the program name.
    const dvrLanguage::MenuEntry chosen = languages_[entry];
    run("language " + std::to_string(chosen.number));
    std::string name = chosen.number == 0 ? dvrTranslation::translate("System language")
                                          : dvrTranslation::translate(chosen.description.c_str());
    std::string message = dvrTranslatedMessage::compose(
        "The language has been changed to %s. Some texts will still be shown in the previous language until %s is "
        "restarted.\nPlease remember to save settings, if not done automatically.",
        "%s", {name, dvrApplication::programName});
    if (dvrUserInterface* userInterface = manager_.environment().userInterface)
        userInterface->showMessage(dvrApplication::programName, message, dvrUserInterface::Icon::information);
}

void dvrSetupWindow::addBoards() {
    wxWeakRef<dvrSetupWindow> self(this);
    if (!checkRight("c_brdsetup"))
        return;
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    if (!userInterface)
        return;
    const auto& hardware = dvrSetupLines::hardware();
    std::vector<std::string> texts;
    for (const dvrSetupLines::Hardware& entry : hardware)
        texts.push_back(dvrTranslation::translate(entry.text));
    // The user may pick several hardware items; each one adds a board.
    for (int chosen : userInterface->chooseItems(dvrTranslation::translate("Select hardware"), texts, {})) {
        dvrCore* core = dvrCore::instance();
        if (!core || chosen < 0 || chosen >= static_cast<int>(hardware.size()))
            continue;
        // Names from the boards there are now, the ones this list just added included.
        std::vector<std::string> names;
        for (dvrBoard* board : core->boards().boards())
            names.push_back(board->getName());
        // For example, choosing Xecap twice while "XeCap1" exists gives "XeCap2" and then
        // "XeCap3", because the name list is read again on each pass.
        std::optional<std::string> line = dvrSetupLines::addBoardLine(hardware[chosen].item, names);
        if (!line) {
            logMessage("[DEBUG] Unhandled cardtype %d in dvrSetupWindow::OnAddBoard().\n", hardware[chosen].item);
            continue;
        }
        run(*line);
    }
    if (self)
        followCore();
}

void dvrSetupWindow::addCameras(const std::string& boardName) {
    wxWeakRef<dvrSetupWindow> self(this);
    if (!checkRight("c_camsetup"))
        return;
    dvrCore* core = dvrCore::instance();
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    dvrBoard* board = core ? core->boards().findBoardExactly(boardName) : nullptr;
    if (!board || !userInterface)
        return;
    std::vector<dvrFreeInput> inputs = board->listFreeInputs();
    std::vector<std::string> texts;
    for (const dvrFreeInput& input : inputs)
        texts.push_back(input.text);
    // Choosing nothing returns before any command runs, the restart included.
    std::vector<int> chosen = userInterface->chooseItems(dvrTranslation::translate("Add camera"), texts, {});
    if (chosen.empty())
        return;
    // Positions outside the offered list are skipped; the chosen inputs are added, then "stop" and
    // "start" are run once for all of them.
    for (int index : chosen)
        if (index >= 0 && index < static_cast<int>(inputs.size()))
            run(dvrSetupLines::addCameraLine(boardName, inputs[index].input));
    run("stop");
    run("start");
    if (self)
        followCore();
}

void dvrSetupWindow::addUser() {
    wxWeakRef<dvrSetupWindow> self(this);
    dvrCore* core = dvrCore::instance();
    dvrConsole* console = dvrConsole::instance();
    dvrLoginPrompt* prompt = manager_.environment().loginPrompt;
    // Nothing happens unless a core, a console and a login prompt all exist.
    if (!core || !console || !prompt)
        return;
    dvrUserAdministration(core->users(), *console).addUser(*prompt);
    if (self)
        followCore();
}

// Del acts only on a selected camera, board or user; any other kind returns without following the
// core.
void dvrSetupWindow::removeSelected() {
    wxWeakRef<dvrSetupWindow> self(this);
    const Item* item = itemOf(tree_->GetSelection());
    if (!item)
        return;
    // Copied because the rights prompt inside a removal runs the event loop, in which the tree can
    // be rebuilt and the node freed.
    Item chosen = *item;
    switch (chosen.kind) {
    case Kind::camera:
        removeCamera(chosen.name);
        break;
    case Kind::board:
        removeBoard(chosen.name);
        break;
    case Kind::user:
        removeUser(chosen.name);
        break;
    default:
        return;
    }
    if (self)
        followCore();
}

void dvrSetupWindow::removeCamera(const std::string& name) {
    if (!checkRight("c_camsetup"))
        return;
    // The camera's window is closed and the camera stopped before "delcamera" runs.
    run("closewindow camera " + name);
    dvrCore* core = dvrCore::instance();
    if (dvrCamera* camera = core ? core->cameras().findCamera(name) : nullptr)
        camera->stop();
    run("delcamera " + name);
}

void dvrSetupWindow::removeBoard(const std::string& name) {
    if (!checkRight("c_brdsetup"))
        return;
    // The viewer and live windows are closed and the engine stopped before the board is deleted,
    // and the engine is started again afterwards.
    run("closewindow viewer");
    run("closewindow live");
    run("stop");
    run("delcard " + name);
    run("start");
}

void dvrSetupWindow::removeUser(const std::string& login) {
    dvrCore* core = dvrCore::instance();
    dvrConsole* console = dvrConsole::instance();
    dvrLoginPrompt* prompt = manager_.environment().loginPrompt;
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    // Does nothing unless the core, console, login prompt and user interface all exist.
    if (core && console && prompt && userInterface)
        dvrUserAdministration(core->users(), *console).removeUser(login, *prompt, *userInterface);
}
