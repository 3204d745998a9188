/*
 * Lists the setup tree's items in display order, each with its depth. The first build works from
 * plain descriptions of boards and users. The second gathers those descriptions from the live core
 * and passes them to the first, so both give the same layout. editRight maps an item kind to the
 * right string its editor needs.
 */
#include "ui/setup/dvrSetupTreeModel.h"

#include "cameras/dvrCameraContainer.h"
#include "core/language/dvrTranslation.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"

std::vector<dvrSetupTreeModel::Item> dvrSetupTreeModel::build(const std::vector<Board>& boards,
                                                              const std::vector<std::string>& users) {
    auto tr = [](const char* text) { return dvrTranslation::translate(text); };
    std::vector<Item> items;
    // The root alone has depth 0 and every later item has depth 1 or 2, so a depth tells which
    // earlier item is its parent.
    items.push_back({Kind::root, "", "Mirdal DVR", 0});
    items.push_back({Kind::program, "", tr("Program settings"), 1});
    items.push_back({Kind::users, "", tr("User control"), 1});
    for (const std::string& login : users)
        items.push_back({Kind::user, login, login, 2});
    items.push_back({Kind::addUser, "", tr("Add new user..."), 2});
    items.push_back({Kind::rules, "", tr("Rule settings"), 1});
    for (const Board& board : boards) {
        items.push_back({Kind::board, board.name, board.name, 1});
        for (const std::string& camera : board.cameras)
            items.push_back({Kind::camera, camera, camera, 2});
        if (board.takesCameras)
            items.push_back({Kind::addCamera, board.name, tr("Add new camera..."), 2});
    }
    items.push_back({Kind::addDevice, "", tr("Add new device..."), 1});
    return items;
}

std::vector<dvrSetupTreeModel::Item> dvrSetupTreeModel::build(dvrCore& core) {
    std::vector<Board> boards;
    for (dvrBoard* board : core.boards().boards()) {
        Board described;
        described.name = board->getName();
        described.takesCameras = !board->isUnique() && !board->isRemote() && board->getInputCount() > 0;
        for (dvrCamera* camera : core.cameras().camerasOf(board))
            described.cameras.push_back(camera->getName());
        boards.push_back(std::move(described));
    }
    std::vector<std::string> logins;
    // Positions whose user pointer is empty are skipped, so there can be fewer logins than
    // userCount.
    for (std::size_t n = 0; n < core.users().userCount(); ++n)
        if (dvrUserList::UserPointer user = core.users().userAt(n))
            logins.push_back(user->login());
    return build(boards, logins);
}

// The root, the users group and the add items get null, which the window's callers treat as
// needing no right.
const char* dvrSetupTreeModel::editRight(Kind kind) {
    switch (kind) {
    case Kind::program:
        return "c_setup";
    case Kind::board:
        return "c_brdadjust";
    case Kind::camera:
        return "c_camadjust";
    case Kind::user:
        return "c_users";
    case Kind::rules:
        return "c_rules";
    default:
        break;
    }
    return nullptr;
}
