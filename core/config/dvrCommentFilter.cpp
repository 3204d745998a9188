/*
 * Turns any text into comment lines for the configuration file, always ending with a line end.
 */
#include "core/config/dvrCommentFilter.h"

namespace {
bool isLineEnd(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}
} // namespace

std::string dvrCommentFilter::apply(std::string_view text) {
    std::string filtered(text);
    bool lineStart = true;
    for (char& c : filtered) {
        // When a line starts with anything other than '#' or a line end, its first character is
        // overwritten with '#'.
        if (lineStart && !isLineEnd(c) && c != '#')
            c = '#';
        // Only '\n' starts a new line: the character after '\r' or '\f' is left unchanged.
        lineStart = c == '\n';
    }
    // An empty input becomes a single "\n".
    if (filtered.empty() || !isLineEnd(filtered.back()))
        filtered.push_back('\n');
    return filtered;
}
