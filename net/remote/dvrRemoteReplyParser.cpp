/*
 * Turns the payloads a remote server sends into checked values. responseHeader reads the line that
 * announces each reply, and most of the other functions read one reply kind, returning nullopt, an
 * empty list or false when anything is off. Numbers go through number64, so a partly numeric or
 * too-large word fails instead of wrapping. cameraListing yields settings blocks that settingLines
 * then filters, and frame yields a motion map for unpackMotion; both frame views point into the
 * payload, so it must outlive them.
 */
#include "net/remote/dvrRemoteReplyParser.h"

#include <charconv>
#include <set>

#include "core/console/dvrCommand.h"
#include "core/text/dvrText.h"
#include "net/remote/dvrRemoteProtocol.h"

namespace {

using P = dvrRemoteProtocol;

// Accepts only a whole base-10 word: "12x" stops early and fails, a value beyond 64 bits fails
// with an error, and an empty word, a lone "-" or a leading '+' are turned away first.
std::optional<std::int64_t> number64(std::string_view word) {
    if (word.empty() || word == "-" || word.front() == '+')
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = word.data() + word.size();
    auto [stop, error] = std::from_chars(word.data(), end, value, 10);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

bool inside(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

// Refuses space, control bytes and DEL; bytes of 0x80 and above pass.
bool isNameByte(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

// Lowest byte first: 01 02 00 00 gives 513; at least four bytes must follow at.
std::uint32_t littleEndian(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int shift = 0, i = 0; i < 4; ++i, shift += 8)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << shift;
    return value;
}

} // namespace

dvrRemoteReplyParser::ResponseHeader dvrRemoteReplyParser::responseHeader(std::string_view line) {
    ResponseHeader header;
    auto words = P::splitWords(line);
    if (P::word(words, 0) != "response")
        return header;
    // From here a failure reports the stream as broken, since an untrusted length leaves no way to
    // find where the payload ends.
    header.kind = ResponseHeader::Kind::broken;
    auto id = P::number(P::word(words, 1));
    // Parsed as 64 bits so a huge length fails the bound of 2 << 20 instead of overflowing.
    auto length = number64(P::word(words, 2));
    if (!id || !length || !inside(*length, 0, maximumPayloadBytes))
        return header;
    header.kind = ResponseHeader::Kind::payload;
    header.id = *id;
    header.length = static_cast<std::size_t>(*length);
    return header;
}

std::string dvrRemoteReplyParser::printableVersion(std::string_view payload) {
    std::string text;
    for (char c : payload) {
        // The 64 counts kept characters only, not dropped bytes.
        if (text.size() >= 64)
            break;
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F)
            text.push_back(c);
    }
    return text;
}

bool dvrRemoteReplyParser::loginSucceeded(std::string_view payload) {
    auto words = P::splitWords(payload);
    // Only the first two words are compared, so trailing words still count as success.
    return P::word(words, 0) == "login" && P::word(words, 1) == "successful";
}

bool dvrRemoteReplyParser::accessDenied(std::string_view payload) {
    return dvrText::equalsIgnoringCase(payload, "access denied");
}

std::optional<std::int64_t> dvrRemoteReplyParser::pingTime(std::string_view payload) {
    auto words = P::splitWords(payload);
    if (words.size() != 1)
        return std::nullopt;
    return number64(words[0]);
}

std::optional<dvrRemoteReplyParser::Time> dvrRemoteReplyParser::time(std::string_view payload) {
    auto words = P::splitWords(payload);
    if (words.size() != 2)
        return std::nullopt;
    auto seconds = number64(words[0]);
    auto milliseconds = P::number(words[1]);
    // "1700 5" gives {1700, 5}; "1700 1000" or "-1 0" gives nothing.
    if (!seconds || *seconds < 0 || !milliseconds || !inside(*milliseconds, 0, 999))
        return std::nullopt;
    return Time{*seconds, *milliseconds};
}

std::vector<int> dvrRemoteReplyParser::dayList(std::string_view payload) {
    auto words = P::splitWords(payload);
    auto count = P::number(P::word(words, 0));
    // "2 3 17" gives {3, 17}, but "2 3" or "2 3 17 20" gives an empty list, the same as a count of
    // 0.
    if (!count || !inside(*count, 0, maximumDays) || words.size() != static_cast<std::size_t>(*count) + 1)
        return {};
    std::vector<int> days;
    for (std::size_t at = 1; at < words.size(); ++at) {
        auto day = P::number(words[at]);
        if (!day || !inside(*day, 1, 31))
            return {};
        days.push_back(*day);
    }
    return days;
}

std::optional<dvrRemoteReplyParser::Listing> dvrRemoteReplyParser::cameraListing(std::string_view payload) {
    std::size_t lineEnd = payload.find("\r\n");
    auto countWords = P::splitWords(payload.substr(0, lineEnd));
    // The first line must be one non-negative number; without any CR LF the whole payload is that
    // line.
    auto announced = countWords.size() == 1 ? number64(countWords[0]) : std::nullopt;
    if (!announced || *announced < 0)
        return std::nullopt;
    Listing listing;
    listing.skipped = *announced;
    // A count with nothing behind it yields no cameras, all of them counted as skipped.
    if (lineEnd == std::string_view::npos)
        return listing;
    std::set<int> indexes;
    std::size_t at = lineEnd + 2;
    std::int64_t read = 0;
    // Stops at the announced count, at maximumCameras or at the payload's end, whichever comes
    // first.
    for (; read < *announced && read < maximumCameras && at < payload.size(); ++read) {
        lineEnd = payload.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            break;
        auto words = P::splitWords(payload.substr(at, lineEnd - at));
        // The length is the last word, so an entry with a word too many can still be passed over.
        auto settingsLength = words.size() >= 6 ? number64(words.back()) : std::nullopt;
        // lineEnd marks a found CR LF, so blockAt never passes the payload size and the
        // subtraction below cannot wrap; a length of at least 2 keeps the closing CR LF test in
        // range.
        const std::size_t blockAt = lineEnd + 2;
        // Without a trustworthy block length the next entry cannot be found.
        if (!settingsLength || !inside(*settingsLength, 2, maximumSettingsBytes) ||
            static_cast<std::size_t>(*settingsLength) > payload.size() - blockAt)
            break;
        std::string_view block = payload.substr(blockAt, static_cast<std::size_t>(*settingsLength));
        // The cursor moves past the block before the entry is judged, so a rejected entry is
        // passed over and the next one still lines up.
        at = blockAt + block.size();
        auto index = P::number(P::word(words, 0));
        auto width = P::number(P::word(words, 1));
        auto height = P::number(P::word(words, 2));
        auto format = P::number(P::word(words, 3));
        std::string_view name = P::word(words, 4);
        // A camera that has no picture yet is listed with both sides 0: its size comes with its frames.
        const bool unknownSize = width == 0 && height == 0;
        // A repeated index keeps the first entry; later ones are dropped. Width 0 with height 480
        // fails, being neither unknown nor in range.
        bool good = words.size() == 6 && index && inside(*index, 0, maximumCameras - 1) && !indexes.count(*index) &&
                    width && height &&
                    (unknownSize || (inside(*width, minimumSide, maximumSide) && inside(*height, minimumSide, maximumSide))) &&
                    format && !name.empty() &&
                    name.size() <= maximumNameLength && block.substr(block.size() - 2) == "\r\n";
        for (char c : name)
            good = good && isNameByte(c);
        if (!good)
            continue;
        indexes.insert(*index);
        listing.cameras.push_back(
            {*index, *width, *height, *format, std::string(name), std::string(block.substr(0, block.size() - 2))});
    }
    // Announced minus taken: 5 announced and 3 taken gives 2, covering rejected entries and those
    // cut off by the loop's bounds or a bad length.
    listing.skipped -= static_cast<std::int64_t>(listing.cameras.size());
    return listing;
}

dvrRemoteReplyParser::SettingLines dvrRemoteReplyParser::settingLines(std::string_view block) {
    SettingLines result;
    std::size_t at = 0;
    // Splits at LF and trims one CR, so CR LF and bare LF both work and a last line without an end
    // is still read.
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string_view::npos)
            end = block.size();
        std::string_view line = block.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are not counted as dropped.
        if (P::splitWords(line).empty())
            continue;
        dvrCommand command = dvrCommand::parse(line);
        const std::string& type = command.argument(3);
        // camera and tmpID match in any case, but the type must be exactly "int", "string" or
        // "float".
        bool good = !P::hasControlByte(line) && command.isValid() && command.isWord("set") &&
                    command.argumentCount() == 5 && dvrText::equalsIgnoringCase(command.argument(0), "camera") &&
                    dvrText::equalsIgnoringCase(command.argument(1), "tmpID") && !command.argument(2).empty() &&
                    (type == "int" || type == "string" || type == "float");
        if (!good) {
            ++result.dropped;
            continue;
        }
        result.lines.push_back({command.argument(2), type, command.argument(4)});
    }
    return result;
}

