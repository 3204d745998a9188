/*
 * Runs an RTSP camera on top of the MPEG-4 stream camera. start checks the "url" setting, moves
 * any credentials typed into it to "user" and "password", and launches a stream thread that calls
 * back streamOpened, streamResized and receiveFrame. receiveFrame stores each coded frame with the
 * newest motion bitmap and also pushes it to the decoder. waitForFrame sizes the image for the
 * decoder's newest picture, and grab converts that picture into it. streamInfoLock_ guards the
 * codec, size and bitmap shared by the reader and capture threads, and runLock_ serialises start
 * and stop, which applySet calls again when a connection setting changes.
 */
#include "cameras/rtsp/dvrCamera_rtsp.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "cameras/image/dvrImage.h"
#include "cameras/network/dvrNetworkCameraUrl.h"
#include "cameras/rtsp/dvrRtspDecoder.h"
#include "cameras/rtsp/dvrRtspStreamThread.h"
#include "cameras/rtsp/dvrRtspUrl.h"
#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSetting.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"

namespace {

std::string translated(const char* text) {
    return dvrTranslation::translate(text);
}

// Setting keys are compared without regard to case, so "URL" matches "url" here.
bool is(std::string_view key, std::string_view word) {
    return dvrText::equalsIgnoringCase(key, word);
}

// Changing one of these while the camera runs connects again.
constexpr const char* connectionKeys[] = {"url", "user", "password", "transport"};

} // namespace

dvrCamera_rtsp::dvrCamera_rtsp(dvrBoard* board)
    : dvrCamera_mpeg4(board, streamBufferCapacity), decoder_(std::make_unique<dvrRtspDecoder>()) {
    // Placeholders until the first picture: the kept size follows the stream's.
    addResolution(1920, 1080, translated("Full size"));
    addResolution(960, 540, translated("Half size"));
    addResolution(480, 270, translated("Quarter size"));
    declareResolutionSetting();
    addSupportedFormat(dvrImage::formatPlanar420);
    declareFormatSetting();
    setDefaultSize(960, 540);

    dvrSettingSet* s = getSettings();
    s->setRange("framerate", 1, 30);
    s->addSetting("", translated("RTSP camera"), dvrSettingKind::heading, 0);
    s->addSetting("url", translated("URL"),
                  translated("rtsp://host[:port]/path or rtsps://host[:port]/path. A user name and password typed "
                             "into it move to the fields below."),
                  dvrSettingKind::text, 0x20);
    s->addSetting("user", translated("Username"), dvrSettingKind::text, 0x20);
    s->addSetting("password", translated("Password"), dvrSettingKind::text,
                  dvrSettingFlag::savedAsText | dvrSettingFlag::password);
    // The choice values 0 to 2 are clamped to that range in start and cast to
    // dvrRtspReader::Transport.
    s->addSetting("transport", translated("Transport"), dvrSettingKind::choice, 0x14);
    s->addChoice(translated("Automatic"), 0);
    s->addChoice(translated("TCP"), 1);
    s->addChoice(translated("UDP"), 2);
    s->setInt("transport", 0);
    // A value of 1 puts the decoder in key-frames-only mode, both in start and in applySet; the
    // frames stored by receiveFrame do not depend on it.
    s->addSetting("decode", translated("Decode"),
                  translated("Pictures for motion detection and the live view. Recording stores every frame "
                             "either way."),
                  dvrSettingKind::choice, 0x14);
    s->addChoice(translated("Every frame"), 0);
    s->addChoice(translated("Key frames only"), 1);
    s->setInt("decode", 0);
    // Works as a button: applySet sees a nonzero value, sets it back to 0 and calls start, so each
    // press reconnects once.
    s->addSetting("reconnect", translated("Connect to the camera"), dvrSettingKind::button, 0x10);
    s->setInt("reconnect", 0);
    // start writes the parsed URL into this setting after each usable parse.
    s->addSetting("path", translated("Path"), dvrSettingKind::hidden, 0x20);
    setStatus(noConnection);
}

dvrCamera_rtsp::~dvrCamera_rtsp() {
    detachObject();
    stop();
}

void dvrCamera_rtsp::takeCredentialsFromUrl() {
    dvrSettingSet* s = getSettings();
    dvrRtspUrl::Parsed parsed = dvrRtspUrl::parse(s->getText("url"));
    if (!parsed.usable || !parsed.hasCredentials)
        return;
    s->setText("user", parsed.user);
    if (!parsed.password.empty())
        s->setText("password", parsed.password);
    s->setText("url", parsed.url);
}

