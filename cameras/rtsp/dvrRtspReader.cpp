/*
 * Opens one camera's RTSP stream with libavformat, checks its video stream against the recordable
 * codecs and the size limits, and then hands out its video packets one at a time. open() registers
 * the log secrets, sets the connection options and probes the stream, and describeStream() fills
 * stream_. read() reuses one AVPacket, so each Packet it gives points into libavformat's buffer
 * until the next read or close. close() undoes open and is also called by open() and the
 * destructor, so a reader can be reopened any number of times.
 */
#include "cameras/rtsp/dvrRtspReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include "devices/ffmpeg/dvrFfmpegLog.h"

namespace {

// The size is known from the first key frame. Every packet read to find it comes later in a
// burst, and its capture time can only be guessed: the probe stops as soon as it can.
constexpr const char* probeBytes = "5000000";
constexpr const char* analyseMicroseconds = "100000";

} // namespace

dvrRtspReader::dvrRtspReader() {
    dvrFfmpegLog::install();
}

dvrRtspReader::~dvrRtspReader() {
    close();
}

// Leaves it to wait_ to turn an FFmpeg error code, together with the step that failed, into a
// Result and a text in failure_.
dvrRtspReader::Result dvrRtspReader::failedWith(int error, const char* step) {
    return wait_.classifyAs<Result>(error, step, failure_);
}

dvrRtspReader::Result dvrRtspReader::open(const Source& source) {
    // Closing first frees whatever a previous open left and unregisters its secrets before the new
    // ones are added, so masking covers every FFmpeg log line from the connect onward.
    close();
    failure_.clear();
    secrets_ = source.secrets;
    for (const std::string& secret : secrets_)
        dvrFfmpegLog::addSecret(secret);

    format_ = avformat_alloc_context();
    packet_ = av_packet_alloc();
    if (!format_ || !packet_) {
        failure_ = "out of memory";
        return Result::failed;
    }
    wait_.attach(format_);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    av_dict_set(&options, "allowed_media_types", "video", 0);
    if (source.transport == Transport::tcp)
        av_dict_set(&options, "rtsp_transport", "tcp", 0);
    else if (source.transport == Transport::udp)
        av_dict_set(&options, "rtsp_transport", "udp", 0);
    av_dict_set_int(&options, "timeout",
                    std::chrono::duration_cast<std::chrono::microseconds>(wait_.limit()).count(), 0);
    // Room for a burst of UDP packets (a key frame) while the reader is busy; the system caps it.
    av_dict_set(&options, "buffer_size", "2097152", 0);
    av_dict_set(&options, "probesize", probeBytes, 0);
    av_dict_set(&options, "analyzeduration", analyseMicroseconds, 0);
    av_dict_set(&options, "fpsprobesize", "0", 0);
    // Armed again before each blocking call, so the limit counts from that call and not from the
    // start of open.
    wait_.arm();
    int opened = avformat_open_input(&format_, source.url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        // avformat_open_input frees the context when it fails.
        format_ = nullptr;
        return failedWith(opened, "connect");
    }
    wait_.arm();
    int found = avformat_find_stream_info(format_, nullptr);
    if (found < 0)
        return failedWith(found, "stream information");
    return describeStream();
}

dvrRtspReader::Result dvrRtspReader::describeStream() {
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) {
        failure_ = "the camera sends no video";
        return Result::failed;
    }
    const AVCodecParameters* parameters = format_->streams[streamIndex_]->codecpar;
    // Reset so that no codec, size or extradata from an earlier connection survives a failed
    // describe.
    stream_ = Stream();
    stream_.codec = dvrRtspCodecs::find(parameters->codec_id);
    if (!stream_.codec) {
        failure_ = std::string("the camera sends ") + avcodec_get_name(parameters->codec_id) +
                   ", which is not recorded (H.264, H.265, MPEG-4 and Motion JPEG are)";
        return Result::failed;
    }
    stream_.width = parameters->width;
    stream_.height = parameters->height;
    // Checked before any decoder or buffer is set up for the stream: 0 x 0 or 9000 x 4000 ends the
    // open as failed.
    if (stream_.width < 1 || stream_.height < 1 || stream_.width > maximumSide || stream_.height > maximumSide) {
        failure_ = "the stream's size " + std::to_string(stream_.width) + " x " + std::to_string(stream_.height) +
                   " is outside 1-" + std::to_string(maximumSide);
        return Result::failed;
    }
    // Copied, so the parameter sets stay valid after format_ is closed.
    if (parameters->extradata && parameters->extradata_size > 0)
        stream_.extradata.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
    return Result::opened;
}

dvrRtspReader::Result dvrRtspReader::read(Packet& packet) {
    if (!format_ || streamIndex_ < 0) {
        failure_ = "not open";
        return Result::failed;
    }
    // Releasing the previous packet here is what ends the validity of the data handed out by the
    // last read.
    av_packet_unref(packet_);
    for (;;) {
        wait_.arm();
        int read = av_read_frame(format_, packet_);
        if (read < 0)
            return failedWith(read, "read");
        // Packets of other streams and empty ones are released and skipped; apart from this, only
        // a failed read leaves the loop.
        if (packet_->stream_index == streamIndex_ && packet_->size > 0)
            break;
        av_packet_unref(packet_);
    }
    packet = Packet();
    packet.size = static_cast<std::size_t>(packet_->size);
    // An oversize packet keeps its size, so the caller can report it, but it hands on no data.
    packet.data = packet.size <= maximumPacketSize ? packet_->data : nullptr;
    packet.keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    // Frames come in decode order: their decode times rise with them.
    std::int64_t time = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
    // For example, a dts of 180000 in a 1/90000 time base gives 2000 milliseconds; with neither
    // dts nor pts the time stays empty.
    if (time != AV_NOPTS_VALUE)
        packet.milliseconds = av_rescale_q(time, format_->streams[streamIndex_]->time_base, AVRational{1, 1000});
    return Result::packet;
}

void dvrRtspReader::close() {
    // Each step tolerates what is already freed, so close() may run any number of times; the
    // secrets are removed last, after the final log lines of the close.
    av_packet_free(&packet_);
    if (format_)
        avformat_close_input(&format_);
    format_ = nullptr;
    streamIndex_ = -1;
    for (const std::string& secret : secrets_)
        dvrFfmpegLog::removeSecret(secret);
    secrets_.clear();
}
