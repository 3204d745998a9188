/*
 * Base of all codecs. create maps a four-letter code to an FFmpeg codec of the matching type or to
 * a Theora codec. The base keeps the settings every kind shares (quality, key interval, frame
 * rate, code, open flag) under its recursive lock. The codec observes its image's destroyed event
 * and clears its pointer then, so code using image() must expect null. The base open succeeds, and
 * the base compress and decompress always fail.
 */
#include "cameras/codec/dvrCodec.h"

#include <algorithm>
#include <cstring>

#include "cameras/codec/dvrCodec_ffmpeg.h"
#include "cameras/codec/dvrCodec_theora.h"
#include "cameras/image/dvrImage.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"

namespace {

// Codes that make an FFmpeg codec, with its type.
struct dvrFfmpegCode {
    std::string_view code;
    int type;
};
// Looked up by exact match in create.
constexpr dvrFfmpegCode ffmpegCodes[] = {
    {"MPG4", dvrCodec_ffmpeg::typeMpeg4}, {"MPG2", dvrCodec_ffmpeg::typeMpeg2},
    {"MPG1", dvrCodec_ffmpeg::typeMpeg1}, {"MJPG", dvrCodec_ffmpeg::typeMjpeg},
    {"H263", dvrCodec_ffmpeg::typeH263}, {"H264", dvrCodec_ffmpeg::typeH264},
    {"H265", dvrCodec_ffmpeg::typeH265},
};

} // namespace

std::unique_ptr<dvrCodec> dvrCodec::create(std::string_view code, dvrImage* image, int mode,
                                           int keyFrameInterval) {
    std::unique_ptr<dvrCodec> codec;
    // An unknown code, "NULL" included, leaves codec null, and create returns null.
    for (const dvrFfmpegCode& entry : ffmpegCodes)
        if (code == entry.code)
            codec = std::make_unique<dvrCodec_ffmpeg>(entry.type, image, mode);
    if (code == "THEO")
        codec = std::make_unique<dvrCodec_theora>(image, mode);
    // A negative interval keeps the kind's own key interval.
    if (codec && keyFrameInterval >= 0)
        codec->setKeyFrameInterval(keyFrameInterval);
    return codec;
}

int dvrCodec::keyFrameIntervalSetting() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    // A negative find result means the setting is absent.
    if (!settings || settings->find("keyinterval") < 0)
        return defaultKeyFrameInterval;
    return settings->getInt("keyinterval");
}

dvrCodec::dvrCodec(dvrImage* image, int mode) : image_(image), mode_(mode) {
    // Registers as observer only when an image is given.
    if (image_)
        image_->addObserver(this, dvrEvent::destroyed);
}

dvrCodec::~dvrCodec() {
    stopObserving();
}

void dvrCodec::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    if (events & dvrEvent::destroyed) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Clears the pointer only when the destroyed notifier is this codec's image; the base
        // handler still runs afterwards.
        if (notifier == image_)
            image_ = nullptr;
    }
    dvrObserver::onNotify(notifier, events);
}

bool dvrCodec::open() {
    return true;
}
bool dvrCodec::compress() {
    return false;
}
bool dvrCodec::decompress() {
    return false;
}

// By default decodes in full, picture included.
bool dvrCodec::decompressWithoutPicture() { return decompress(); }

bool dvrCodec::setQuality(int quality) {
    // Checked before the lock is taken; a rejected value leaves the quality as it was.
    if (quality < minimumQuality || quality > maximumQuality)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    quality_ = quality;
    return true;
}

int dvrCodec::quality() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return quality_;
}

void dvrCodec::setKeyFrameInterval(int interval) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Values of 0 or less become 1, and 500 becomes 300.
    keyFrameInterval_ = std::clamp(interval, 1, maximumKeyFrameInterval);
}

int dvrCodec::keyFrameInterval() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return keyFrameInterval_;
}

bool dvrCodec::setFrameRate(int framesPerSecond) {
    if (framesPerSecond < minimumFrameRate || framesPerSecond > maximumFrameRate)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    frameRate_ = framesPerSecond;
    return true;
}

int dvrCodec::frameRate() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return frameRate_;
}

std::string dvrCodec::code() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // code_ always holds exactly four characters, so the string is four long.
    return std::string(code_, 4);
}

bool dvrCodec::isOpen() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return open_;
}

dvrImage* dvrCodec::image() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return image_;
}

void dvrCodec::setCode(std::string_view code) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Always four characters and the terminator, whatever is given.
    std::memset(code_, ' ', 4);
    std::memcpy(code_, code.data(), std::min<std::size_t>(code.size(), 4));
    code_[4] = '\0';
}

void dvrCodec::setOpen(bool open) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    open_ = open;
}
