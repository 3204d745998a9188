/*
 * Writes already-compressed frames into an .mp4 or .mkv file through libavformat. Each frame is
 * kept back until the next one arrives, because that next frame's time sets its duration. The call
 * order is open, then write for each frame, then finish. open creates a temporary file beside the
 * final path and writes the container header. finish writes the held frame and the trailer, then
 * renames the temporary file over the final name. If finish never succeeds, the destructor removes
 * the temporary file.
 */
#include "tools/storage/dvrClipWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

// One exportable codec: the four-letter code stored with the frames, the libavcodec ID it maps to,
// and whether the mp4 muxer is allowed to take it.
struct dvrClipCodec {
    const char* code;
    AVCodecID id;
    bool inMp4;
};
constexpr dvrClipCodec clipCodecs[] = {
    {"MPG4", AV_CODEC_ID_MPEG4, true},  {"MPG2", AV_CODEC_ID_MPEG2VIDEO, true}, {"MPG1", AV_CODEC_ID_MPEG1VIDEO, true},
    {"MJPG", AV_CODEC_ID_MJPEG, false}, {"THEO", AV_CODEC_ID_THEORA, false},
};

// Linear search by exact, case-sensitive code; nullptr for any code not in clipCodecs.
const dvrClipCodec* clipCodecOf(const std::string& code) {
    for (const dvrClipCodec& codec : clipCodecs)
        if (code == codec.code)
            return &codec;
    return nullptr;
}

// av_strerror fills the zeroed buffer with the library's text for the error code, so a failure
// still yields a terminated string.
std::string libraryError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// The text must be strictly longer than the ending, so a bare ".mp4" does not count as an mp4 name
// and gets Container::none.
bool endsWith(const std::string& text, const char* ending) {
    const std::size_t length = std::strlen(ending);
    return text.size() > length && text.compare(text.size() - length, length, ending) == 0;
}

} // namespace

dvrClipWriter::Container dvrClipWriter::containerOf(const std::string& path) {
    if (endsWith(path, ".mp4"))
        return Container::mp4;
    if (endsWith(path, ".mkv"))
        return Container::matroska;
    return Container::none;
}

// The container is checked before the codec, so a bad file name is reported even when the codec is
// also unknown.
bool dvrClipWriter::accepts(Container container, const std::string& codec, std::string& reason) {
    const dvrClipCodec* found = clipCodecOf(codec);
    if (container == Container::none) {
        reason = "the output must be an .mp4 or .mkv file";
        return false;
    }
    if (!found) {
        reason = "frames of codec \"" + codec + "\" cannot be exported";
        return false;
    }
    if (container == Container::mp4 && !found->inMp4) {
        reason = "frames of codec " + codec + " cannot go into an .mp4 file; use .mkv";
        return false;
    }
    return true;
}

std::vector<std::uint8_t> dvrClipWriter::streamHeaders(const std::string& codec, const std::uint8_t* data,
                                                       std::size_t size) {
    // The first picture starts with its start code: 0xB6 in MPEG-4, 0x00 in MPEG-1 and -2.
    std::uint8_t picture;
    // The start byte is chosen per codec. For any other codec the frame is not scanned at all.
    if (codec == "MPG4")
        picture = 0xB6;
    else if (codec == "MPG1" || codec == "MPG2")
        picture = 0x00;
    else
        return {};
    // The scan looks for 00 00 01 followed by the picture byte and stops three bytes short of the
    // end so the four-byte read stays inside. For an MPEG-4 frame of 30 header bytes followed by
    // 00 00 01 B6, it returns bytes 0 to 29. A start code at offset 0, or none at all, gives empty
    // headers.
    for (std::size_t at = 0; at + 3 < size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1 && data[at + 3] == picture)
            return {data, data + at};
    return {};
}