int dvrCamera_rtsp::start() {
    // The mutex is recursive because start calls stop while already holding it, and applySet
    // reaches start from outside.
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    stop();
    takeCredentialsFromUrl();
    dvrSettingSet* s = getSettings();
    dvrRtspUrl::Parsed parsed = dvrRtspUrl::parse(s->getText("url"));
    if (!parsed.usable) {
        // An empty or blank url is the unconfigured state and is not logged; any other refused
        // text is logged with the parser's error. Both paths return 1.
        if (!dvrText::trimmed(s->getText("url")).empty())
            logWarning("[CAMERA] Camera %s: \"url\" is refused: %s.\n", getName().c_str(), parsed.error.c_str());
        setStatus(noConnection);
        return 1;
    }
    s->setText("path", parsed.url);
    setStatus(connecting);
    // The decoder mode is set before the base camera starts and before any frame can arrive.
    decoder_->setKeyFramesOnly(s->getInt("decode") == 1);
    dvrCamera_mpeg4::start();

    dvrRtspStreamThread::Settings settings;
    std::string user = s->getText("user");
    std::string password = s->getText("password");
    // The reader gets the URL with the credentials built in, while shownUrl keeps the form without
    // them.
    settings.source.url = dvrRtspUrl::withCredentials(parsed.url, user, password);
    // Both the raw password and its escaped form are handed on, and empty ones are skipped, so an
    // empty password adds no entry.
    for (const std::string& secret : {password, dvrNetworkCameraUrl::escape(password)})
        if (!secret.empty())
            settings.source.secrets.push_back(secret);
    // A stored value outside 0 to 2, such as 5, becomes 2 before the cast, so the reader only ever
    // gets one of the three choices.
    settings.source.transport = static_cast<dvrRtspReader::Transport>(std::clamp(s->getInt("transport"), 0, 2));
    settings.shownUrl = parsed.url;
    // waitLimit_ is read only here, so a setWaitLimit call takes effect at the next start.
    settings.waitLimit = std::chrono::milliseconds(waitLimit_.load());
    stream_ = std::make_unique<dvrRtspStreamThread>(*this, std::move(settings));
    stream_->start();
    return 1;
}

int dvrCamera_rtsp::stop() {
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    // The reader hands frames to the camera: it ends first.
    if (stream_)
        stream_->stop();
    // reset on an empty pointer does nothing, so stop can run more than once, for example from
    // start and from the destructor.
    stream_.reset();
    return dvrCamera_mpeg4::stop();
}

int dvrCamera_rtsp::applySet(const dvrCommand& command) {
    int result = dvrCamera_mpeg4::applySet(command);
    // Only successful set commands with at least five arguments are looked at; argument 2 is the
    // setting's key.
    if (command.argumentCount() < 5 || !result)
        return result;
    const std::string& key = command.argument(2);
    dvrSettingSet* s = getSettings();
    // "url" is also one of the connection keys, so a changed url both moves its credentials and,
    // on a started camera, reconnects through the loop below.
    if (is(key, "url"))
        takeCredentialsFromUrl();
    if (is(key, "decode")) {
        decoder_->setKeyFramesOnly(s->getInt("decode") == 1);
    } else if (is(key, "reconnect")) {
        if (s->getInt("reconnect") != 0) {
            // Clearing the button before start keeps it from firing again on the next set.
            s->setInt("reconnect", 0);
            start();
        }
    } else if (isStarted()) {
        for (const char* connectionKey : connectionKeys)
            if (is(key, connectionKey))
                start();
    }
    return result;
}

void dvrCamera_rtsp::streamOpened(const dvrRtspReader::Stream& stream) {
    {
        std::lock_guard<std::mutex> guard(streamInfoLock_);
        // The new stream's codec and size replace the old ones under the lock that receiveFrame
        // reads them with.
        codecType_ = stream.codec->codecType;
        codecId_ = stream.codec->codecId;
        width_ = stream.width;
        height_ = stream.height;
    }
    // Nothing of the old connection is stored after it, and nothing before the first key frame.
    resetStream();
    // restart clears the decoder's queue and bumps its generation, so its thread opens a decoder
    // for this codec at the next key frame it accepts.
    decoder_->restart(stream.codec->codecId, getName());
    setStatus(waitingForImage);
}

// Keeps the codec and only restarts the decoder, so its next accepted frame must be a key frame,
// the one carrying the new size.
void dvrCamera_rtsp::streamResized(int width, int height) {
    int codecId = 0;
    {
        std::lock_guard<std::mutex> guard(streamInfoLock_);
        width_ = width;
        height_ = height;
        codecId = codecId_;
    }
    decoder_->restart(codecId, getName());
}