std::optional<dvrRemoteReplyParser::Frame> dvrRemoteReplyParser::frame(std::string_view payload) {
    std::size_t lineEnd = payload.find("\r\n");
    // The header line must end within the first 64 bytes.
    if (lineEnd == std::string_view::npos || lineEnd > 64)
        return std::nullopt;
    auto words = P::splitWords(payload.substr(0, lineEnd));
    auto width = P::number(P::word(words, 1));
    auto height = P::number(P::word(words, 2));
    auto length = number64(P::word(words, 3));
    std::string_view codec = P::word(words, 0);
    // L of at least motionMapBytes keeps the motion-map split below from underflowing.
    if (words.size() != 4 || codec.size() != 4 || !width || !inside(*width, minimumSide, maximumSide) || !height ||
        !inside(*height, minimumSide, maximumSide) || !length || !inside(*length, motionMapBytes, maximumFrameBytes))
        return std::nullopt;
    std::string_view data = payload.substr(lineEnd + 2);
    // Bytes after L are ignored; fewer than L fail.
    if (data.size() < static_cast<std::size_t>(*length))
        return std::nullopt;
    data = data.substr(0, static_cast<std::size_t>(*length));
    Frame frame;
    frame.codec = std::string(codec);
    frame.width = *width;
    frame.height = *height;
    // With L = 1198, compressed is the first 1000 bytes and motionMap the last 198.
    frame.compressed = data.substr(0, data.size() - motionMapBytes);
    frame.motionMap = data.substr(data.size() - motionMapBytes);
    return frame;
}

