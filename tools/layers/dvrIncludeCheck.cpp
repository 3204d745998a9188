/*
 * Walks the top of a source tree and holds each include line of each source file to a
 * dvrLayerTable. run lists the top entries in sorted order and reports source files lying at the
 * top or in folders the table lacks. For each known folder it reads every source file and hands
 * the text to checkText. checkText parses line by line and counts files and quoted includes into
 * Result. It adds at most one Finding per include line: the first rule that line breaks.
 * Angle-bracket includes are checked only for naming a file of the tree.
 */
#include "tools/layers/dvrIncludeCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "tools/layers/dvrTextLines.h"

namespace fs = std::filesystem;

namespace {

// found stays false for any line that is not an include. quoted tells quotes from angle brackets.
struct IncludeLine {
    bool found = false;
    bool quoted = false;
    std::string path;
};

// "#include "path"" or "#include <path>", with blanks allowed where the preprocessor allows them.
IncludeLine parseInclude(std::string_view line) {
    IncludeLine include;
    // Blanks may stand before "#", after it and after the word, so "  #  include <x>" is found.
    std::size_t position = line.find_first_not_of(" \t");
    if (position == std::string_view::npos || line[position] != '#')
        return include;
    position = line.find_first_not_of(" \t", position + 1);
    constexpr std::string_view word = "include";
    // Only a prefix is compared. "#included x" passes here but fails below, because "d" opens no
    // path.
    if (position == std::string_view::npos || line.substr(position, word.size()) != word)
        return include;
    position = line.find_first_not_of(" \t", position + word.size());
    if (position == std::string_view::npos)
        return include;
    char open = line[position];
    char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
    if (close == '\0')
        return include;
    // The path runs to the first closing mark. Anything after it, such as a trailing comment, is
    // ignored.
    std::size_t end = line.find(close, position + 1);
    if (end == std::string_view::npos)
        return include;
    include.found = true;
    include.quoted = open == '"';
    include.path = std::string(line.substr(position + 1, end - position - 1));
    return include;
}

// Rejects empty, absolute and backslash paths, and any part that is empty, "." or "..". For
// example, "a//b", "a/" and "./x" all fail. The loop runs while start <= size, so a trailing slash
// still yields an empty last part.
bool namesWholePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// A path with no slash gives an empty folder. An include like "x.h" therefore reaches "", which no
// table knows, since isFolderName rejects empty names.
std::string firstFolder(const std::string& path) {
    std::size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The error_code overload turns an unreadable path into false instead of an exception.
bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// A folder holding CMakeCache.txt counts as a build tree, and run skips it.
bool isBuildTree(const fs::path& folder) {
    std::error_code error;
    return fs::exists(folder / "CMakeCache.txt", error);
}

void add(dvrIncludeCheck::Result& result, const std::string& file, std::size_t line, std::string message) {
    result.findings.push_back({file, line, std::move(message)});
}

void checkFile(const fs::path& root, const dvrLayerTable& table, const fs::path& path,
               dvrIncludeCheck::Result& result) {
    // The name is made relative to root with forward slashes, as checkText and the findings
    // expect.
    std::string file = path.lexically_relative(root).generic_string();
    std::error_code error;
    std::uintmax_t size = fs::file_size(path, error);
    // The size is checked before reading, so a file over maximumFileSize is reported and never
    // read. A failed size query reports "cannot be read".
    if (error || size > dvrIncludeCheck::maximumFileSize) {
        add(result, file, 0, error ? "cannot be read" : "too big to check");
        return;
    }
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    if (!stream) {
        add(result, file, 0, "cannot be read");
        return;
    }
    // The root is passed back as a string, and checkText rebuilds the same path from it.
    dvrIncludeCheck::checkText(root.string(), table, file, text.str(), result);
}

// Files of a folder the table does not know are faults only when that folder holds sources.
void checkUnlistedFolder(const fs::path& root, const fs::path& folder, dvrIncludeCheck::Result& result) {
    std::error_code error;
    // Stops at the first source file found, so each unlisted folder gets at most one finding.
    // Unlike run, this walk does not skip hidden folders or build trees.
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) && dvrIncludeCheck::isSourceFile(entry->path().filename().string())) {
            std::string name = folder.filename().string();
            add(result, entry->path().lexically_relative(root).generic_string(), 0,
                "folder " + name + " holds sources but is not in the layer table (LAYERS)");
            return;
        }
    }
}

} // namespace