void dvrCamera_rtsp::receiveFrame(const std::uint8_t* data, std::size_t size, bool keyFrame,
                                  std::int64_t takenMilliseconds) {
    // Stream info and bitmap are copied under the lock, and the frame is stored outside it.
    StreamFrame frame;
    std::array<std::uint8_t, dvrStreamBuffer::motionBitmapSize> bitmap;
    {
        std::lock_guard<std::mutex> guard(streamInfoLock_);
        frame.width = width_;
        frame.height = height_;
        frame.codecType = codecType_;
        bitmap = bitmap_;
    }
    frame.keyFrame = keyFrame;
    frame.data = data;
    frame.size = size;
    // The time is split into seconds and milliseconds: 1234567 ms gives {1234, 567}.
    keep(frame, bitmap.data(), {takenMilliseconds / 1000, static_cast<int>(takenMilliseconds % 1000)});
    // The decoder may refuse the frame (key-frames-only mode, waiting for a key frame, or its
    // queue full); the frame has already been stored either way.
    decoder_->push(data, size, keyFrame);
    // The status is compared first so it is not set again on every frame.
    if (getStatus() != imagesArriving)
        setStatus(imagesArriving);
}

bool dvrCamera_rtsp::waitForFrame(int timeoutMilliseconds) {
    // A timeout returns false; a fresh picture is not taken here, only sized.
    if (!decoder_->waitForPicture(timeoutMilliseconds))
        return false;
    // A new size gets its image here, before the capture thread holds the image it grabs into.
    int width = 0, height = 0, keptWidth = 0, keptHeight = 0;
    // newestSize is false until a picture with a size exists, and then the image stays as it is.
    if (decoder_->newestSize(width, height)) {
        keptSize(width, height, keptWidth, keptHeight);
        ensureImageSize(keptWidth, keptHeight);
    }
    return true;
}

// Example: "resolution" 1 and a 3840x2160 picture give 1920x1080. The loop halves both sides again
// while either exceeds maximumSide, and each side is then rounded down to even and never below 2,
// so 5x3 becomes 4x2 and 1x1 becomes 2x2.
void dvrCamera_rtsp::keptSize(int width, int height, int& keptWidth, int& keptHeight) const {
    int shift = std::clamp(getSettings()->getInt("resolution"), 0, 2);
    keptWidth = width >> shift;
    keptHeight = height >> shift;
    // The image holds at most maximumSide a side.
    while (keptWidth > maximumSide || keptHeight > maximumSide) {
        keptWidth /= 2;
        keptHeight /= 2;
    }
    // Chroma covers pairs of pixels.
    keptWidth = std::max(2, keptWidth & ~1);
    keptHeight = std::max(2, keptHeight & ~1);
}

bool dvrCamera_rtsp::grab() {
    // takePicture clears its fresh flag before the callback runs, so a picture refused here (size
    // or format mismatch, failed conversion) is not offered again.
    return decoder_->takePicture([this](const AVFrame& picture) {
        int width = 0, height = 0;
        keptSize(picture.width, picture.height, width, height);
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
        dvrImage* image = getImage();
        // A picture of another size waits for its image (made in waitForFrame).
        if (!image || image->width() != width || image->height() != height ||
            image->format() != dvrImage::formatPlanar420 ||
            !converter_.toPlanar420(picture, image->captureBuffer(), width, height))
            return false;
        // The capture time is taken only after a successful conversion.
        takeCaptureTime();
        return true;
    });
}

int dvrCamera_rtsp::imageFormat() const { return dvrImage::formatPlanar420; }

int dvrCamera_rtsp::detectMotion() {
    // After the base analysis, the image's packed motion is copied into bitmap_, which
    // receiveFrame attaches to every frame stored from then on. The lock order is the image lock,
    // then streamInfoLock_.
    int amount = dvrCamera::detectMotion();
    std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
    if (dvrImage* image = getImage()) {
        image->pack();
        std::lock_guard<std::mutex> guard(streamInfoLock_);
        std::memcpy(bitmap_.data(), image->packedMotion(), bitmap_.size());
    }
    return amount;
}

std::int64_t dvrCamera_rtsp::decodedPictures() const {
    return decoder_->decodedPictures();
}

std::int64_t dvrCamera_rtsp::decoderFallBehindEpisodes() const {
    return decoder_->fallBehindEpisodes();
}
