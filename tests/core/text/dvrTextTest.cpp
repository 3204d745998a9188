/*
 * Checks the dvrText helpers against tables of inputs and expected results. The tables cover
 * integer and real parsing, fixed-point formatting compared with snprintf, cutting and validating
 * UTF-8, blanking control characters, ASCII-only case-insensitive comparison and trimming. Each
 * failure message names the input, so a failing row is easy to find.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/text/dvrText.h"

using namespace std::string_view_literals;

// Leading whitespace is skipped and one sign must sit directly before the digits. Parsing stops at
// the first non-digit. Out-of-range values clamp to INT_MIN or INT_MAX instead of wrapping, for
// example "2147483648" gives INT_MAX.
TEST(dvrTextTest, toIntReadsTheLeadingDecimalNumber) {
    const struct {
        std::string_view text;
        int expected;
    } cases[] = {
        {"", 0},
        {"42", 42},
        {"007", 7},
        {"  42", 42},
        {"\t\r\n 7", 7},
        {"-17", -17},
        {"+8", 8},
        {"12abc", 12},
        {"3.9", 3},
        {"1 2", 1},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"+-5", 0},
        {"--5", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrText::toInt(c.text), c.expected) << "text \"" << c.text << "\"";
}

// ".5" and "5." both parse, and an exponent without digits is left off, so "1e" reads as 1.
// Infinities, NaN and the overflowing "1e999" all give 0.
TEST(dvrTextTest, toRealReadsTheLongestNumericPrefix) {
    const struct {
        std::string_view text;
        double expected;
    } cases[] = {
        {"", 0},
        {"0.5", 0.5},
        {"  -2.25", -2.25},
        {"+3", 3},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1e", 1},
        {"1.5x", 1.5},
        // A decimal comma is not a decimal point, whatever the locale says.
        {"1,5", 1},
        {"abc", 0},
        {"-", 0},
        {"+-5", 0},
        {"-+5", 0},
        {"++5", 0},
        {"inf", 0},
        {"-infinity", 0},
        {"nan", 0},
        {"1e999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrText::toReal(c.text), c.expected) << "text \"" << c.text << "\"";
}

// Without a setlocale call, snprintf works in the C locale, so the reference uses "." and rounds
// the exact binary value. For example, -2.675 is stored just above -2.675, closer to zero, and
// prints as "-2.67" with two decimals.
TEST(dvrTextTest, fixedMatchesPrintfInTheCLocale) {
    const double values[] = {0,    0.5,      -1.25,  2.5,     3.5,   0.125,     1.0 / 3, -0.0001,
                             1e10, 123.4567, 0.1f,   -2.675, 1e300, 4294967296, 0.00005};
    const int decimalCounts[] = {0, 1, 2, 4, 6};
    for (double value : values) {
        for (int decimals : decimalCounts) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            EXPECT_EQ(dvrText::fixed(value, decimals), expected) << "value " << value << ", decimals " << decimals;
        }
    }
    EXPECT_EQ(dvrText::fixed(0.5, 4), "0.5000");
    EXPECT_EQ(dvrText::fixed(0.1f, 6), "0.100000");
}

// Each cut is the longest prefix of at most maxBytes bytes that does not end inside a multi-byte
// character.
TEST(dvrTextTest, cutKeepsWholeCharacters) {
    // "é" is two bytes, "€" three, "😀" four.
    const struct {
        std::string_view text;
        std::size_t maxBytes;
        std::string_view expected;
    } cases[] = {
        {"hello", 10, "hello"},
        {"hello", 5, "hello"},
        {"hello", 3, "hel"},
        {"abc", 0, ""},
        {"", 0, ""},
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xE2\x82\xAC", 1, ""},
        {"\xE2\x82\xAC", 2, ""},
        {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", 3, ""},
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrText::cut(c.text, c.maxBytes), c.expected) << "max " << c.maxBytes;

    // Every cut of a mixed text is the longest prefix that ends on a character boundary.
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xC3\xA9";
    // Going one past the text's size covers limits larger than the text.
    for (std::size_t maxBytes = 0; maxBytes <= mixed.size() + 1; ++maxBytes) {
        std::string piece = dvrText::cut(mixed, maxBytes);
        std::size_t boundary = std::min(maxBytes, mixed.size());
        // Steps back over continuation bytes, those of the form 10xxxxxx, to the start of the
        // character. No stepping is needed at 0 or at the end.
        while (boundary > 0 && boundary < mixed.size() &&
               (static_cast<unsigned char>(mixed[boundary]) & 0xC0) == 0x80)
            --boundary;
        EXPECT_EQ(piece, mixed.substr(0, boundary)) << "max " << maxBytes;
    }
}

// Tab is kept, while NUL, DEL and the other control bytes become one space each, so CR LF turns
// into two spaces. Bytes above 0x7F pass through, which keeps UTF-8 text whole. The sv literal
// keeps the embedded NUL, which would otherwise end the string.
TEST(dvrTextTest, singleLineBlanksControlCharacters) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a b"},
        {"a\r\nset global global x int 1", "a  set global global x int 1"},
        {"tab\tkept", "tab\tkept"},
        {"nul\0here"sv, "nul here"},
        {"del\x7F", "del "},
        {"\x1B[0m", " [0m"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dvrText::singleLine(c.text), c.expected);
}

// Each pair is checked in both orders. The punctuation rows differ by the case bit alone, so
// folding that bit for non-letters would make them match.
TEST(dvrTextTest, equalsIgnoringCaseFoldsAsciiLettersOnly) {
    const struct {
        std::string_view a;
        std::string_view b;
        bool expected;
    } cases[] = {
        {"", "", true},
        {"Set", "sET", true},
        {"com1", "COM1", true},
        {"tooltips_enabled", "TOOLTIPS_ENABLED", true},
        {"set", "sets", false},
        {"set", "", false},
        {"a", "b", false},
        // Letters differ from these punctuation marks by the case bit alone.
        {"[", "{", false},
        {"@", "`", false},
        {"_", "\x7F", false},
        {"\xC3\xA9", "\xC3\x89", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dvrText::equalsIgnoringCase(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(dvrText::equalsIgnoringCase(c.b, c.a), c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
    }
}

// Each byte that does not begin or continue a well-formed sequence becomes one U+FFFD. An overlong
// form, a surrogate or a value past U+10FFFF gets one replacement per byte, and so does a sequence
// cut short.
TEST(dvrTextTest, validUtf8KeepsWellFormedTextAndReplacesEveryStrayByte) {
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Yard \"north\" \\ gate", "Yard \"north\" \\ gate"},
        {"P\xC3\xA4ivi \xE2\x82\xAC \xF0\x9F\x93\xB7", "P\xC3\xA4ivi \xE2\x82\xAC \xF0\x9F\x93\xB7"},
        {"caf\xE9", "caf" + bad},                             // Latin-1, not UTF-8
        {"\x80x", bad + "x"},                                 // stray continuation byte
        {"\xC0\xAF", bad + bad},                              // overlong "/"
        {"\xE0\x80\xAF", bad + bad + bad},                    // overlong, three bytes
        {"\xED\xA0\x80", bad + bad + bad},                    // surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},          // past U+10FFFF
        {"\xE2\x82", bad + bad},                              // cut at the end
        {"\xE2\x82x", bad + bad + "x"},                       // cut in the middle
        {"\xF5\x80", bad + bad},                              // no such lead byte
        {std::string("a\0b", 3), std::string("a\0b", 3)},     // NUL is UTF-8; escaping is the writer's work
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvrText::validUtf8(c.text), c.expected) << c.text;
}

// Only spaces and tabs around the text are dropped, so a trailing newline stays.
TEST(dvrTextTest, trimmedDropsOnlyTheBlanksAround) {
    const struct {
        std::string_view text;
        std::string_view expected;
    } cases[] = {{"  host \t", "host"}, {"a b", "a b"}, {" \t ", ""}, {"", ""}, {"x\n", "x\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(dvrText::trimmed(c.text), c.expected);
}
