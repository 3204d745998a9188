/*
 * Exports one camera's recordings over a span of time into an .mp4 or .mkv file. run checks the
 * request, finds the recording store and the camera, then moves a local view through the span
 * window by window. It loads each window's frames through the read cache and writes each new frame
 * of the camera to a dvrClipWriter. The clip opens at the first readable key frame, which sets the
 * codec and picture size, and it ends early where either changes. Progress goes to errors about
 * once a second, and the summary goes to out.
 */
#include "tools/storage/dvrClipExport.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "cameras/codec/dvrCodec_theora.h"
#include "playback/dvrFrameDescriptor.h"
#include "playback/dvrReadCache.h"
#include "playback/dvrStoredFrame.h"
#include "playback/dvrView_local.h"
#include "tools/storage/dvrClipWriter.h"
#include "tools/storage/dvrLocalTimeText.h"
#include "tools/storage/dvrSettingsCameras.h"

namespace {

// "BOARD:INPUT" with both numbers in range.
bool parsePair(const std::string& text, dvrCameraPair& camera) {
    int board = 0, input = 0, used = 0;
    // %n records how many characters were consumed, so trailing text fails: "1:2x" uses 3 of 4
    // characters.
    if (std::sscanf(text.c_str(), "%d:%d%n", &board, &input, &used) != 2 || used != static_cast<int>(text.size()) ||
        board < 0 || board > 255 || input < 0 || input > 255)
        return false;
    camera = {board, input};
    return true;
}

// Theora's three header packets, each behind its length (two bytes, most significant first).
std::vector<std::uint8_t> theoraSetUp(int width, int height) {
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<std::uint8_t> setUp;
    // If the header packets cannot be made, the set-up is returned empty.
    if (!dvrCodec_theora::headerPackets(width, height, packets))
        return setUp;
    for (const auto& packet : packets) {
        // For example, a 300-byte packet is written as 0x01 0x2C, followed by its bytes.
        setUp.push_back(static_cast<std::uint8_t>(packet.size() >> 8));
        setUp.push_back(static_cast<std::uint8_t>(packet.size() & 0xff));
        setUp.insert(setUp.end(), packet.begin(), packet.end());
    }
    return setUp;
}

std::string describe(dvrCameraPair camera, const dvrSettingsCameras& names) {
    std::string text = std::to_string(camera.device) + ":" + std::to_string(camera.input);
    const std::string name = names.nameOf(camera);
    // Gives "0:3", or "Gate (0:3)" when the settings name the camera.
    return name.empty() ? text : name + " (" + text + ")";
}

} // namespace