bool dvrIncludeCheck::isSourceFile(const std::string& name) {
    // Matches by ending, and there must be at least one character before it. So ".h" alone is not
    // a source file, while "a.h" is.
    for (const char* extension : {".h", ".hpp", ".hh", ".cpp", ".cc", ".cxx", ".c", ".inl", ".ipp"}) {
        std::string_view ending(extension);
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            return true;
    }
    return false;
}

void dvrIncludeCheck::checkText(const std::string& rootName, const dvrLayerTable& table, const std::string& file,
                                std::string_view text, Result& result) {
    const fs::path root(rootName);
    // The layer of the including file is the first part of its relative path.
    const std::string folder = firstFolder(file);
    // This is the folder the compiler searches first for a quoted include, used for the check
    // below.
    const fs::path directory = (root / file).parent_path();
    // Every file is counted, even one without includes.
    ++result.files;
    dvrTextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const std::size_t lineNumber = lines.number();
        IncludeLine include = parseInclude(line);
        if (!include.found)
            continue;
        const std::string& path = include.path;
        std::string target = firstFolder(path);
        // Angle-bracket lines are not counted in includes and never reach the layer rules.
        if (!include.quoted) {
            // A project file in angle brackets would bypass the one include root.
            if (table.knows(target) && isRegularFile(root / path))
                add(result, file, lineNumber, "include <" + path + "> names a file of the tree: use quotes");
            continue;
        }
        // Counts every quoted include, including those that are then reported.
        ++result.includes;
        if (!namesWholePath(path)) {
            add(result, file, lineNumber, "include \"" + path + "\" must name its whole path from the top of the tree");
            continue;
        }
        if (!isRegularFile(root / path)) {
            add(result, file, lineNumber, "include \"" + path + "\" does not resolve to a file from the top of the tree");
            continue;
        }
        // The compiler looks beside the including file first: a file there of the same name would
        // win over the one the line means.
        fs::path beside = directory / path;
        std::error_code error;
        // If equivalence cannot be decided, the error makes equivalent return false, and the line
        // is reported as two files. For example, "ui/a/x.cpp" including "ui/b.h" also looks for
        // "ui/a/ui/b.h".
        if (isRegularFile(beside) && !fs::equivalent(beside, root / path, error)) {
            add(result, file, lineNumber,
                "include \"" + path + "\" resolves to two files: " + path + " and " +
                    beside.lexically_relative(root).generic_string());
            continue;
        }
        if (!table.knows(target)) {
            add(result, file, lineNumber,
                "include \"" + path + "\" reaches " + target + ", which is not in the layer table (LAYERS)");
            continue;
        }
        // allows is true when folder and target are the same, so includes within a layer always
        // pass.
        if (!table.allows(folder, target))
            add(result, file, lineNumber,
                folder + " may not include " + target + " (\"" + path + "\"); " + folder +
                    " may include: " + table.allowedText(folder));
    }
}

dvrIncludeCheck::Result dvrIncludeCheck::run(const std::string& rootName, const dvrLayerTable& table) {
    Result result;
    const fs::path root(rootName);
    std::error_code error;
    std::vector<fs::path> entries;
    // Only the top level is listed here. Any listing error ends the run with that single finding.
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error))
        entries.push_back(entry->path());
    if (error) {
        add(result, rootName, 0, "cannot be listed: " + error.message());
        return result;
    }
    // Sorting fixes the order of findings whatever order the file system lists entries in.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        std::string name = entry.filename().string();
        // Hidden entries at the top are skipped.
        if (name.empty() || name.front() == '.')
            continue;
        if (isRegularFile(entry)) {
            if (isSourceFile(name))
                add(result, name, 0, "source file outside the folders of the layer table (LAYERS)");
            continue;
        }
        // Anything that is not a folder, and any build tree at the top, is skipped.
        if (!fs::is_directory(entry, error) || isBuildTree(entry))
            continue;
        if (!table.knows(name)) {
            checkUnlistedFolder(root, entry, result);
            continue;
        }
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator walk(entry, error), end; !error && walk != end; walk.increment(error)) {
            std::string part = walk->path().filename().string();
            // disable_recursion_pending prunes hidden subfolders and nested build trees along with
            // everything below them.
            if (walk->is_directory(error) && (part.front() == '.' || isBuildTree(walk->path()))) {
                walk.disable_recursion_pending();
                continue;
            }
            if (walk->is_regular_file(error) && isSourceFile(part))
                files.push_back(walk->path());
        }
        // A listing error is reported, but the files gathered before it are still checked.
        if (error)
            add(result, name, 0, "cannot be listed: " + error.message());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            checkFile(root, table, file, result);
    }
    return result;
}
