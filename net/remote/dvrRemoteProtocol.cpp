/*
 * Reads and writes the remote wire format. splitWords, word and number read command lines as views
 * without copying, and parseRequestLine checks the numbers of a request line. The payload builders
 * produce text headers or little-endian binary, checking sizes against maximumPayloadBytes before
 * anything large is built.
 */
#include "net/remote/dvrRemoteProtocol.h"

#include <charconv>
#include <limits>

namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendLittleEndian(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

std::vector<std::string_view> dvrRemoteProtocol::splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSeparator(line[at]))
            ++at;
        std::size_t end = at;
        while (end < line.size() && !isSeparator(line[end]))
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string_view dvrRemoteProtocol::word(const std::vector<std::string_view>& words, std::size_t index) {
    return index < words.size() ? words[index] : std::string_view{};
}

std::optional<int> dvrRemoteProtocol::number(std::string_view word) {
    if (word.empty() || word == "-" || word.front() == '+')
        return std::nullopt;
    int value = 0;
    const char* end = word.data() + word.size();
    // from_chars must consume the whole word and stay in int range. "12x" fails on stop != end,
    // and "99999999999" fails on its error code.
    auto [stop, error] = std::from_chars(word.data(), end, value, 10);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

bool dvrRemoteProtocol::hasControlByte(std::string_view line) {
    for (char c : line) {
        auto byte = static_cast<unsigned char>(c);
        // Tab passes; CR, LF, NUL and DEL do not, so "a\rb" is refused.
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            return true;
    }
    return false;
}

std::string_view dvrRemoteProtocol::consoleText(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && isSeparator(line[at]))
        ++at;
    while (at < line.size() && !isSeparator(line[at]))
        ++at;
    // The one character after the word belongs to the separator.
    if (at + 1 >= line.size())
        return {};
    return line.substr(at + 1);
}

std::optional<dvrRemoteProtocol::RequestLine> dvrRemoteProtocol::parseRequestLine(
    const std::vector<std::string_view>& words) {
    auto id = number(word(words, 1));
    auto period = number(word(words, 2));
    auto length = number(word(words, 3));
    // All three words must be numbers. id and period may be negative, but length must lie within
    // 0..maximumRequestLength.
    if (!id || !period || !length || *length < 0 || *length > maximumRequestLength)
        return std::nullopt;
    return RequestLine{*id, *period, *length};
}

std::string dvrRemoteProtocol::responseHeader(int id, std::size_t payloadLength) {
    return "\r\nresponse " + std::to_string(id) + " " + std::to_string(payloadLength) + "\r\n";
}

std::string dvrRemoteProtocol::versionPayload() {
    return std::to_string(protocolVersion) + " Mirdal DVR Remote\r\n";
}

std::string dvrRemoteProtocol::pongLine(std::int64_t now) {
    return "100 pong " + std::to_string(now) + "\r\n";
}

std::string dvrRemoteProtocol::dayListPayload(const std::vector<int>& days) {
    // {3, 17} gives "2 3 17"; an empty list gives "0".
    std::string out = std::to_string(days.size());
    for (int day : days)
        out += " " + std::to_string(day);
    return out;
}

std::string dvrRemoteProtocol::timePayload(std::optional<std::pair<std::int64_t, int>> time) {
    if (!time)
        return "0";
    // {12, 250} gives "12 250".
    return std::to_string(time->first) + " " + std::to_string(time->second);
}

// cells must hold motionCells (1584) values. If cell 9 is above the threshold, bit 1 of byte 1 is
// set.
dvrRemoteProtocol::MotionMap dvrRemoteProtocol::packMotion(const std::uint8_t* cells) {
    MotionMap map{};
    for (int cell = 0; cell < motionCells; ++cell)
        if (cells[cell] > motionThreshold)
            map[static_cast<std::size_t>(cell / 8)] |= static_cast<std::uint8_t>(1u << (cell % 8));
    return map;
}

std::optional<std::string> dvrRemoteProtocol::framePayload(std::string_view codec, int width, int height,
                                                           std::string_view compressed, const MotionMap& motion) {
    // dataLength includes the 198-byte motion map, matching the L written in the header.
    const std::size_t dataLength = compressed.size() + motion.size();
    std::string header = std::string(codec) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                         std::to_string(dataLength) + "\r\n";
    // The text header is counted too, so the whole payload stays within maximumPayloadBytes.
    if (header.size() + dataLength > maximumPayloadBytes)
        return std::nullopt;
    std::string out;
    out.reserve(header.size() + dataLength);
    out += header;
    out += compressed;
    out.append(reinterpret_cast<const char*>(motion.data()), motion.size());
    return out;
}

dvrRemoteProtocol::Listing dvrRemoteProtocol::cameraListing(const std::vector<ListedCamera>& cameras) {
    // Entries first, so the count in front can only be written once the cameras that fit are known.
    std::string entries;
    Listing listing;
    for (std::size_t position = 0; position < cameras.size(); ++position) {
        const ListedCamera& camera = cameras[position];
        if (camera.settingsBlock.size() > maximumSettingsBlockBytes)
            continue;
        // The index written is the count listed so far, not position, so indexes stay 0, 1, 2…
        // even after skipped cameras. The announced block length adds 2 for the CRLF after the
        // block.
        std::string entry = std::to_string(listing.listed.size()) + " " + std::to_string(camera.width) + " " +
                            std::to_string(camera.height) + " " + std::to_string(camera.format) + " " +
                            camera.name + " " + std::to_string(camera.settingsBlock.size() + 2) + "\r\n" +
                            camera.settingsBlock + "\r\n";
        // Room for the count line of every camera there could be.
        const std::size_t countRoom = std::to_string(cameras.size()).size() + 2;
        // A camera that does not fit is skipped, but later, smaller ones may still be added.
        if (countRoom + entries.size() + entry.size() > maximumPayloadBytes)
            continue;
        entries += entry;
        listing.listed.push_back(position);
    }
    listing.payload = std::to_string(listing.listed.size()) + "\r\n" + entries;
    return listing;
}

std::optional<std::string> dvrRemoteProtocol::minuteListPayload(std::uint32_t start, std::uint32_t end,
                                                                std::uint32_t heldStart, std::uint32_t heldEnd,
                                                                const std::vector<std::uint32_t>& heldSeconds) {
    std::string out;
    appendLittleEndian(out, start);
    appendLittleEndian(out, end);
    appendLittleEndian(out, heldStart);
    appendLittleEndian(out, heldEnd);
    // An inverted range yields only the 16 header bytes, with no bitmap.
    if (end < start)
        return out;
    // Done in 64 bits because start 0 with end 0xFFFFFFFF spans 2^32 seconds. Start 100 and end
    // 109 give 10 seconds and 2 bitmap bytes.
    const std::uint64_t seconds = std::uint64_t{end} - start + 1;
    const std::uint64_t bitmapBytes = (seconds + 7) / 8;
    if (out.size() + bitmapBytes > maximumPayloadBytes)
        return std::nullopt;
    const std::size_t bitmapAt = out.size();
    out.resize(bitmapAt + static_cast<std::size_t>(bitmapBytes), '\0');
    for (std::uint32_t second : heldSeconds) {
        if (second < start || second > end)
            continue;
        const std::uint32_t bit = second - start;
        // With start 100, second 109 is bit 9, which sets bit 1 of bitmap byte 1. Seconds outside
        // the range are ignored, and repeats set the same bit again.
        out[bitmapAt + bit / 8] = static_cast<char>(static_cast<unsigned char>(out[bitmapAt + bit / 8]) | (1u << (bit % 8)));
    }
    return out;
}
