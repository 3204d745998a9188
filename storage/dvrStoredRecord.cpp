/*
 * Converts between a frame header with its 32-byte storage extension and the bytes that stand in
 * front of each frame in a page file, and checks a read record against its index row. pack writes
 * the layout the recorder stores, parse reads it back with range checks, and matches compares the
 * parsed fields with a row one by one, giving the first mismatch as text. Integers go through
 * put32 and get32, which lay out and read four bytes low byte first.
 */
#include "storage/dvrStoredRecord.h"

#include <cstdio>

namespace {

// Writes value low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void put32(std::uint8_t* to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* from) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(from[i]) << (8 * i);
    return value;
}

// Builds a mismatch reason; snprintf cuts off anything past 159 characters.
std::string describe(const char* what, long long stored, long long indexed) {
    char text[160];
    std::snprintf(text, sizeof text, "%s %lld in the record, %lld in the index", what, stored, indexed);
    return text;
}

} // namespace

// The four compressed stream codes get the 4 MiB limit and every other code gets 262143 bytes; the
// comparison is exact and case-sensitive.
std::uint32_t dvrStoredRecord::maximumStoredBytesOf(std::string_view code) {
    for (std::string_view streamCode : {"H264", "H265", "MPG4", "MJPG"})
        if (code == streamCode)
            return largestStreamFrameBytes;
    return maximumStoredBytes;
}

// The flag and extension length are set on a copy, so the caller's frame is left unchanged. The
// array starts zeroed, so extension bytes 10, 11 and 16 to 31 stay zero. The value 1 at byte 12
// and those zeros are what the page scanner demands.
std::array<std::uint8_t, dvrStoredRecord::prefixSize> dvrStoredRecord::pack(const dvrFrameRecord& frame) {
    dvrFrameRecord stored = frame;
    stored.keyFrame |= extensionFlag;
    stored.extensionLength = extensionSize;
    std::array<std::uint8_t, prefixSize> bytes{};
    const auto header = stored.packHeader();
    std::copy(header.begin(), header.end(), bytes.begin());
    std::uint8_t* extension = bytes.data() + headerSize;
    put32(extension + 0, frame.seconds);
    // Only the part below one second is kept, in microseconds: 1234 milliseconds give 234000.
    put32(extension + 4, (frame.milliseconds % 1000) * 1000);
    extension[8] = static_cast<std::uint8_t>(frame.boardId & 0xff);
    extension[9] = static_cast<std::uint8_t>(frame.input & 0xff);
    put32(extension + 12, 1);
    return bytes;
}

bool dvrStoredRecord::parse(const std::uint8_t* bytes, std::size_t length, Parsed& parsed, std::string& reason) {
    parsed = Parsed{};
    if (bytes == nullptr || length < headerSize || !dvrFrameRecord::unpackHeader(bytes, length, parsed.header)) {
        reason = "the record is cut short";
        return false;
    }
    std::uint32_t extensionLength = 0;
    // With bit 15 clear, any extension length in the header is ignored and the data follows the
    // 220-byte header directly.
    if (parsed.header.keyFrame & extensionFlag) {
        extensionLength = parsed.header.extensionLength;
        if (extensionLength != 0 && extensionLength != extensionSize) {
            reason = "extension length " + std::to_string(extensionLength) + " is neither 0 nor 32";
            return false;
        }
    }
    // The limit here is the readable 4 MiB for every codec, which is wider than what the recorder
    // writes for most codes.
    if (parsed.header.compressedSize == 0 || parsed.header.compressedSize > maximumReadBytes) {
        reason = "data size " + std::to_string(parsed.header.compressedSize) + " is out of range";
        return false;
    }
    parsed.dataOffset = static_cast<std::uint32_t>(headerSize + extensionLength);
    if (extensionLength == extensionSize) {
        if (length < prefixSize) {
            reason = "the extension is cut short";
            return false;
        }
        const std::uint8_t* extension = bytes + headerSize;
        parsed.hasExtension = true;
        parsed.seconds = get32(extension);
        parsed.microseconds = static_cast<std::int32_t>(get32(extension + 4));
        parsed.board = extension[8];
        parsed.input = extension[9];
    }
    return true;
}

bool dvrStoredRecord::matches(const Parsed& parsed, const dvrIndexRow& row, std::string& reason) {
    const dvrFrameRecord& header = parsed.header;
    if (header.compressedSize != row.bytes) {
        reason = describe("size", header.compressedSize, row.bytes);
        return false;
    }
    // The whole flags word is compared, so bit 15 must agree as well as the key-frame bit.
    if (header.keyFrame != row.flags) {
        reason = describe("flags", header.keyFrame, row.flags);
        return false;
    }
    if (header.codeText() != row.codec) {
        reason = "codec " + header.codeText() + " in the record, " + row.codec + " in the index";
        return false;
    }
    if (parsed.hasExtension) {
        // An index may hold a time after 2038 as a negative number: the low 32 bits decide.
        if (parsed.seconds != static_cast<std::uint32_t>(row.time)) {
            reason = describe("time", parsed.seconds, row.time);
            return false;
        }
        if (parsed.microseconds / 1000 != row.milliseconds) {
            reason = describe("milliseconds", parsed.microseconds / 1000, row.milliseconds);
            return false;
        }
        // The extension keeps one byte for each id, so only the row's low byte is compared: device
        // 0x105 matches board 5.
        if (parsed.board != static_cast<std::uint8_t>(row.device & 0xff)) {
            reason = describe("board", parsed.board, row.device);
            return false;
        }
        if (parsed.input != static_cast<std::uint8_t>(row.input & 0xff)) {
            reason = describe("input", parsed.input, row.input);
            return false;
        }
    }
    return true;
}
