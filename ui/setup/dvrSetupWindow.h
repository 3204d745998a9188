#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/treectrl.h>

#include "ui/language/dvrLanguage.h"
#include "ui/setup/dvrSetupTreeModel.h"
#include "ui/windows/dvrUpdatingWindow.h"

class dvrCamera;
class dvrInterface;
class wxPanel;
class wxSizer;

// The configuration window "Settings": a tree of the program settings, users, rules, boards and
// cameras beside the editor of the selected item, and the actions that add and remove boards,
// cameras and users and save, export and import the configuration. Every action runs command
// lines after its rights check. The tree follows boards, cameras and users added or removed
// elsewhere (console, import). GUI thread only.
class dvrSetupWindow : public wxFrame, public dvrUpdatingWindow {
public:
    // The editor of a camera item (the camera setup panel), made inside parent.
    using CameraEditor = std::function<wxWindow*(wxWindow* parent, dvrCamera& camera)>;
    // The editor of "Rule settings" (the rule set panel).
    using RuleEditor = std::function<wxWindow*(wxWindow* parent)>;

    // Until registered, a camera shows its settings panel and "Rule settings" a short note.
    static void setCameraEditor(CameraEditor editor);
    static void setRuleEditor(RuleEditor editor);
    // Makes "openwindow setup" open this window.
    static void registerWindow();

    explicit dvrSetupWindow(dvrInterface& manager);
    ~dvrSetupWindow() override;

    void updateDisplay() override;

private:
    class ItemData;

    void buildMenus();
    void buildToolBar();
    void showTree(const std::vector<dvrSetupTreeModel::Item>& model);
    const dvrSetupTreeModel::Item* itemOf(const wxTreeItemId& id) const;
    wxTreeItemId findItem(dvrSetupTreeModel::Kind kind, const std::string& name) const;
    void selectQuietly(const wxTreeItemId& id);

    void onSelectionChanged(wxTreeEvent& event);
    void selectItem(wxTreeItemId id);
    void onActivated(wxTreeEvent& event);
    void onClose(wxCloseEvent& event);
    void showEditor(const dvrSetupTreeModel::Item& item);
    void showNote(const std::string& text);
    void clearEditor();
    // Drops the editor when the item is gone or its right is no longer held.
    void checkEditor();

    bool checkRight(const char* right);
    void run(const std::string& line);
    void save();
    void exportSettings();
    void importSettings();
    void chooseLanguage(std::size_t entry);
    void addBoards();
    void addCameras(const std::string& boardName);
    void addUser();
    void removeSelected();
    void removeCamera(const std::string& name);
    void removeBoard(const std::string& name);
    void removeUser(const std::string& login);
    void followCore();

    dvrInterface& manager_;
    wxTreeCtrl* tree_ = nullptr;
    wxPanel* editorArea_ = nullptr;
    wxSizer* editorSizer_ = nullptr;
    wxWindow* editor_ = nullptr;
    std::vector<dvrSetupTreeModel::Item> shownModel_;
    // The item whose editor is shown; kind root while none.
    dvrSetupTreeModel::Item editing_{dvrSetupTreeModel::Kind::root, "", "", 0};
    wxTreeItemId previous_;
    bool quiet_ = false;
    // Counts tree rebuilds, which free every item.
    unsigned treeGeneration_ = 0;
    std::vector<dvrLanguage::MenuEntry> languages_;
    std::chrono::steady_clock::time_point lastFollow_{};
};
