/*
 * Checks that a translated printf format takes the same arguments as its original before it is
 * used. argumentKinds reduces a format to the list of argument kinds its conversions read,
 * refusing positional, "%n" and unknown conversions. sameConversions compares two such lists.
 * lookUp returns the translation only when the lists match, interned for the rest of the run;
 * otherwise it returns the original and warns once per text. compose formats into a std::string.
 */
#include "core/language/dvrCatalogueFormat.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {

// Translations handed out as formats; kept for the rest of the run so the pointers stay valid.
// Nodes of an unordered_set never move, and there is one entry per distinct translation.
std::mutex internedLock;
std::unordered_set<std::string> interned;
// Holds the originals already warned about, so each mismatch is logged only once.
std::unordered_set<std::string> reported;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string integerKind(std::string_view length) {
    if (length.empty() || length == "h" || length == "hh")
        return "int"; // promoted to int when passed
    if (length == "l")
        return "long";
    if (length == "ll" || length == "q")
        return "long long";
    if (length == "j")
        return "intmax";
    if (length == "z" || length == "Z")
        return "size";
    if (length == "t")
        return "ptrdiff";
    return std::string();
}

} // namespace

// Example: "%-5s: %*.2lf%%" gives ["string", "int", "double"]. The "*" width reads an int, "l"
// with f still means double, and "%%" reads nothing.
std::optional<std::vector<std::string>> dvrCatalogueFormat::argumentKinds(std::string_view format) {
    std::vector<std::string> kinds;
    std::size_t i = 0;
    const std::size_t end = format.size();
    while (i < end) {
        if (format[i++] != '%')
            continue;
        if (i < end && format[i] == '%') {
            ++i;
            continue;
        }
        // Positional arguments ("%1$s") are refused: mixing them with the original order is
        // exactly what a bad translation does.
        std::size_t digits = i;
        while (digits < end && isDigit(format[digits]))
            ++digits;
        // The '$' must follow at least one digit, so a plain width such as "%10d" is not taken for
        // a position.
        if (digits < end && digits > i && format[digits] == '$')
            return std::nullopt;
        while (i < end && std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            ++i;
        // Width and precision: digits, or "*" taking an int argument.
        auto skipCount = [&] {
            if (i < end && format[i] == '*') {
                kinds.push_back("int");
                ++i;
                return;
            }
            while (i < end && isDigit(format[i]))
                ++i;
        };
        skipCount();
        if (i < end && format[i] == '.') {
            ++i;
            skipCount();
        }
        std::size_t lengthStart = i;
        // At most two length letters are read. "%lld" gives "ll", while "%Ld" gives "L", which
        // integerKind rejects.
        while (i < end && std::string_view("hlqLjzZt").find(format[i]) != std::string_view::npos &&
               i - lengthStart < 2)
            ++i;
        std::string_view length = format.substr(lengthStart, i - lengthStart);
        // A format that ends inside a conversion, such as "50%", is refused.
        if (i >= end)
            return std::nullopt;
        char conversion = format[i++];
        switch (conversion) {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
        case 'c': {
            // Any length letter with 'c' is refused, so "%lc" gives nullopt.
            if (conversion == 'c' && !length.empty())
                return std::nullopt;
            std::string kind = integerKind(length);
            if (kind.empty())
                return std::nullopt;
            kinds.push_back(kind);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length.empty() || length == "l")
                kinds.push_back("double");
            else if (length == "L")
                kinds.push_back("long double");
            else
                return std::nullopt;
            break;
        case 's':
            if (!length.empty())
                return std::nullopt;
            kinds.push_back("string");
            break;
        case 'p':
            if (!length.empty())
                return std::nullopt;
            kinds.push_back("pointer");
            break;
        default:
            return std::nullopt; // "%n", "%m" and anything unknown
        }
    }
    return kinds;
}

bool dvrCatalogueFormat::sameConversions(std::string_view original, std::string_view translation) {
    auto expected = argumentKinds(original);
    auto offered = argumentKinds(translation);
    return expected && offered && *expected == *offered;
}

const char* dvrCatalogueFormat::lookUp(const char* format) {
    if (!format)
        return "";
    std::string translation = dvrTranslation::translate(format);
    // An untranslated format is returned as the caller's own pointer and is never interned.
    if (translation == format)
        return format;
    if (!sameConversions(format, translation)) {
        bool first = false;
        {
            std::lock_guard<std::mutex> guard(internedLock);
            first = reported.insert(format).second;
        }
        if (first)
            logWarning(
                "[LANG] The translation of `%s' does not take the same values; the original text is used.\n",
                dvrText::singleLine(format).c_str());
        return format;
    }
    std::lock_guard<std::mutex> guard(internedLock);
    // Equal translations share one interned node, so the set grows only with distinct texts.
    return interned.insert(std::move(translation)).first->c_str();
}

std::string dvrCatalogueFormat::compose(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // The first pass only measures, and va_copy keeps a fresh list for the second pass because the
    // first one uses up its list. Example: "%s!" with "hi" measures 3 and writes into a 4-byte
    // buffer that includes the terminator. An empty result or a formatting error gives an empty
    // string.
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}
