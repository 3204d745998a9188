/*
 * Turns a status copy into the JSON text of /status.json. Small helpers build each piece: Members
 * writes one object's members in call order, list joins already written items, and quoted escapes
 * every string. write assembles the top level by hand so that each member sits on its own line. It
 * leaves out cameras whose group is not 0 and keeps only the file name of the page file.
 */
#include "net/status/dvrStatusJson.h"

#include "core/text/dvrText.h"

namespace {

const char* boolean(bool value) { return value ? "true" : "false"; }

// Only these three overloads exist, so an unsigned 32-bit value would be ambiguous; callers widen
// such values first, as with the page files below.
std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(std::uint64_t value) { return std::to_string(value); }
std::string number(int value) { return std::to_string(value); }

// Seconds since 1970, or null when there is no such time.
std::string timeOrNull(std::int64_t seconds) { return seconds < 0 ? "null" : std::to_string(seconds); }

// One object's members, written in the order they are added.
class Members {
public:
    // The first member opens the brace and each later one is preceded by ", ". For example,
    // add("a", "1").add("b", "2") builds {"a": 1, "b": 2} after close.
    Members& add(std::string_view key, const std::string& json) {
        text_.append(text_.empty() ? "{" : ", ").append(dvrStatusJson::quoted(key)).append(": ").append(json);
        return *this;
    }
    Members& text(std::string_view key, std::string_view value) { return add(key, dvrStatusJson::quoted(value)); }
    // With no members added, this gives "{}".
    std::string close() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string text_;
};

// An array of items, one a line under the top level's members, or all on one line.
std::string list(const std::vector<std::string>& items, bool lines) {
    if (items.empty())
        return "[]";
    // Without lines, items a and b give "[a, b]". With lines they give "[", then "\n    a,", then
    // "\n    b", then "\n  ]", so the closing bracket lines up under the two-space top-level
    // members.
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text.append(i ? "," : "").append(lines ? "\n    " : i ? " " : "").append(items[i]);
    return text + (lines ? "\n  ]" : "]");
}

// Members in this fixed order, in snake case. The measured framerate has two decimals, and empty
// name, board or state become "".
std::string camera(const dvrRecorderStatus::Camera& c) {
    return Members()
        .add("number", number(c.number))
        .text("name", c.name)
        .text("board", c.board)
        .add("input", number(c.input))
        .add("running", boolean(c.running))
        .add("framerate", number(c.framerate))
        .add("measured_framerate", dvrText::fixed(c.measuredFramerate, 2))
        .text("recording", c.recording)
        .add("frames_grabbed", number(c.framesGrabbed))
        .add("frames_recorded", number(c.framesRecorded))
        .add("frames_dropped", number(c.framesDropped))
        .add("failed_grabs", number(c.failedGrabs))
        .add("signal", boolean(c.signal))
        .add("pictures", boolean(c.pictures))
        .text("state", c.state)
        .close();
}

// For the page file, find_last_of returns npos when there is no '/'. npos + 1 wraps to 0, so the
// whole name is kept; "x/y" gives "y". Drives with an unknown free space report null.
std::string storage(const dvrRecorderStatus::Storage& s) {
    std::vector<std::string> drives;
    for (const dvrRecorderStatus::Drive& drive : s.drives)
        drives.push_back(Members()
                             .text("letter", std::string(1, drive.letter))
                             .add("page_files", number(std::uint64_t{drive.pageFiles}))
                             .add("free_bytes", drive.freeKnown ? number(drive.freeBytes) : "null")
                             .close());
    // The page file by its name alone: where the drives lie is nobody else's business.
    std::string pageFile = s.pageFile.substr(s.pageFile.find_last_of('/') + 1);
    return Members()
        .add("present", boolean(s.present))
        .add("drives", list(drives, false))
        .text("page_file", pageFile)
        .add("queued_frames", number(s.queuedFrames))
        .add("queue_capacity", number(s.queueCapacity))
        .add("index_rows", number(s.indexRows))
        .add("oldest_recording", timeOrNull(s.oldestRecording))
        .add("newest_recording", timeOrNull(s.newestRecording))
        .add("frames_stored", number(s.framesStored))
        .add("frames_lost", number(s.framesLost))
        .close();
}

} // namespace

// Works on the output of dvrText::validUtf8, one char at a time. Bytes from 0x80 up are copied as
// they are, so multibyte sequences pass through whole.
std::string dvrStatusJson::quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : dvrText::validUtf8(text)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out.append("\\u00").push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    return out + "\"";
}

// Boards are all listed, while cameras are filtered by group. Numbers and booleans are written
// bare, and every string goes through quoted.
std::string dvrStatusJson::write(const dvrRecorderStatus& status) {
    std::vector<std::string> boards;
    for (const dvrRecorderStatus::Board& board : status.boards)
        boards.push_back(Members()
                             .text("name", board.name)
                             .text("kind", board.kind)
                             .text("state", board.started ? "started" : "stopped")
                             .close());
    std::vector<std::string> cameras;
    // Only cameras of group 0 appear, matching the header's rule for anonymous clients.
    for (const dvrRecorderStatus::Camera& c : status.cameras)
        if (c.group == 0)
            cameras.push_back(camera(c));
    // The output is built line by line with two-space indentation and ends in "}\n". The storage
    // object is written on one line through Members.
    std::string text = "{\n";
    text.append("  \"recorder\": ").append(quoted(status.recorderName)).append(",\n");
    text.append("  \"time\": ").append(number(status.time)).append(",\n");
    text.append("  \"uptime_seconds\": ").append(dvrText::fixed(status.uptimeSeconds, 1)).append(",\n");
    text.append("  \"capturing\": ").append(boolean(status.capturing)).append(",\n");
    text.append("  \"boards\": ").append(list(boards, true)).append(",\n");
    text.append("  \"cameras\": ").append(list(cameras, true)).append(",\n");
    text.append("  \"storage\": ").append(storage(status.storage)).append("\n}\n");
    return text;
}
