#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The table of which top-level folders each folder may include, read from the "LAYERS" file at the
// top of the tree: one line per folder, "folder: lower folders", "#" starts a comment, "*" allows
// every folder.
class dvrLayerTable {
public:
    // Lines longer than this, or more folders than this, make the file unreadable rather than
    // half-read.
    static constexpr std::size_t maximumLineLength = 1000;
    static constexpr std::size_t maximumFolders = 100;

    // Reads a table; on a fault returns nothing and says why (with the line number) in error.
    static std::optional<dvrLayerTable> parse(std::string_view text, std::string& error);
    static std::optional<dvrLayerTable> read(const std::string& path, std::string& error);

    bool knows(const std::string& folder) const { return allowed_.count(folder) != 0; }
    // Whether files of folder may include files of target. A folder may always include itself.
    bool allows(const std::string& folder, const std::string& target) const;
    // What folder may include, as written in the table ("nothing" when it may include no other).
    std::string allowedText(const std::string& folder) const;
    // Folders in the order of the table.
    const std::vector<std::string>& folders() const { return order_; }

private:
    std::vector<std::string> order_;
    std::map<std::string, std::set<std::string>> allowed_;
    std::map<std::string, std::vector<std::string>> written_;
};
