#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/layers/dvrLayerTable.h"

// Holds every include line of the tree to the layer table: a project include names its whole path
// from the top of the tree, resolves to exactly one file, and reaches only a folder the including
// folder may include.
class dvrIncludeCheck {
public:
    struct Finding {
        std::string file; // relative to the top of the tree
        std::size_t line = 0;
        std::string message;
    };
    struct Result {
        std::size_t files = 0;
        std::size_t includes = 0;
        std::vector<Finding> findings;
    };

    // A source file bigger than this is reported, not read.
    static constexpr std::uintmax_t maximumFileSize = 4 * 1024 * 1024;

    // Checks every source file below root, skipping hidden folders and build trees.
    static Result run(const std::string& root, const dvrLayerTable& table);
    // Checks the text of one file, named relative to root.
    static void checkText(const std::string& root, const dvrLayerTable& table, const std::string& file,
                          std::string_view text, Result& result);
    static bool isSourceFile(const std::string& name);
};
