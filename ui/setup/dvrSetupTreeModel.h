#pragma once

#include <string>
#include <vector>

class dvrCore;

// The items of the setup window's tree, in order, without the tree: the root, "Program
// settings", "User control" with the users and "Add new user...", "Rule settings", each board with
// its cameras (and "Add new camera..." where cameras fit), and "Add new device...". The window
// compares the model of now with the one it shows to follow changes made elsewhere.
class dvrSetupTreeModel {
public:
    enum class Kind { root, program, users, user, addUser, rules, board, camera, addCamera, addDevice };

    struct Item {
        Kind kind;
        // The board, camera or user login it stands for; the board for "Add new camera...".
        std::string name;
        std::string label;
        int depth;
        bool operator==(const Item& other) const {
            return kind == other.kind && name == other.name && label == other.label && depth == other.depth;
        }
    };

    struct Board {
        std::string name;
        // Not unique, not remote, with inputs.
        bool takesCameras = false;
        std::vector<std::string> cameras;
    };

    // Labels pass through the catalogue.
    static std::vector<Item> build(const std::vector<Board>& boards, const std::vector<std::string>& users);
    // The boards and users of the core now.
    static std::vector<Item> build(dvrCore& core);
    // The right the editor of an item needs; null for items without an editor of their own.
    static const char* editRight(Kind kind);
};
