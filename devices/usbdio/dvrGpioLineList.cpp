/*
 * Parses a comma-separated list of GPIO line offsets and dash ranges into offsets in written
 * order. parse splits the text at commas and each part at its first dash, and passes each side to
 * offset. offset trims blanks and accepts only a whole decimal number no higher than
 * highestOffset. A reversed range, a repeated line or more than largestCount lines makes the whole
 * text fail.
 */
#include "devices/usbdio/dvrGpioLineList.h"

#include <algorithm>
#include <charconv>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<unsigned> offset(std::string_view text) {
    text = trimmed(text);
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole trimmed text, so "7x" fails. A part such as "-3" fails
    // because the side before its dash is empty.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value > dvrGpioLineList::highestOffset)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::vector<unsigned>> dvrGpioLineList::parse(std::string_view text) {
    std::vector<unsigned> lines;
    if (trimmed(text).empty())
        return lines;
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        std::size_t dash = part.find('-');
        std::optional<unsigned> first = offset(part.substr(0, dash));
        std::optional<unsigned> last = dash == std::string_view::npos ? first : offset(part.substr(dash + 1));
        // "3-1" fails because last is below first. A wide range such as "0-65535" is refused here,
        // before its loop could run 65536 times.
        if (!first || !last || *last < *first || *last - *first >= largestCount)
            return std::nullopt;
        for (unsigned line = *first; line <= *last; ++line) {
            // Repeats are caught across parts: "0-7,5" fails when 5 comes round again, because 5
            // is already in the list.
            if (lines.size() == largestCount || std::find(lines.begin(), lines.end(), line) != lines.end())
                return std::nullopt;
            lines.push_back(line);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return lines;
}