dvrClipWriter::~dvrClipWriter() {
    // Closing first releases the output handle before the unlink. A clip that was renamed sets
    // finished_, so its final file is never removed.
    close();
    if (!finished_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

// Safe to call twice, since context_ is cleared. The pb check lets finish close the output itself
// and see that error before calling this.
void dvrClipWriter::close() {
    if (!context_)
        return;
    if (context_->pb)
        avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    stream_ = nullptr;
}

bool dvrClipWriter::open(const std::string& path, const std::string& codec, int width, int height,
                         const std::vector<std::uint8_t>& extradata, std::string& reason) {
    const Container container = containerOf(path);
    if (!accepts(container, codec, reason))
        return false;
    path_ = path;
    std::string pattern = path + ".part-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so pattern ends up holding the actual temporary name.
    int file = ::mkstemp(pattern.data());
    if (file < 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The clip gets the permissions of any new file, not the private ones of a temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file, 0666 & ~mask);
    ::close(file);
    // Recorded only after the file exists, so the destructor unlinks only a file this writer made.
    // Every failure below leaves it for the destructor to remove.
    temporary_ = pattern;
    int result = avformat_alloc_output_context2(&context_, nullptr, container == Container::mp4 ? "mp4" : "matroska",
                                                nullptr);
    if (result < 0 || !context_) {
        reason = "cannot make the container: " + libraryError(result);
        return false;
    }
    stream_ = avformat_new_stream(context_, nullptr);
    if (!stream_) {
        reason = "cannot make the video stream";
        return false;
    }
    AVCodecParameters* parameters = stream_->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    // Never null here, because accepts has already rejected unknown codecs.
    parameters->codec_id = clipCodecOf(codec)->id;
    parameters->width = width;
    parameters->height = height;
    if (!extradata.empty()) {
        // libavformat requires the padding bytes after extradata. av_mallocz zeroes them, and the
        // stream parameters own the buffer from here on.
        parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!parameters->extradata) {
            reason = "out of memory";
            return false;
        }
        std::memcpy(parameters->extradata, extradata.data(), extradata.size());
        parameters->extradata_size = static_cast<int>(extradata.size());
    }
    // A millisecond time base is only a request. avformat_write_header may replace it, which is
    // why writeHeld rescales each packet.
    stream_->time_base = AVRational{1, 1000};
    result = avio_open(&context_->pb, temporary_.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        reason = "cannot write " + temporary_ + ": " + libraryError(result);
        return false;
    }
    result = avformat_write_header(context_, nullptr);
    if (result < 0) {
        reason = "cannot start the file: " + libraryError(result);
        return false;
    }
    return true;
}

bool dvrClipWriter::writeHeld(std::int64_t duration, std::string& reason) {
    AVPacket* packet = av_packet_alloc();
    // Each packet gets its own copy of the held bytes, so held_ can be reused for the next frame.
    if (!packet || av_new_packet(packet, static_cast<int>(held_.size())) < 0) {
        av_packet_free(&packet);
        reason = "out of memory";
        return false;
    }
    std::memcpy(packet->data, held_.data(), held_.size());
    // No frame is reordered: the decode time is set equal to the presentation time.
    packet->pts = packet->dts = heldTime_;
    packet->duration = duration;
    packet->flags = heldKey_ ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = stream_->index;
    av_packet_rescale_ts(packet, AVRational{1, 1000}, stream_->time_base);
    const int result = av_write_frame(context_, packet);
    av_packet_free(&packet);
    if (result < 0) {
        reason = "cannot write " + path_ + ": " + libraryError(result);
        return false;
    }
    ++frames_;
    holding_ = false;
    return true;
}

bool dvrClipWriter::write(const std::uint8_t* data, std::size_t size, std::int64_t milliseconds, bool keyFrame,
                          std::string& reason) {
    if (!context_) {
        reason = "the clip is not open";
        return false;
    }
    if (holding_) {
        // Times only grow: a frame stored with the same time as the one before comes a
        // millisecond later.
        milliseconds = std::max(milliseconds, heldTime_ + 1);
        // Frames at 0, 40, 40 and 80 ms are written at 0, 40, 41 and 80, with durations 40, 1 and
        // 39. The last frame, written by finish, repeats 39.
        lastDuration_ = milliseconds - heldTime_;
        if (!writeHeld(lastDuration_, reason))
            return false;
    }
    // This stores the new frame after the previous one has been written. A failed write leaves the
    // previous frame still held and this one dropped.
    held_.assign(data, data + size);
    heldTime_ = milliseconds;
    heldKey_ = keyFrame;
    holding_ = true;
    return true;
}

bool dvrClipWriter::finish(std::string& reason) {
    if (!context_) {
        reason = "the clip is not open";
        return false;
    }
    // The last frame reuses the previous duration. A clip with a single frame gets the initial
    // lastDuration_.
    if (holding_ && !writeHeld(lastDuration_, reason))
        return false;
    int result = av_write_trailer(context_);
    if (result < 0) {
        reason = "cannot finish " + path_ + ": " + libraryError(result);
        return false;
    }
    // Closing here, rather than in close, keeps the flush error. The rename below needs a complete
    // file.
    result = avio_closep(&context_->pb);
    close();
    if (result < 0) {
        reason = "cannot write " + path_ + ": " + libraryError(result);
        return false;
    }
    // rename replaces an existing file of the final name. On failure finished_ stays false, so the
    // destructor deletes the temporary file.
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        reason = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    finished_ = true;
    return true;
}
