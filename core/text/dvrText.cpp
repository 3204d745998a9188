/*
 * Locale-free string helpers that work byte by byte: ASCII case folding and comparison, number
 * parsing and formatting through std::from_chars and std::to_chars, trimming, line flattening,
 * UTF-8-aware cutting and UTF-8 repair. The functions return new values and never change their
 * input. lower and skipBlanks serve the comparisons and the parsers.
 */
#include "core/text/dvrText.h"

#include <array>
#include <charconv>
#include <climits>
#include <cmath>

namespace dvrText {

namespace {
// Folds only A-Z. Bytes of 0x80 and above come back unchanged, so UTF-8 sequences pass through
// untouched.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Skips the six characters isspace accepts in the C locale, without consulting any locale.
std::string_view skipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    return text.substr(i);
}
} // namespace

// Compares byte by byte after ASCII folding, so strings of different byte length never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string lowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = lower(c);
    return result;
}

// Example: "aé" is 61 C3 A9. With maxBytes 2, text[2] is the continuation byte A9, so end steps
// back to 1 and the result is "a". text[end] is in range because the early return guarantees size
// > maxBytes, and maxBytes 0 gives an empty string.
std::string cut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    // Step back over continuation bytes so the cut lands on a character boundary.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// Digits stop being added once value passes INT_MAX + 1, so the long long cannot overflow however
// long the digit run is. The sign is applied afterwards and the result is clamped. Example:
// "-2147483648" accumulates 2147483648, negates to INT_MIN and is returned exactly.
int toInt(std::string_view text) {
    text = skipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// std::from_chars accepts a leading minus but not a plus, hence the manual plus handling. It also
// parses "inf" and "nan", which the isfinite test turns into 0, as it does for out-of-range and
// unparsable text.
double toReal(std::string_view text) {
    text = skipBlanks(text);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // from_chars would take a second sign ("+-5") as the number's own.
        if (!text.empty() && (text[0] == '-' || text[0] == '+'))
            return 0;
    }
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return 0;
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// When the digits do not fit the 400-byte buffer, to_chars fails and "0" is returned.
std::string fixed(double value, int decimals) {
    std::array<char, 400> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer.data(), result.ptr);
}

std::string trimmed(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::string();
    std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Bytes of 0x80 and above are kept, so multibyte UTF-8 survives, and the byte count never changes.
std::string singleLine(std::string_view text) {
    std::string line(text);
    for (char& c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F)
            c = ' ';
    return line;
}

std::string validUtf8(std::string_view text) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // Lead bytes 80-C1 (stray continuations and overlong two-byte leads) and F5-FF get length
        // 0 and are always replaced.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                              : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                                              : 0;
        // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        bool whole = length > 0 && at + length <= text.size();
        for (std::size_t i = 1; whole && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(text[at + i]);
            whole = i == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (whole) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Only the bad lead byte is consumed, so the bytes after it are judged again on their
            // own. Example: a text ending in E2 82 yields two U+FFFD, because E2 is not whole and
            // then 82 is a stray continuation.
            out.append(replacement);
            ++at;
        }
    }
    return out;
}

} // namespace dvrText