int dvrClipExport::run(const Request& request, std::ostream& out, std::ostream& errors) {
    auto fail = [&](const std::string& reason) {
        errors << "mirdal-storage: " << reason << "\n";
        return 1;
    };
    const dvrClipWriter::Container container = dvrClipWriter::containerOf(request.output);
    std::string reason;
    // The output name is checked first, so a bad extension fails before the store is touched.
    if (container == dvrClipWriter::Container::none)
        return fail("cannot write " + request.output + ": the output must be an .mp4 or .mkv file");
    // A span where to equals from is allowed.
    if (request.to < request.from)
        return fail("the span ends before it starts");
    dvrPlaybackStore store;
    if (!dvrPlaybackStore::find(request.settingsDirectory, store, reason))
        return fail("cannot read the recording store: " + reason);
    auto names = std::make_shared<dvrSettingsCameras>(request.settingsDirectory + "/settings.mrd");
    dvrCameraPair camera;
    // A camera name in the settings wins; text is read as BOARD:INPUT only when no camera has that
    // name.
    if (!names->find(request.camera, camera) && !parsePair(request.camera, camera))
        return fail("no camera \"" + request.camera + "\" in the settings; name a camera or give BOARD:INPUT");
    const std::string cameraText = describe(camera, *names);
    const std::string span = dvrLocalTimeText::format(request.from) + " to " + dvrLocalTimeText::format(request.to);

    dvrView::Options options;
    options.liveCameras = names;
    auto view = dvrView_local::open(store, options, false);
    view->addCamera(camera);
    view->setSpeed(1);
    dvrReadCache& cache = view->readCache();

    dvrClipWriter writer;
    bool open = false;
    std::string codec;
    std::uint32_t width = 0, height = 0;
    std::int64_t firstInstant = 0, lastInstant = 0;
    std::optional<dvrFrameDescriptor> handled; // the last frame looked at
    std::string stopped;
    const auto started = std::chrono::steady_clock::now();
    auto told = started;
    // Windows reach eight seconds ahead of the position: each step moves on by that much and
    // the next window overlaps the last by two seconds.
    for (std::int64_t position = request.from; position <= request.to && stopped.empty();
         position += dvrView::reachAhead) {
        view->moveTo({position, 0});
        if (!view->work(view->connection()))
            break; // the live edge: nothing beyond is in the index yet
        const std::vector<dvrFrameDescriptor> frames = view->windowFrames();
        cache.loadStretch(frames);
        for (const dvrFrameDescriptor& frame : frames) {
            // Windows overlap, so the same frame can come again. Only frames after handled pass,
            // which means none is written twice. Frames of other cameras, or outside the span, are
            // dropped.
            if (!(frame.camera == camera) || frame.time < request.from || frame.time > request.to ||
                (handled && !handled->isBefore(frame)))
                continue;
            // handled is set before the key-frame test and the read, so frames skipped here are
            // not tried again in the next window.
            handled = frame;
            if (!open && !frame.keyFrame)
                continue; // a clip starts at a key frame
            dvrStoredFrame stored;
            // An unreadable frame is logged and skipped, and the clip goes on without it.
            if (!cache.frameAt(frame, stored, reason)) {
                char milliseconds[8];
                // For example, 7 milliseconds prints as ".007".
                std::snprintf(milliseconds, sizeof milliseconds, ".%03d", frame.milliseconds);
                errors << "mirdal-storage: skipped the frame of " << dvrLocalTimeText::format(frame.time)
                       << milliseconds << ": " << reason << "\n";
                continue;
            }
            const dvrFrameRecord& header = stored.header();
            if (!open) {
                // The first written frame fixes the codec and picture size that every later frame
                // must match.
                codec = header.codeText();
                width = header.width;
                height = header.height;
                if (!dvrClipWriter::accepts(container, codec, reason))
                    return fail(reason);
                // A THEO stream gets set-up packets built from the picture size. Other codecs take
                // theirs from the first frame's data.
                const std::vector<std::uint8_t> setUp =
                    codec == "THEO" ? theoraSetUp(static_cast<int>(width), static_cast<int>(height))
                                    : dvrClipWriter::streamHeaders(codec, stored.data(), stored.dataSize());
                if (!writer.open(request.output, codec, static_cast<int>(width), static_cast<int>(height), setUp,
                                 reason))
                    return fail(reason);
                open = true;
                // Written times count from the first frame: with a first instant of 5000, a frame
                // at 5040 is written at 40.
                firstInstant = frame.instant();
            } else if (header.codeText() != codec || header.width != width || header.height != height) {
                // One stream has one codec and one picture size.
                stopped = dvrLocalTimeText::format(frame.time);
                // break leaves the frame loop, and the non-empty stopped ends the window loop as
                // well.
                break;
            }
            if (!writer.write(stored.data(), stored.dataSize(), frame.instant() - firstInstant, frame.keyFrame, reason))
                return fail(reason);
            lastInstant = frame.instant();
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - told >= std::chrono::seconds(1)) {
            // done is capped at the end of the span, so the last window shows 100%. whole is at
            // least 1, so a span where from equals to does not divide by zero.
            const std::int64_t done = std::min(position + dvrView::reachAhead, request.to) - request.from;
            const std::int64_t whole = std::max<std::int64_t>(1, request.to - request.from);
            errors << "exporting " << cameraText << ": " << done * 100 / whole << "%, " << writer.framesWritten()
                   << " frames\n";
            told = now;
        }
    }
    // No key frame was found in the span, so nothing was ever written.
    if (!open)
        return fail(cameraText + " has no recordings from " + span + " (none starting at a key frame)");
    // The clip is finished before a change of codec or picture size is reported, so frames written
    // up to that change are kept.
    if (!writer.finish(reason))
        return fail(reason);
    if (!stopped.empty())
        errors << "mirdal-storage: the codec or picture size of " << cameraText << " changes at " << stopped
               << "; the clip ends there\n";
    out << "exported " << writer.framesWritten() << " frames of " << cameraText << " from "
        << dvrLocalTimeText::format(firstInstant / 1000) << " to " << dvrLocalTimeText::format(lastInstant / 1000)
        << " to " << request.output << "\n";
    return 0;
}