std::array<std::uint8_t, dvrRemoteReplyParser::motionCells> dvrRemoteReplyParser::unpackMotion(
    std::string_view motionMap) {
    std::array<std::uint8_t, motionCells> cells{};
    // A short map leaves the remaining cells 0.
    for (int cell = 0; cell < motionCells && static_cast<std::size_t>(cell / 8) < motionMap.size(); ++cell)
        if (static_cast<unsigned char>(motionMap[cell / 8]) & (1u << (cell % 8)))
            cells[cell] = movingCell;
    return cells;
}

std::optional<dvrRemoteReplyParser::TimeRange> dvrRemoteReplyParser::timeRange(std::string_view payload) {
    // Needs the 16 header bytes plus at least one bitmap byte.
    if (payload.size() <= 16)
        return std::nullopt;
    TimeRange range;
    range.start = littleEndian(payload, 0);
    range.end = littleEndian(payload, 4);
    range.heldStart = littleEndian(payload, 8);
    range.heldEnd = littleEndian(payload, 12);
    // Bounds the loop below at 172800 + 1 bits.
    if (range.end < range.start || range.end - range.start > maximumRangeSeconds)
        return std::nullopt;
    std::string_view bitmap = payload.substr(16);
    // Bit k means second start + k; a short bitmap limits the count and extra bytes are ignored:
    // start 100, end 109, bitmap 05 00 give 10 bits and seconds 100 and 102.
    const std::int64_t bits = std::min<std::int64_t>(range.end - range.start + 1, std::int64_t(bitmap.size()) * 8);
    for (std::int64_t bit = 0; bit < bits; ++bit)
        if (static_cast<unsigned char>(bitmap[static_cast<std::size_t>(bit / 8)]) & (1u << (bit % 8)))
            range.seconds.push_back(range.start + bit);
    return range;
}
