/*
 * Writes the status in the Prometheus text format for /metrics. Exposition collects the text: each
 * family call writes the HELP and TYPE lines and remembers the metric name, and the sample calls
 * that follow write lines under that name. Because of this, samples must come right after their
 * own family. Camera families go through a helper that skips cameras whose group is not 0, and
 * label values are escaped by labelValue.
 */
#include "net/status/dvrStatusMetrics.h"

#include <functional>

#include "core/text/dvrText.h"

namespace {

using Camera = dvrRecorderStatus::Camera;

// Writes families one after the other: the help and type lines, then the samples.
class Exposition {
public:
    // The name stored here is used by every later sample call until the next family, so the order
    // of calls decides which family a sample joins.
    void family(const char* name, const char* type, const char* help) {
        text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
        text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
        name_ = name;
    }
    // For example, labels board="a" and value 1 under family x give the line x{board="a"} 1; with
    // empty labels the braces are left out.
    void sample(const std::string& labels, const std::string& value) {
        text_.append(name_);
        if (!labels.empty())
            text_.append("{").append(labels).append("}");
        text_.append(" ").append(value).append("\n");
    }
    // One sample per camera shown to everyone.
    void cameras(const std::vector<Camera>& cameras, const std::function<std::string(const Camera&)>& value) {
        // Cameras with a non-zero group get no line. Each camera that is kept is labelled by both
        // its name and its board, so two cameras with the same name on different boards stay
        // apart.
        for (const Camera& camera : cameras)
            if (camera.group == 0)
                sample("camera=\"" + dvrStatusMetrics::labelValue(camera.name) + "\",board=\"" +
                           dvrStatusMetrics::labelValue(camera.board) + "\"",
                       value(camera));
    }
    std::string text() const { return text_; }

private:
    std::string text_;
    std::string name_;
};

// No int overload exists here, so int fields such as the framerate are widened to std::int64_t at
// the call to avoid an ambiguous call.
std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(std::uint64_t value) { return std::to_string(value); }
std::string flag(bool value) { return value ? "1" : "0"; }

} // namespace

