#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a remote recorder's client reads from the server, without sockets. Every payload comes
// from another machine, so every count, size and length is checked against a fixed bound before
// anything is sized from it; a value out of bounds drops the entry or the payload, never more.
class dvrRemoteReplyParser {
public:
    // Largest payload the client reads at all; a larger announcement is a protocol error.
    static constexpr std::int64_t maximumPayloadBytes = 2 << 20;
    // Largest frame data (whatever a payload holds: large cameras' key frames take much) and
    // largest settings block of a listed camera the client keeps.
    static constexpr std::int64_t maximumFrameBytes = maximumPayloadBytes;
    static constexpr std::int64_t maximumSettingsBytes = 262144;
    static constexpr int maximumCameras = 256;
    static constexpr int maximumNameLength = 31;
    static constexpr int minimumSide = 16;
    static constexpr int maximumSide = 4096;
    static constexpr int motionMapBytes = 198;
    static constexpr int motionCells = 1584;
    // Value of a cell whose bit is set in a received motion map.
    static constexpr std::uint8_t movingCell = 11;
    // A time-range reply covers at most this many seconds.
    static constexpr std::int64_t maximumRangeSeconds = 2 * 24 * 3600;
    static constexpr int maximumDays = 31;

    // "response <id> <length>".
    struct ResponseHeader {
        enum class Kind {
            // Not a response line: read on.
            other,
            // A response whose payload follows.
            payload,
            // A response line whose id or length cannot be trusted: the stream is lost.
            broken,
        };
        Kind kind = Kind::other;
        int id = 0;
        std::size_t length = 0;
    };
    static ResponseHeader responseHeader(std::string_view line);

    // The version reply as a log may show it: printable characters only, at most 64.
    static std::string printableVersion(std::string_view payload);
    // "login successful"; anything else is a refusal.
    static bool loginSucceeded(std::string_view payload);
    // "access denied" in any letter case.
    static bool accessDenied(std::string_view payload);
    // The server's clock of a ping reply.
    static std::optional<std::int64_t> pingTime(std::string_view payload);
    // "<seconds> <milliseconds>" of a time reply, milliseconds 0-999.
    struct Time {
        std::int64_t seconds = 0;
        int milliseconds = 0;
    };
    static std::optional<Time> time(std::string_view payload);
    // "<count> <day> ...": the days, each 1-31, at most 31 and exactly count of them; anything
    // else gives no days.
    static std::vector<int> dayList(std::string_view payload);

    struct ListedCamera {
        int index = 0;
        int width = 0;
        int height = 0;
        int format = 0;
        std::string name;
        // The camera's setting lines, without the line end that closes the block.
        std::string settingsBlock;
    };
    struct Listing {
        std::vector<ListedCamera> cameras;
        // Entries announced that were not taken.
        std::int64_t skipped = 0;
    };
    // The count line, then per camera "<index> <width> <height> <format> <name> <length>" (sides
    // 16-4096, or both 0 for a camera without a picture yet) and
    // length bytes of settings (their closing CR LF counted). Nothing when the count is no number.
    static std::optional<Listing> cameraListing(std::string_view payload);

    // A setting line of a listed camera that may reach the proxy: "set camera tmpID <key>
    // <type> <value>", type "int", "string" or "float", no control bytes.
    struct SettingLine {
        std::string key;
        std::string type;
        std::string value;
    };
    struct SettingLines {
        std::vector<SettingLine> lines;
        int dropped = 0;
    };
    static SettingLines settingLines(std::string_view block);

    // "<codec> <width> <height> <L>\r\n" then L bytes: the compressed frame and the motion map.
    struct Frame {
        std::string codec;
        int width = 0;
        int height = 0;
        std::string_view compressed;
        std::string_view motionMap;
    };
    // Nothing for a malformed header, sizes out of bounds, L below the motion map or above
    // maximumFrameBytes, or fewer bytes than announced.
    static std::optional<Frame> frame(std::string_view payload);
    // 11 for a set bit, 0 for a clear one, cell k being bit k mod 8 of byte k div 8.
    static std::array<std::uint8_t, motionCells> unpackMotion(std::string_view motionMap);

    // Start, end, the server's held range and the held seconds in [start, end], from the bitmap
    // bits up to end - start only. Nothing for 16 bytes or fewer, end before start or a range of
    // more than maximumRangeSeconds.
    struct TimeRange {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::int64_t heldStart = 0;
        std::int64_t heldEnd = 0;
        std::vector<std::int64_t> seconds;
    };
    static std::optional<TimeRange> timeRange(std::string_view payload);
};
