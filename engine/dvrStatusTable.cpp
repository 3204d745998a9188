#include "engine/dvrStatusTable.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "core/language/dvrTranslation.h"
#include "core/text/dvrText.h"

namespace {

std::string translated(const char* text) { return dvrTranslation::translate(text); }

// Rows of cells, written with every column as wide as its widest cell.
class Columns {
public:
    void row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
    std::string write(const char* indent) const {
        std::vector<std::size_t> widths;
        for (const auto& cells : rows_)
            for (std::size_t i = 0; i < cells.size(); ++i) {
                widths.resize(std::max(widths.size(), cells.size()));
                widths[i] = std::max(widths[i], cells[i].size());
            }
        std::string text;
        for (const auto& cells : rows_) {
            std::string line = indent;
            for (std::size_t i = 0; i < cells.size(); ++i) {
                line.append(cells[i]);
                if (i + 1 < cells.size())
                    line.append(widths[i] - cells[i].size() + 2, ' ');
            }
            text.append(line).append("\n");
        }
        return text;
    }

private:
    std::vector<std::vector<std::string>> rows_;
};

std::string yesNo(bool value) { return translated(value ? "yes" : "no"); }

std::string gibibytes(std::uint64_t bytes) { return dvrText::fixed(static_cast<double>(bytes) / (1u << 30), 1) + " GiB"; }

// Names come from command lines: nothing in them may break the table's lines.
std::string cell(const std::string& text) { return text.empty() ? "-" : dvrText::singleLine(text); }

} // namespace

std::string dvrStatusTable::localTime(std::int64_t seconds) {
    if (seconds < 0)
        return "-";
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    std::array<char, 32> buffer{};
    if (!localtime_r(&time, &parts) || std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return std::to_string(seconds);
    return buffer.data();
}

std::string dvrStatusTable::duration(double seconds) {
    std::int64_t whole = seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
    auto twoDigits = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    std::string text = twoDigits(whole / 3600 % 24) + ":" + twoDigits(whole / 60 % 60) + ":" + twoDigits(whole % 60);
    if (whole >= 86400)
        text = std::to_string(whole / 86400) + " d " + text;
    return text;
}

std::string dvrStatusTable::write(const dvrRecorderStatus& status) {
    std::string text = translated("Recorder") + " " + cell(status.recorderName) + ", " + translated("up") + " " +
                       duration(status.uptimeSeconds) + ", " +
                       translated(status.capturing ? "capturing" : "not capturing") + "\n";

    text.append(translated("Boards:")).append(status.boards.empty() ? " -\n" : "\n");
    Columns boards;
    if (!status.boards.empty())
        boards.row({translated("NAME"), translated("KIND"), translated("STATE")});
    for (const auto& board : status.boards)
        boards.row({cell(board.name), cell(board.kind), translated(board.started ? "started" : "stopped")});
    text.append(boards.write("  "));

    text.append(translated("Cameras:")).append(status.cameras.empty() ? " -\n" : "\n");
    Columns cameras;
    if (!status.cameras.empty())
        cameras.row({translated("NAME"), translated("BOARD"), translated("INPUT"), translated("RUNNING"),
                     translated("FPS"), translated("RECORDING"), translated("RECORDED"), translated("DROPPED"),
                     translated("FAILED"), translated("SIGNAL")});
    for (const auto& c : status.cameras)
        cameras.row({cell(c.name), cell(c.board), std::to_string(c.input), yesNo(c.running),
                     dvrText::fixed(c.measuredFramerate, 1) + "/" + std::to_string(c.framerate),
                     translated(c.recording.c_str()), std::to_string(c.framesRecorded),
                     std::to_string(c.framesDropped), std::to_string(c.failedGrabs),
                     c.signal && !c.pictures && c.running ? translated("no pictures") : yesNo(c.signal)});
    text.append(cameras.write("  "));

    const dvrRecorderStatus::Storage& s = status.storage;
    if (!s.present) {
        text.append(translated("Storage: none, nothing is recorded")).append("\n");
    } else {
        text.append(translated("Storage:")).append("\n");
        Columns storage;
        for (const auto& drive : s.drives)
            storage.row({translated("drive") + " " + std::string(1, drive.letter), cell(drive.root),
                         std::to_string(drive.pageFiles) + " " + translated("page files"),
                         drive.freeKnown ? gibibytes(drive.freeBytes) + " " + translated("free") : translated("free space unknown")});
        storage.row({translated("page file"), cell(s.pageFile)});
        storage.row({translated("queue"), std::to_string(s.queuedFrames) + " " + translated("of") + " " +
                                                 std::to_string(s.queueCapacity) + " " + translated("frames")});
        storage.row({translated("index"), std::to_string(s.indexRows) + " " + translated("rows")});
        storage.row({translated("oldest"), localTime(s.oldestRecording)});
        storage.row({translated("newest"), localTime(s.newestRecording)});
        storage.row({translated("frames"), std::to_string(s.framesStored) + " " + translated("stored") + ", " +
                                               std::to_string(s.framesLost) + " " + translated("lost")});
        text.append(storage.write("  "));
    }
    text.pop_back();
    return text;
}
