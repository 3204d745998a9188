/*
 * Parses the LAYERS text into a dvrLayerTable one line at a time through dvrTextLines, and answers
 * which folder may include which. parse stops at the first bad line and puts the line number in
 * error, so a table is returned whole or not at all. read loads the file and puts its path before
 * any error. allowed_ holds each folder's set of lower folders for lookups, written_ keeps the
 * same words in written order for messages, and order_ keeps the listing order.
 */
#include "tools/layers/dvrLayerTable.h"

#include <fstream>
#include <sstream>

#include "tools/layers/dvrTextLines.h"

namespace {

std::string_view trimmed(std::string_view text) {
    // "\r" counts as a blank, so CRLF files read like LF files.
    const char* blanks = " \t\r";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool isFolderName(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name) {
        // Only ASCII letters, digits, "_" and "-" are allowed, so a name cannot hold "/", "." or
        // blanks.
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '_' && c != '-')
            return false;
    }
    return true;
}

// Splits on spaces and tabs. Blank text gives no words, so "core:" allows nothing.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t start = text.find_first_not_of(" \t", position);
        if (start == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        position = end;
    }
    return result;
}

} // namespace

std::optional<dvrLayerTable> dvrLayerTable::parse(std::string_view text, std::string& error) {
    dvrLayerTable table;
    dvrTextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t lineNumber = lines.number();
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        // The length is checked before the comment is cut off, so an overlong comment line also
        // fails.
        if (line.size() > maximumLineLength) {
            error = where + "longer than " + std::to_string(maximumLineLength) + " characters";
            return std::nullopt;
        }
        if (std::size_t comment = line.find('#'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        line = trimmed(line);
        if (line.empty())
            continue;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = where + "expected \"folder: lower folders\"";
            return std::nullopt;
        }
        std::string folder(trimmed(line.substr(0, colon)));
        if (!isFolderName(folder)) {
            error = where + "\"" + folder + "\" is not a folder name";
            return std::nullopt;
        }
        // knows looks at allowed_, which gets each folder's entry below. So a second line for the
        // same folder is caught here.
        if (table.knows(folder)) {
            error = where + folder + " is listed twice";
            return std::nullopt;
        }
        // The check runs before the folder is added, so the 101st folder fails.
        if (table.order_.size() == maximumFolders) {
            error = where + "more than " + std::to_string(maximumFolders) + " folders";
            return std::nullopt;
        }
        std::set<std::string>& allowed = table.allowed_[folder];
        std::vector<std::string>& written = table.written_[folder];
        for (std::string_view word : words(line.substr(colon + 1))) {
            if (word != "*" && !isFolderName(word)) {
                error = where + "\"" + std::string(word) + "\" is not a folder name";
                return std::nullopt;
            }
            // Only folders already listed lie below: the table reads bottom to top, so it cannot
            // hold a cycle.
            if (word != "*" && !table.knows(std::string(word))) {
                error = where + folder + " names " + std::string(word) + ", which is not listed above it";
                return std::nullopt;
            }
            // allowed_[folder] was already created above, so a folder naming itself passes the
            // knows check and is caught here.
            if (word == folder) {
                error = where + folder + " names itself";
                return std::nullopt;
            }
            // A word repeated on a line appears once in allowed but stays twice in written. For
            // example, "ui: core core" allows {core} and prints "core core".
            allowed.insert(std::string(word));
            written.emplace_back(word);
        }
        // The folder joins order_ only after all its words pass.
        table.order_.push_back(folder);
    }
    // Empty text, or text of only comments and blank lines, gives no table.
    if (table.order_.empty()) {
        error = "no folders listed";
        return std::nullopt;
    }
    return table;
}

std::optional<dvrLayerTable> dvrLayerTable::read(const std::string& path, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::optional<dvrLayerTable> table = parse(text.str(), error);
    if (!table)
        error = path + ": " + error;
    return table;
}

bool dvrLayerTable::allows(const std::string& folder, const std::string& target) const {
    // Including its own folder is allowed for any folder, even one the table does not know.
    if (folder == target)
        return true;
    auto found = allowed_.find(folder);
    if (found == allowed_.end())
        return false;
    // A "*" on the folder's line allows every target.
    return found->second.count("*") != 0 || found->second.count(target) != 0;
}

std::string dvrLayerTable::allowedText(const std::string& folder) const {
    auto found = written_.find(folder);
    // Gives "nothing" for an unknown folder or one whose line lists no words.
    if (found == written_.end() || found->second.empty())
        return "nothing";
    std::string text;
    for (const std::string& word : found->second) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}
