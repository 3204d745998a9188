/*
 * Produces a test H.264 stream by encoding synthetic grey pictures with libx264 through
 * libavcodec. luminance builds each picture's Y plane from sample, and encode fills an AVFrame
 * with it and neutral chroma. encode then sends the pictures one at a time and collects every
 * packet as one frame with its key flag. A final round with no picture drains the encoder. If any
 * allocation, the encoder lookup or opening fails, the result is shorter, or empty.
 */
#include "tests/support/cameras/dvrTestH264Stream.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "devices/ffmpeg/dvrFfmpegLog.h"

namespace {

// Gradient that moves with the picture number, and four bits of noise no encoder can predict.
std::uint8_t sample(int x, int y, int number) {
    // Mixes the coordinates and picture number into 32 bits, and only the low four bits are used.
    // The gradient (x + y + 4 * number) % 200 spans 0..199, so samples range from 16 to 230.
    std::uint32_t hash = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                         static_cast<std::uint32_t>(number) * 83492791u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    return static_cast<std::uint8_t>(16 + (x + y + 4 * number) % 200 + (hash & 15));
}

} // namespace

std::vector<std::uint8_t> dvrTestH264Stream::luminance(int width, int height, int number) {
    // Row-major: the sample for (x, y) is at y * width + x.
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                sample(x, y, number);
    return plane;
}

std::vector<dvrTestH264Frame> dvrTestH264Stream::encode(int width, int height, int count, int keyInterval) {
    std::vector<dvrTestH264Frame> frames;
    // The encoder's statistics go to the log, not to the test's output.
    dvrFfmpegLog::install();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Every later step is guarded by ready, and the cleanup at the end runs on every path.
    bool ready = context && picture && packet;
    if (ready) {
        context->width = width;
        context->height = height;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        // The time base is one tick per frame at 25 per second, matching pts = number.
        context->time_base = {1, 25};
        context->gop_size = keyInterval;
        context->max_b_frames = 0;
        context->thread_count = 1;
        av_opt_set(context->priv_data, "preset", "ultrafast", 0);
        // With qp 0 the encoding is lossless, so noisy pictures give large frames. repeat-headers
        // puts the parameter sets before every key frame. scenecut=0 limits key frames to the
        // gop_size interval.
        av_opt_set(context->priv_data, "qp", "0", 0);
        av_opt_set(context->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        ready = avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(picture, 0) >= 0;
    }
    // Runs count + 1 rounds. For example, count 10 sends pictures 0..9 and then one null frame.
    for (int number = 0; ready && number <= count; ++number) {
        // The last round only drains what the encoder still holds.
        const bool flushing = number == count;
        if (!flushing) {
            ready = av_frame_make_writable(picture) >= 0;
            const std::vector<std::uint8_t> plane = luminance(width, height, number);
            for (int y = 0; y < height; ++y)
                std::memcpy(picture->data[0] + y * picture->linesize[0], plane.data() + y * width,
                            static_cast<std::size_t>(width));
            // The chroma planes are half size in each direction and filled with 128, which makes
            // the picture grey. This is why the sides must be even.
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < height / 2; ++y)
                    std::memset(picture->data[plane] + y * picture->linesize[plane], 128,
                                static_cast<std::size_t>(width / 2));
            picture->pts = number;
        }
        ready = ready && avcodec_send_frame(context, flushing ? nullptr : picture) >= 0;
        // Drains every packet that is ready after each send. The loop stops on a negative code,
        // which covers both "needs more input" and the end of the stream.
        while (ready && avcodec_receive_packet(context, packet) >= 0) {
            frames.push_back({std::vector<std::uint8_t>(packet->data, packet->data + packet->size),
                              (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return frames;
}
