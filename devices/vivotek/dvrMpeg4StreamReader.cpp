#include "devices/vivotek/dvrMpeg4StreamReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include "devices/ffmpeg/dvrFfmpegLog.h"

namespace {

std::string describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Probing reads no more than this before it decides on the stream's format: a camera's stream
// is known after its first headers, and a live stream must not be buffered for seconds.
constexpr const char* probeBytes = "65536";
constexpr const char* analyseMicroseconds = "1000000";

} // namespace

dvrMpeg4StreamReader::dvrMpeg4StreamReader() {
    dvrFfmpegLog::install();
}

dvrMpeg4StreamReader::~dvrMpeg4StreamReader() {
    close();
}

dvrMpeg4StreamReader::Result dvrMpeg4StreamReader::failedWith(int error, const char* step) {
    return wait_.classifyAs<Result>(error, step, failure_);
}

dvrMpeg4StreamReader::Result dvrMpeg4StreamReader::open(const Source& source) {
    close();
    failure_.clear();
    secrets_ = source.secrets;
    for (const std::string& secret : secrets_)
        dvrFfmpegLog::addSecret(secret);

    // The credentials go with the first request as Basic. FFmpeg answers a 401 only when it sent
    // none, so a server that refuses Basic is asked again without them, and its challenge (Digest)
    // decides.
    int opened = openInput(source.url, true);
    if (opened == AVERROR_HTTP_UNAUTHORIZED && !source.secrets.empty() && !wait_.interrupted())
        opened = openInput(source.url, false);
    if (opened < 0)
        return failedWith(opened, "connect");
    return openDecoder();
}

int dvrMpeg4StreamReader::openInput(const std::string& url, bool basicFirst) {
    format_ = avformat_alloc_context();
    if (!format_)
        return AVERROR(ENOMEM);
    wait_.attach(format_);

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", protocols, 0);
    if (basicFirst)
        av_dict_set(&options, "auth_type", "basic", 0);
    av_dict_set(&options, "probesize", probeBytes, 0);
    av_dict_set(&options, "analyzeduration", analyseMicroseconds, 0);
    av_dict_set(&options, "fflags", "nobuffer", 0);
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    wait_.arm();
    int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // avformat_open_input frees the context when it fails.
    if (opened < 0)
        format_ = nullptr;
    return opened;
}

dvrMpeg4StreamReader::Result dvrMpeg4StreamReader::openDecoder() {
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0 || format_->streams[streamIndex_]->codecpar->codec_id == AV_CODEC_ID_NONE) {
        // Formats that do not name their codec in their headers need a look at the packets.
        wait_.arm();
        int found = avformat_find_stream_info(format_, nullptr);
        if (found < 0)
            return failedWith(found, "stream information");
        streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (streamIndex_ < 0) {
            failure_ = "no video stream";
            return Result::failed;
        }
    }
    const AVCodecParameters* parameters = format_->streams[streamIndex_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        failure_ = std::string("no decoder for ") + avcodec_get_name(parameters->codec_id);
        return Result::failed;
    }
    decoder_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!decoder_ || !packet_ || !frame_) {
        failure_ = "out of memory";
        return Result::failed;
    }
    avcodec_parameters_to_context(decoder_, parameters);
    // One thread per input: many inputs share the machine, and a picture leaves at once.
    decoder_->thread_count = 1;
    int opened = avcodec_open2(decoder_, codec, nullptr);
    if (opened < 0) {
        failure_ = "decoder: " + describe(opened);
        return Result::failed;
    }
    return Result::opened;
}

dvrMpeg4StreamReader::Result dvrMpeg4StreamReader::readPicture(std::uint8_t* uyvy) {
    if (!format_ || !decoder_) {
        failure_ = "not open";
        return Result::failed;
    }
    for (;;) {
        int received = avcodec_receive_frame(decoder_, frame_);
        if (received == 0) {
            bool scaled = scale(*frame_, uyvy);
            av_frame_unref(frame_);
            if (scaled)
                return Result::picture;
            continue;
        }
        if (received == AVERROR_EOF)
            return failedWith(AVERROR_EOF, "decode");
        if (received != AVERROR(EAGAIN)) {
            failure_ = "decode: " + describe(received);
            return Result::failed;
        }
        wait_.arm();
        int read = av_read_frame(format_, packet_);
        if (read < 0) {
            return failedWith(read, "read");
        }
        if (packet_->stream_index == streamIndex_) {
            // A damaged packet costs that packet; the decoder finds its way at the next one.
            avcodec_send_packet(decoder_, packet_);
        }
        av_packet_unref(packet_);
    }
}

bool dvrMpeg4StreamReader::scale(const AVFrame& frame, std::uint8_t* uyvy) {
    if (frame.width < 1 || frame.height < 1)
        return false;
    scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height,
                                   static_cast<AVPixelFormat>(frame.format), pictureWidth, pictureHeight,
                                   AV_PIX_FMT_UYVY422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    std::uint8_t* planes[4] = {uyvy, nullptr, nullptr, nullptr};
    int strides[4] = {pictureWidth * 2, 0, 0, 0};
    return sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides) == pictureHeight;
}

void dvrMpeg4StreamReader::close() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    if (format_)
        avformat_close_input(&format_);
    format_ = nullptr;
    streamIndex_ = -1;
    for (const std::string& secret : secrets_)
        dvrFfmpegLog::removeSecret(secret);
    secrets_.clear();
}
