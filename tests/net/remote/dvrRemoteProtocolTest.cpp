/*
 * Checks the pure helpers of the remote protocol. It covers splitting lines into words and parsing
 * strict decimal numbers, validating request lines and extracting console text. It also covers
 * spotting control bytes and the exact byte layout of the payloads the server sends: headers,
 * version, pong, day and time lists, motion maps, frames, camera listings and minute lists. None
 * of it opens a socket.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/remote/dvrRemoteProtocol.h"

namespace {

using P = dvrRemoteProtocol;

TEST(dvrRemoteProtocolTest, WordsSplitAtBlanksTabsAndLineBreaks) {
    // Blanks, tabs, CR and LF all separate words and runs of them collapse, so this line yields
    // request, 5, -1 and 11.
    auto words = P::splitWords("  request\t5 \r\n-1  11\n");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], "request");
    EXPECT_EQ(words[2], "-1");
    EXPECT_EQ(words[3], "11");
    // Asking for a word past the end gives an empty string instead of failing.
    EXPECT_EQ(P::word(words, 9), "");
    EXPECT_TRUE(P::splitWords(" \t\r\n").empty());
}

TEST(dvrRemoteProtocolTest, OnlyWholeDecimalWordsInTheSignedRangeAreNumbers) {
    struct Case {
        const char* word;
        std::optional<int> value;
    };
    // Only an optional '-' followed by decimal digits, within the 32-bit signed range, is a
    // number. So "+5", hex, exponents, leading blanks, trailing letters and 2147483648 are all
    // refused. The lowest value is written as -2147483647 - 1 because the literal 2147483648 does
    // not fit in an int.
    const Case cases[] = {
        {"0", 0},          {"-1", -1},          {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", {}}, {"1099511627776", {}}, {"", {}},                  {"-", {}},
        {"+5", {}},        {"5x", {}},          {"0x10", {}},               {" 5", {}},
        {"1e3", {}},       {"--1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::number(c.word), c.value) << c.word;
}

TEST(dvrRemoteProtocolTest, RequestLinesNeedThreeNumbersAndALengthThatFitsTheBuffer) {
    struct Case {
        const char* line;
        bool accepted;
    };
    // A request needs an id, a period and a length, all numbers. The length must lie from 0 to
    // 1023: 1023 passes while 1024 and -1 fail.
    const Case cases[] = {
        {"request 5 -1 11", true},  {"request 5 40 0", true},      {"request 5 40 1023", true},
        {"request 5 40 1024", false}, {"request 5 40 -1", false},  {"request 5 40 1099511627776", false},
        {"request x -1 11", false}, {"request 5 -1", false},       {"request 5 soon 3", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::parseRequestLine(P::splitWords(c.line)).has_value(), c.accepted) << c.line;
    auto request = P::parseRequestLine(P::splitWords("request 7 40 9"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 7);
    EXPECT_EQ(request->period, 40);
    EXPECT_EQ(request->length, 9);
}

TEST(dvrRemoteProtocolTest, TextPayloadsAndHeadersAreByteExact) {
    // A response is a CRLF, then "response <id> <length>" and a CRLF, then exactly <length>
    // payload bytes. The version payload is 21 bytes including its own CRLF.
    EXPECT_EQ(P::responseHeader(5, 21) + P::versionPayload(), "\r\nresponse 5 21\r\n2 Mirdal DVR Remote\r\n");
    EXPECT_EQ(P::versionPayload().size(), 21u);
    EXPECT_EQ(P::pongLine(1718000000), "100 pong 1718000000\r\n");
    // The day list starts with the count, so an empty list is just "0". An unknown time is
    // likewise "0", and a known time gives seconds and then milliseconds.
    EXPECT_EQ(P::dayListPayload({1, 5, 17}), "3 1 5 17");
    EXPECT_EQ(P::dayListPayload({}), "0");
    EXPECT_EQ(P::timePayload(std::nullopt), "0");
    EXPECT_EQ(P::timePayload(std::pair<std::int64_t, int>{1700000000, 250}), "1700000000 250");
}

TEST(dvrRemoteProtocolTest, ConsoleTextIsTheRestAfterTheWordAndOneSeparator) {
    struct Case {
        const char* line;
        const char* text;
    };
    // Leading blanks before "console" are skipped and exactly one separator after it is removed,
    // so "console  two" keeps one blank and a bare "console" gives an empty text.
    const Case cases[] = {
        {"console set camera cam1 name x", "set camera cam1 name x"},
        {"console  two", " two"},
        {"console", ""},
        {"console ", ""},
        {"  console dome 1 left", "dome 1 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P::consoleText(c.line), c.text) << c.line;
}

TEST(dvrRemoteProtocolTest, ControlBytesOtherThanTabAreFound) {
    // A tab is allowed inside console text, but a newline would let a second command follow, so it
    // counts as a control byte, as do NUL and DEL.
    EXPECT_FALSE(P::hasControlByte("set camera cam1 name\tgate"));
    EXPECT_TRUE(P::hasControlByte("set camera cam1 name x\nquit"));
    EXPECT_TRUE(P::hasControlByte(std::string("a\0b", 3)));
    EXPECT_TRUE(P::hasControlByte("a\x7F"));
    // Bytes of 0x80 and above, as in UTF-8 text, are not control bytes.
    EXPECT_FALSE(P::hasControlByte("caf\xC3\xA9"));
}

TEST(dvrRemoteProtocolTest, MotionCellsAboveTenSetTheirBitLeastSignificantFirst) {
    std::array<std::uint8_t, P::motionCells> cells{};
    cells[0] = 11;              // byte 0 bit 0
    // Cell 9 is the second bit of byte 1 (9 = 8 + 1), hence 0x02.
    cells[9] = 200;             // byte 1 bit 1
    cells[10] = 10;             // at the threshold: not set
    cells[1 * 44 + 3] = 12;     // row 1, column 3: cell 47, byte 5 bit 7
    // The last cell ends up in bit 7 of byte 197, which makes the whole map 198 bytes.
    cells[P::motionCells - 1] = 255;
    auto map = P::packMotion(cells.data());
    std::array<std::uint8_t, P::motionMapBytes> expected{};
    expected[0] = 0x01;
    expected[1] = 0x02;
    expected[5] = 0x80;
    expected[197] = 0x80;
    EXPECT_EQ(map, expected);
}

TEST(dvrRemoteProtocolTest, FramePayloadCarriesTheFrameThenTheMotionMap) {
    P::MotionMap motion{};
    motion[0] = 0xAB;
    // The header's length counts the frame and the motion map: 4654 + 198 = 4852.
    auto payload = P::framePayload("MPG4", 704, 576, std::string(4654, 'x'), motion);
    ASSERT_TRUE(payload);
    const std::string header = "MPG4 704 576 4852\r\n";
    ASSERT_EQ(payload->size(), header.size() + 4852);
    EXPECT_EQ(payload->substr(0, header.size()), header);
    // The motion map follows the frame bytes directly, so its first byte sits right after the 4654
    // 'x' bytes.
    EXPECT_EQ(static_cast<unsigned char>((*payload)[header.size() + 4654]), 0xAB);
    // A frame of maximumPayloadBytes leaves no room for the header and map, so no payload is
    // built.
    EXPECT_FALSE(P::framePayload("MPG4", 704, 576, std::string(P::maximumPayloadBytes, 'x'), motion));
}

TEST(dvrRemoteProtocolTest, ListingCountsOnlyTheCamerasItCarries) {
    const std::string block = "set camera tmpID name Entrance\r\n";
    std::vector<P::ListedCamera> cameras{
        {704, 576, 2, "Entrance", block},
        {704, 576, 2, "Huge", std::string(P::maximumSettingsBlockBytes + 1, 'x')},
        {352, 288, 2, "Yard", "x"},
    };
    // Huge is skipped because its settings block exceeds maximumSettingsBlockBytes. listed keeps
    // the input indices {0, 2}, while the payload renumbers the cameras it carries as 0 and 1.
    auto listing = P::cameraListing(cameras);
    EXPECT_EQ(listing.listed, (std::vector<std::size_t>{0, 2}));
    // Each entry's length counts its block plus the CRLF after it, so it is block.size() + 2, and
    // for Yard's block "x" it is 3.
    EXPECT_EQ(listing.payload, "2\r\n0 704 576 2 Entrance " + std::to_string(block.size() + 2) + "\r\n" + block +
                                   "\r\n1 352 288 2 Yard 3\r\nx\r\n");

    // Cameras that would push the listing past its bound are left out, later small ones still fit.
    std::vector<P::ListedCamera> many(10, P::ListedCamera{704, 576, 2, "Big", std::string(250u << 10, 'y')});
    many.push_back({704, 576, 2, "Small", "z"});
    auto bounded = P::cameraListing(many);
    EXPECT_LE(bounded.payload.size(), P::maximumPayloadBytes);
    ASSERT_EQ(bounded.listed.size(), 9u);
    EXPECT_EQ(bounded.listed.back(), 10u);
    EXPECT_EQ(bounded.payload.substr(0, 3), "9\r\n");
}

TEST(dvrRemoteProtocolTest, MinuteListIsLittleEndianWithOneBitPerSecond) {
    // Seconds 1700000000 to 1700000009 span 10 seconds, so 2 bitmap bytes. The times at offsets 0
    // and 3 give 0x09 in the first byte and offset 9 gives 0x02 in the second. 1700000010 and
    // 1699999999 lie outside the span and set nothing.
    auto payload = P::minuteListPayload(1700000000, 1700000009, 1699990000, 1700000100,
                                        {1700000000, 1700000003, 1700000009, 1700000010, 1699999999});
    ASSERT_TRUE(payload);
    // The four time arguments come first as 32-bit little-endian words in argument order, making
    // 16 bytes, followed by the bitmap.
    const std::string expected = std::string("\x00\xF1\x53\x65", 4) + std::string("\x09\xF1\x53\x65", 4) +
                                 std::string("\xF0\xC9\x53\x65", 4) + std::string("\x64\xF1\x53\x65", 4) +
                                 std::string("\x09\x02", 2);
    EXPECT_EQ(*payload, expected);

    // When the end lies before the start, the payload is only the 16 bytes of times with no
    // bitmap.
    auto backwards = P::minuteListPayload(20, 10, 0, 0, {15});
    ASSERT_TRUE(backwards);
    EXPECT_EQ(backwards->size(), 16u);
    // A span of one second at the largest 32-bit value still works: one bitmap byte with bit 0
    // set, 17 bytes in all.
    auto single = P::minuteListPayload(4294967295u, 4294967295u, 0, 0, {4294967295u});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 17u);
    EXPECT_EQ((*single)[16], '\x01');
    // A span covering the whole 32-bit range yields no payload.
    EXPECT_FALSE(P::minuteListPayload(0, 4294967295u, 0, 0, {}));
}

} // namespace