// Only backslash, double quote and line feed are escaped, because the format's label values need
// nothing else. Input first goes through dvrText::validUtf8, and other bytes, control bytes
// included, are copied unchanged.
std::string dvrStatusMetrics::labelValue(std::string_view text) {
    std::string out;
    for (char c : dvrText::validUtf8(text)) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

// Families are written in a fixed order: recorder, then boards, then cameras, then storage, then
// drives. Every family gets its HELP and TYPE lines even when no sample follows.
std::string dvrStatusMetrics::write(const dvrRecorderStatus& status) {
    Exposition out;
    out.family("mirdal_uptime_seconds", "gauge", "Seconds since the recorder started.");
    // Three decimals here, where the JSON status uses one.
    out.sample("", dvrText::fixed(status.uptimeSeconds, 3));
    out.family("mirdal_capturing", "gauge", "1 while capture runs.");
    out.sample("", flag(status.capturing));

    out.family("mirdal_board_started", "gauge", "1 for a board that is started, by board name and kind.");
    // Boards are not filtered by group: each one gets a sample labelled by its name and kind.
    for (const dvrRecorderStatus::Board& board : status.boards)
        out.sample("board=\"" + labelValue(board.name) + "\",kind=\"" + labelValue(board.kind) + "\"",
                   flag(board.started));

    const std::vector<Camera>& cameras = status.cameras;
    out.family("mirdal_camera_running", "gauge", "1 while the camera's capture thread runs.");
    out.cameras(cameras, [](const Camera& c) { return flag(c.running); });
    out.family("mirdal_camera_signal", "gauge", "1 while the camera's input has a video signal.");
    out.cameras(cameras, [](const Camera& c) { return flag(c.signal); });
    out.family("mirdal_camera_pictures", "gauge", "1 while pictures arrive from the camera.");
    out.cameras(cameras, [](const Camera& c) { return flag(c.pictures); });
    out.family("mirdal_camera_recording", "gauge", "1 while the camera records, on motion or continuously.");
    // Only "motion" and "continuous" count as recording; "idle", "off" and any other word give 0.
    out.cameras(cameras, [](const Camera& c) { return flag(c.recording == "motion" || c.recording == "continuous"); });
    out.family("mirdal_camera_frame_rate_setting", "gauge", "Frames per second the camera is set to grab.");
    out.cameras(cameras, [](const Camera& c) { return number(std::int64_t{c.framerate}); });
    out.family("mirdal_camera_frame_rate", "gauge", "Frames per second grabbed, measured over five seconds.");
    out.cameras(cameras, [](const Camera& c) { return dvrText::fixed(c.measuredFramerate, 2); });
    out.family("mirdal_camera_frames_grabbed_total", "counter", "Frames grabbed since the start.");
    out.cameras(cameras, [](const Camera& c) { return number(c.framesGrabbed); });
    out.family("mirdal_camera_frames_recorded_total", "counter", "Frames handed to the storage since the start.");
    out.cameras(cameras, [](const Camera& c) { return number(c.framesRecorded); });
    out.family("mirdal_camera_frames_dropped_total", "counter",
               "Frames given up since the start because the recording queue stayed full.");
    out.cameras(cameras, [](const Camera& c) { return number(c.framesDropped); });
    out.family("mirdal_camera_failed_grabs_total", "counter", "Waits and grabs that brought no picture since the start.");
    out.cameras(cameras, [](const Camera& c) { return number(c.failedGrabs); });

    const dvrRecorderStatus::Storage& storage = status.storage;
    out.family("mirdal_storage_present", "gauge", "1 when recording drives are set up.");
    out.sample("", flag(storage.present));
    out.family("mirdal_storage_queued_frames", "gauge", "Frames waiting for the writer.");
    out.sample("", number(storage.queuedFrames));
    out.family("mirdal_storage_queue_capacity_frames", "gauge", "Frames the recording queue holds at most.");
    out.sample("", number(storage.queueCapacity));
    out.family("mirdal_storage_index_rows", "gauge", "Rows in the index of recordings.");
    out.sample("", number(storage.indexRows));
    out.family("mirdal_storage_oldest_recording_timestamp_seconds", "gauge",
               "Capture time of the oldest recording, seconds since 1970 UTC.");
    // With no recordings the time is -1, so the family stays without a sample instead of reporting
    // a false time.
    if (storage.oldestRecording >= 0)
        out.sample("", number(storage.oldestRecording));
    out.family("mirdal_storage_newest_recording_timestamp_seconds", "gauge",
               "Capture time of the newest recording, seconds since 1970 UTC.");
    if (storage.newestRecording >= 0)
        out.sample("", number(storage.newestRecording));
    out.family("mirdal_storage_frames_stored_total", "counter", "Frames written to page files since the start.");
    out.sample("", number(storage.framesStored));
    out.family("mirdal_storage_frames_lost_total", "counter",
               "Frames that could not be written since the start.");
    out.sample("", number(storage.framesLost));
    out.family("mirdal_storage_drive_page_files", "gauge", "Page files of a recording drive.");
    // Each drive is labelled by its letter as a one-character string, and page files are widened
    // to std::uint64_t to pick an overload.
    for (const dvrRecorderStatus::Drive& drive : storage.drives)
        out.sample("drive=\"" + labelValue(std::string(1, drive.letter)) + "\"", number(std::uint64_t{drive.pageFiles}));
    out.family("mirdal_storage_drive_free_bytes", "gauge", "Free bytes on the file system of a recording drive.");
    for (const dvrRecorderStatus::Drive& drive : storage.drives)
        if (drive.freeKnown)
            out.sample("drive=\"" + labelValue(std::string(1, drive.letter)) + "\"", number(drive.freeBytes));
    return out.text();
}
