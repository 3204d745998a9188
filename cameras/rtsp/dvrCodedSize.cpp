#include "cameras/rtsp/dvrCodedSize.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

dvrCodedSize::dvrCodedSize(int codecId) {
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    parser_ = av_parser_init(codecId);
    context_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (parser_)
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
}

dvrCodedSize::~dvrCodedSize() {
    av_parser_close(parser_);
    avcodec_free_context(&context_);
}

bool dvrCodedSize::read(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    if (!parser_ || !context_ || !data || size == 0)
        return false;
    // The bitstream readers may look a little past the end: a padded copy.
    input_.assign(data, data + size);
    input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    parser_->width = parser_->height = 0;
    std::uint8_t* out = nullptr;
    int outSize = 0;
    // A complete frame is taken whole; the parser reads its parameter sets and slice headers.
    av_parser_parse2(parser_, context_, &out, &outSize, input_.data(), static_cast<int>(size), AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    width = parser_->width;
    height = parser_->height;
    return width > 0 && height > 0;
}
