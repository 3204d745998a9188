#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The remote-access wire format without sockets: splitting and reading command lines, and
// building response headers and payloads. Everything read here comes from the network, so every
// count and length is checked against a fixed bound before it is used.
class dvrRemoteProtocol {
public:
    static constexpr int protocolVersion = 2;
    // Longest command line; the rest of a longer line is read as the next line.
    static constexpr int maximumLineLength = 1024;
    // Longest request text announced by a "request" line.
    static constexpr int maximumRequestLength = 1023;
    // Largest response payload, and largest settings block of one listed camera.
    static constexpr std::size_t maximumPayloadBytes = 2u << 20;
    static constexpr std::size_t maximumSettingsBlockBytes = 256u << 10;

    static constexpr int motionColumns = 44;
    static constexpr int motionRows = 36;
    static constexpr int motionCells = motionColumns * motionRows;
    static constexpr int motionMapBytes = motionCells / 8;
    // A cell is marked in the motion map when its motion value is above this.
    static constexpr int motionThreshold = 10;

    using MotionMap = std::array<std::uint8_t, motionMapBytes>;

    // Words separated by runs of blanks, tabs, CR and LF; views into line.
    static std::vector<std::string_view> splitWords(std::string_view line);
    // The word at index, or "" past the end.
    static std::string_view word(const std::vector<std::string_view>& words, std::size_t index);
    // A whole word of decimal digits with an optional leading minus, within the 32-bit signed
    // range; anything else is not a number.
    static std::optional<int> number(std::string_view word);

    // Whether the line holds a byte that must never reach the interpreter or a settings file
    // (control bytes other than tab, and DEL).
    static bool hasControlByte(std::string_view line);
    // What a "console" line hands to the interpreter: everything after the first word and the one
    // character after it; empty when nothing follows.
    static std::string_view consoleText(std::string_view line);

    // "request <id> <period> <length>": all three numbers, length 0..maximumRequestLength.
    struct RequestLine {
        int id = 0;
        int period = 0;
        int length = 0;
    };
    static std::optional<RequestLine> parseRequestLine(const std::vector<std::string_view>& words);

    // "\r\nresponse <id> <length>\r\n".
    static std::string responseHeader(int id, std::size_t payloadLength);
    // "2 Mirdal DVR Remote\r\n".
    static std::string versionPayload();
    // The "ping" line's reply.
    static std::string pongLine(std::int64_t now);
    // "<days> <d1> ... <dn>", no trailing blank.
    static std::string dayListPayload(const std::vector<int>& days);
    // "<seconds> <milliseconds>", or "0" without a playback view.
    static std::string timePayload(std::optional<std::pair<std::int64_t, int>> time);

    // Cell k (row * 44 + column) is bit k mod 8 of byte k div 8, set when its value is above 10.
    static MotionMap packMotion(const std::uint8_t* cells);
    // "<codec> <width> <height> <L>\r\n" followed by the compressed frame and the motion map, L
    // being their total length. Nothing when the frame does not fit a payload.
    static std::optional<std::string> framePayload(std::string_view codec, int width, int height,
                                                   std::string_view compressed, const MotionMap& motion);

    // A camera offered for a listing.
    struct ListedCamera {
        int width = 0;
        int height = 0;
        int format = 0;
        std::string name;
        // The camera's setting lines under the object name "tmpID".
        std::string settingsBlock;
    };
    struct Listing {
        std::string payload;
        // Positions in the offered list of the cameras listed, in listing order: the protocol's
        // camera indexes.
        std::vector<std::size_t> listed;
    };
    // Cameras whose block exceeds maximumSettingsBlockBytes, or which would make the payload
    // exceed maximumPayloadBytes, are left out of count and list alike.
    static Listing cameraListing(const std::vector<ListedCamera>& cameras);

    // The held seconds of a time range as raw bytes: start, end, held start, held end (32-bit,
    // little endian), then one bit per second of [start, end], LSB first, set for the seconds in
    // heldSeconds. Nothing when the bitmap would not fit a payload.
    static std::optional<std::string> minuteListPayload(std::uint32_t start, std::uint32_t end,
                                                        std::uint32_t heldStart, std::uint32_t heldEnd,
                                                        const std::vector<std::uint32_t>& heldSeconds);
};
