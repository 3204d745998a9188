/*
 * Checks the parser that reads server replies: response headers, short text replies, times, day
 * lists, camera listings, camera setting lines, frames with their motion maps, and time-range
 * bitmaps. Several tests build payloads with the protocol's own builders and read them back, so
 * the two sides must agree on the format. Others feed the parser broken input and expect it to
 * reject it or skip the entry. The tests are table driven and share no state. Each failure message
 * carries the input that caused it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/remote/dvrRemoteProtocol.h"
#include "net/remote/dvrRemoteReplyParser.h"

namespace {

using R = dvrRemoteReplyParser;
using P = dvrRemoteProtocol;
using Kind = R::ResponseHeader::Kind;

// 2097152 bytes (2 MiB) is the largest accepted length. A line that starts with the word
// "response" but has a bad or missing id or length is broken, not other. A longer word such as
// "responses" is other.
TEST(dvrRemoteReplyParserTest, ResponseLinesNeedAnIdAndALengthUpToTwoMebibytes) {
    struct Case {
        const char* line;
        Kind kind;
        int id;
        std::size_t length;
    };
    const Case cases[] = {
        {"response 5 21", Kind::payload, 5, 21},
        {"  response 7 0 ", Kind::payload, 7, 0},
        {"response 1 2097152", Kind::payload, 1, 2097152},
        {"response 1 2097153", Kind::broken, 0, 0},
        {"response 1 -5", Kind::broken, 0, 0},
        {"response 1 3000000", Kind::broken, 0, 0},
        {"response 1 1099511627776", Kind::broken, 0, 0},
        {"response x 5", Kind::broken, 0, 0},
        {"response 5", Kind::broken, 0, 0},
        {"100 pong 1718000000", Kind::other, 0, 0},
        {"responses 1 2", Kind::other, 0, 0},
        {"", Kind::other, 0, 0},
    };
    for (const Case& c : cases) {
        auto header = R::responseHeader(c.line);
        EXPECT_EQ(header.kind, c.kind) << c.line;
        // Id and length are only compared for payload headers, so the zeros in the broken and
        // other rows are never checked.
        if (c.kind == Kind::payload) {
            EXPECT_EQ(header.id, c.id) << c.line;
            EXPECT_EQ(header.length, c.length) << c.line;
        }
    }
}

TEST(dvrRemoteReplyParserTest, ShortTextRepliesAreReadStrictly) {
    EXPECT_EQ(R::printableVersion(P::versionPayload()), "2 Mirdal DVR Remote");
    // Control bytes and 0xff are dropped, while printf-style sequences are kept as plain text. The
    // escape byte goes, but the "[2J" after it stays.
    EXPECT_EQ(R::printableVersion("%n%s\x01\x1b[2J\xff ok"), "%n%s[2J ok");
    // Text of any length is cut to 64 characters.
    EXPECT_EQ(R::printableVersion(std::string(500, 'v')).size(), 64u);

    // The match is exact and case-sensitive, apart from a trailing CR LF.
    EXPECT_TRUE(R::loginSucceeded("login successful"));
    EXPECT_TRUE(R::loginSucceeded("login successful\r\n"));
    EXPECT_FALSE(R::loginSucceeded("login failed"));
    EXPECT_FALSE(R::loginSucceeded("Login Successful"));
    EXPECT_FALSE(R::loginSucceeded(""));

    // Unlike the login check, this one ignores case, but it still has to match the whole text.
    EXPECT_TRUE(R::accessDenied("access denied"));
    EXPECT_TRUE(R::accessDenied("ACCESS Denied"));
    EXPECT_FALSE(R::accessDenied("access denied please"));

    EXPECT_EQ(R::pingTime("1718000000"), 1718000000);
    // 4102444800 is above 2147483647, the largest signed 32-bit value, so the parsed time must be
    // held in 64 bits.
    EXPECT_EQ(R::pingTime("4102444800"), 4102444800);
    EXPECT_EQ(R::pingTime("17x"), std::nullopt);
    EXPECT_EQ(R::pingTime(""), std::nullopt);
    EXPECT_EQ(R::pingTime("1 2"), std::nullopt);
}

// A time reply is exactly two numbers. The seconds may not be negative, and the milliseconds must
// be 0 to 999.
TEST(dvrRemoteReplyParserTest, TimeRepliesNeedSecondsAndMillisecondsInRange) {
    struct Case {
        const char* payload;
        std::optional<std::pair<std::int64_t, int>> time;
    };
    const Case cases[] = {
        {"1700000000 250", std::pair<std::int64_t, int>{1700000000, 250}},
        {"1700000000 0", std::pair<std::int64_t, int>{1700000000, 0}},
        {"0", {}},
        {"1700000000 1000", {}},
        {"1700000000 -1", {}},
        {"-5 10", {}},
        {"1700000000 250 9", {}},
        {"soon 1", {}},
    };
    for (const Case& c : cases) {
        auto time = R::time(c.payload);
        ASSERT_EQ(time.has_value(), c.time.has_value()) << c.payload;
        if (time) {
            EXPECT_EQ(time->seconds, c.time->first) << c.payload;
            EXPECT_EQ(time->milliseconds, c.time->second) << c.payload;
        }
    }
}

// A day list is a count followed by exactly that many days. A count that disagrees with the days,
// a day outside 1 to 31, or a count above 31 yields an empty vector. An empty vector is also what
// an empty list gives.
TEST(dvrRemoteReplyParserTest, DayListsHoldAtMost31DaysOfOneToThirtyOne) {
    struct Case {
        std::string payload;
        std::vector<int> days;
    };
    // Builds "31 1 2 … 31", the longest list that passes.
    std::string full = "31";
    std::vector<int> all;
    for (int day = 1; day <= 31; ++day) {
        full += " " + std::to_string(day);
        all.push_back(day);
    }
    // Replacing the leading "31" with "32" and adding " 1" gives 32 days whose count matches. It
    // is still rejected because the count is above 31.
    const Case cases[] = {
        {P::dayListPayload({1, 5, 17}), {1, 5, 17}},
        {P::dayListPayload({}), {}},
        {full, all},
        {"32" + full.substr(2) + " 1", {}},
        {"3 1 5", {}},
        {"2 1 5 17", {}},
        {"2 0 5", {}},
        {"2 1 32", {}},
        {"2 1 x", {}},
        {"1000000 1", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(R::dayList(c.payload), c.days) << c.payload;
}

// The format is fixed at 2; the arguments follow the field order width, height, format, name,
// block.
P::ListedCamera offered(const char* name, int width, int height, std::string block) {
    return P::ListedCamera{width, height, 2, name, std::move(block)};
}

// The parser numbers cameras by their order in the listing, so yard gets 0 and gate gets 1.
TEST(dvrRemoteReplyParserTest, ListingsFromTheServerReadBackWhole) {
    auto payload = P::cameraListing({offered("yard", 352, 288, "set camera tmpID framerate int 5\n"),
                                     offered("gate", 704, 576, "set camera tmpID name string gate\n")})
                       .payload;
    auto listing = R::cameraListing(payload);
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->skipped, 0);
    ASSERT_EQ(listing->cameras.size(), 2u);
    EXPECT_EQ(listing->cameras[0].index, 0);
    EXPECT_EQ(listing->cameras[0].name, "yard");
    EXPECT_EQ(listing->cameras[0].width, 352);
    EXPECT_EQ(listing->cameras[0].height, 288);
    EXPECT_EQ(listing->cameras[0].format, 2);
    EXPECT_EQ(listing->cameras[0].settingsBlock, "set camera tmpID framerate int 5\n");
    EXPECT_EQ(listing->cameras[1].index, 1);
    EXPECT_EQ(listing->cameras[1].name, "gate");
    EXPECT_EQ(listing->cameras[1].settingsBlock, "set camera tmpID name string gate\n");
}

// The announced length covers the block plus its closing CR LF. For example, block "x" gives "head
// 3\r\nx\r\n".
std::string entry(const std::string& head, const std::string& block) {
    return head + " " + std::to_string(block.size() + 2) + "\r\n" + block + "\r\n";
}

// Each payload announces two entries: one bad and one good. The parser must drop the bad one,
// count it in skipped, and still read gate. The limits shown are: index 0 to 255, width at least
// 16, both sides known or both 0, names under 32 characters with no control bytes, and exactly
// five header fields.
TEST(dvrRemoteReplyParserTest, ABadListingEntryIsSkippedAndTheNextOneRead) {
    const std::string good = entry("1 352 288 2 gate", "x");
    struct Case {
        const char* what;
        std::string bad;
    };
    const Case cases[] = {
        {"huge sizes", entry("0 100000 100000 2 yard", "x")},
        {"tiny width", entry("0 15 288 2 yard", "x")},
        {"one side unknown", entry("0 0 288 2 yard", "x")},
        {"index above 255", entry("256 352 288 2 yard", "x")},
        {"negative index", entry("-1 352 288 2 yard", "x")},
        {"same index twice", entry("1 352 288 2 yard", "x")},
        {"long name", entry("0 352 288 2 " + std::string(32, 'n'), "x")},
        {"control byte in name", entry("0 352 288 2 ya\x01rd", "x")},
        {"format no number", entry("0 352 288 two yard", "x")},
        {"extra word", entry("0 352 288 2 yard side", "x")},
        {"block without its line end", "0 352 288 2 yard 3\r\nabc"},
    };
    for (const Case& c : cases) {
        // The bad entry comes second when it reuses the good one's index.
        std::string payload = std::string(c.what) == std::string("same index twice") ? "2\r\n" + good + c.bad
                                                                                      : "2\r\n" + c.bad + good;
        auto listing = R::cameraListing(payload);
        ASSERT_TRUE(listing) << c.what;
        ASSERT_EQ(listing->cameras.size(), 1u) << c.what;
        EXPECT_EQ(listing->cameras[0].name, "gate") << c.what;
        EXPECT_EQ(listing->skipped, 1) << c.what;
    }
}

// The announced count and block lengths only bound reading. Entries that are announced but absent
// count as skipped, for example 999999 for a count of a million with one entry. Entries past the
// count are ignored.
TEST(dvrRemoteReplyParserTest, ListingCountsAndLengthsNeverReachPastThePayload) {
    const std::string good = entry("0 352 288 2 yard", "x");
    struct Case {
        const char* what;
        std::string payload;
        std::size_t cameras;
    };
    const Case cases[] = {
        {"a million announced", "1000000\r\n" + good, 1},
        {"count beyond the entries", "5\r\n" + good, 1},
        {"count below the entries", "0\r\n" + good, 0},
        {"block longer than the payload", "2\r\n" + good + "1 352 288 2 gate 900\r\nshort\r\n", 1},
        {"block above 256 KiB", "2\r\n" + good + "1 352 288 2 gate 262145\r\n" + std::string(262145, 'x'), 1},
        {"block length below its line end", "2\r\n" + good + "1 352 288 2 gate 1\r\nx", 1},
        {"entry cut before its line end", "2\r\n" + good + "1 352 288", 1},
        {"nothing after the count", "3", 0},
    };
    for (const Case& c : cases) {
        auto listing = R::cameraListing(c.payload);
        ASSERT_TRUE(listing) << c.what;
        EXPECT_EQ(listing->cameras.size(), c.cameras) << c.what;
    }
    EXPECT_EQ(R::cameraListing("1000000\r\n" + good)->skipped, 999999);
    // A size of 0 x 0 passes, though 0 x 288 is skipped above.
    auto unknown = R::cameraListing("1\r\n" + entry("0 0 0 2 yard", "x"));
    ASSERT_EQ(unknown->cameras.size(), 1u) << "a camera without a picture yet has both sides 0";
    EXPECT_EQ(unknown->cameras[0].width, 0);

    // Indexes 0 to 255 are followed by 0 to 43 again. Those 44 repeats are dropped as duplicates,
    // which leaves 256 cameras.
    std::string many = "300\r\n";
    for (int index = 0; index < 300; ++index)
        many += entry(std::to_string(index % 256) + " 352 288 2 cam" + std::to_string(index), "x");
    EXPECT_EQ(R::cameraListing(many)->cameras.size(), 256u);

    // A count line that is not a single non-negative number fails the whole listing, not just one
    // entry.
    for (const char* count : {"", "x", "-1", "1 2", "1099511627776x"})
        EXPECT_FALSE(R::cameraListing(std::string(count) + "\r\n" + good)) << count;
}

// Only "set camera tmpID key type value" passes, with the words before the key matched without
// regard to case. Another command, another object, a missing value, a bool of 5, or a control byte
// in a string each drops the line and adds 1 to dropped.
TEST(dvrRemoteReplyParserTest, OnlyCameraSettingLinesOfTheListedObjectPass) {
    struct Case {
        std::string line;
        bool passes;
    };
    const Case cases[] = {
        {"set camera tmpID framerate int 5", true},
        {"SET Camera TMPID framerate int 5", true},
        {"set camera tmpID name string front door", true},
        {"set camera tmpID gamma float 1.5", true},
        {"quit", false},
        {"run /tmp/evil.mrd", false},
        {"savesettings /tmp/stolen.mrd", false},
        {"adduser eve", false},
        {"set global autorebootdelay int 1", false},
        {"set camera yard framerate int 5", false},
        {"set board tmpID host string x", false},
        {"set camera tmpID framerate bool 5", false},
        {"set camera tmpID framerate int", false},
        {"set camera tmpID name string a\x01" "b", false},
        {"set camera tmpID name string a\rb", false},
    };
    for (const Case& c : cases) {
        auto lines = R::settingLines(c.line + "\n");
        EXPECT_EQ(lines.lines.size(), c.passes ? 1u : 0u) << c.line;
        EXPECT_EQ(lines.dropped, c.passes ? 0 : 1) << c.line;
    }
    // A CR LF ending is stripped and a string value keeps its inner spaces. The empty line is
    // neither kept nor counted, so only "quit" adds to dropped.
    auto lines = R::settingLines("set camera tmpID name string front door\r\n\nset camera tmpID name string abc\nquit\n");
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0].key, "name");
    EXPECT_EQ(lines.lines[0].type, "string");
    EXPECT_EQ(lines.lines[0].value, "front door");
    EXPECT_EQ(lines.lines[1].value, "abc");
    EXPECT_EQ(lines.dropped, 1);
}

// The test expects cells of 11, 12 and 200 to come back as 11 and the cell of 10 as 0. There are
// 1584 cells, one bit each in the 198-byte map.
TEST(dvrRemoteReplyParserTest, FramesFromTheServerReadBackWithTheirMotion) {
    std::array<std::uint8_t, P::motionCells> cells{};
    cells[0] = 11;
    cells[45] = 200;
    cells[1583] = 12;
    cells[7] = 10;
    auto payload = P::framePayload("MPG4", 352, 288, std::string("\x00\x01\x02vop", 6), P::packMotion(cells.data()));
    ASSERT_TRUE(payload);
    auto frame = R::frame(*payload);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->codec, "MPG4");
    EXPECT_EQ(frame->width, 352);
    EXPECT_EQ(frame->height, 288);
    EXPECT_EQ(frame->compressed, std::string("\x00\x01\x02vop", 6));
    auto motion = R::unpackMotion(frame->motionMap);
    for (int cell = 0; cell < R::motionCells; ++cell)
        EXPECT_EQ(motion[cell], cell == 0 || cell == 45 || cell == 1583 ? 11 : 0) << cell;
}

// A frame is "codec width height length" and CR LF, then length bytes, of which the last 198 are
// the motion map. The codec has four letters, both sides are at least 16, the length is 198 to
// 2097152, and all announced bytes must be present.
TEST(dvrRemoteReplyParserTest, FrameHeadersOutOfBoundsDropTheFrame) {
    const std::string motion(198, '\0');
    struct Case {
        const char* what;
        std::string payload;
    };
    const Case cases[] = {
        {"huge sizes", "MPG4 100000 100000 201\r\nabc" + motion},
        {"height below 16", "MPG4 352 8 201\r\nabc" + motion},
        {"data below the motion map", "MPG4 352 288 197\r\n" + motion.substr(1)},
        {"data above a payload", "MPG4 352 288 2097153\r\n" + std::string(2097153, 'x')},
        {"fewer bytes than announced", "MPG4 352 288 300\r\nabc" + motion},
        {"negative length", "MPG4 352 288 -5\r\n" + motion},
        {"codec of three letters", "MPG 352 288 201\r\nabc" + motion},
        {"missing length", "MPG4 352 288\r\nabc" + motion},
        {"no header line end", "MPG4 352 288 201 abc" + motion},
        {"empty", ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(R::frame(c.payload)) << c.what;
    // A large camera's key frame, above the 256 KiB frames of old.
    auto large = R::frame("MPG4 1920 1080 1500000\r\n" + std::string(1500000, 'x'));
    ASSERT_TRUE(large);
    EXPECT_EQ(large->compressed.size(), 1500000u - 198u);
    // With length exactly 198, all of the data is motion map and the compressed part is empty.
    // Bytes past the announced length are ignored.
    auto exact = R::frame("MPG4 352 288 198\r\n" + motion + "trailing");
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->compressed.empty());
    EXPECT_EQ(exact->motionMap.size(), 198u);
}

// Second 1011 lies past the end of 1010 and is not returned. Both the start and the end belong to
// the range.
TEST(dvrRemoteReplyParserTest, TimeRangesReadOnlyTheBitsOfTheirRange) {
    auto payload = P::minuteListPayload(1000, 1010, 900, 2000, {1000, 1003, 1010, 1011});
    ASSERT_TRUE(payload);
    auto range = R::timeRange(*payload);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->start, 1000);
    EXPECT_EQ(range->end, 1010);
    EXPECT_EQ(range->heldStart, 900);
    EXPECT_EQ(range->heldEnd, 2000);
    EXPECT_EQ(range->seconds, (std::vector<std::int64_t>{1000, 1003, 1010}));

    // Bits past end - start in a longer bitmap are not seconds of the range.
    std::string padded = *payload + std::string(8, '\xff');
    EXPECT_EQ(R::timeRange(padded)->seconds, range->seconds);

    // Writes start, end and two zero held bounds as little-endian 32-bit values, which is 16
    // bytes, and then one bitmap byte with all bits set.
    auto header = [](std::uint32_t start, std::uint32_t end) {
        std::string bytes;
        for (std::uint32_t value : {start, end, 0u, 0u})
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        return bytes + std::string(1, '\xff');
    };
    // The parser rejects an end before the start and a span over two days. A span of exactly 2 *
    // 86400 seconds still passes.
    EXPECT_FALSE(R::timeRange(header(1010, 1000)));
    EXPECT_FALSE(R::timeRange(header(0, 4000000000u)));
    EXPECT_FALSE(R::timeRange(header(1000, 1000 + 2 * 86400 + 1)));
    EXPECT_TRUE(R::timeRange(*P::minuteListPayload(1000, 1000 + 2 * 86400, 0, 0, {1000})));
    // Sixteen bytes hold only the header. With no bitmap at all, the range is rejected.
    EXPECT_FALSE(R::timeRange(P::minuteListPayload(1000, 1010, 0, 0, {})->substr(0, 16)));
    // A bitmap shorter than the range gives the seconds it holds.
    EXPECT_EQ(R::timeRange(header(1000, 1100))->seconds.size(), 8u);
}

} // namespace
