/*
 * Shows a remote camera locally. takeListing applies the listed settings and index, then asks the
 * client board for a periodic "getvideo" or "getrecording" request while any consumer wants video.
 * Each response is decoded on the reader thread into a private decoding image, swapped into the
 * camera's image, and wakes waitForFrame; grab then takes that frame once. Local setting changes
 * are sent to the remote camera as console lines only while forwarding_ is on; takeListing turns
 * it off while applying the remote's own values. requestLock_ guards the request, decodeLock_ the
 * decoder, readyLock_ the ready flag, and the image lock only the hand-over.
 */
#include "net/remote/dvrCamera_client.h"

#include <algorithm>
#include <utility>
#include <chrono>
#include <cstring>
#include <optional>

#include "cameras/capture/dvrCompressionSlots.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrResponseHandler_camera.h"

namespace {

// Case-insensitive comparison, used for every setting key here.
bool is(std::string_view a, std::string_view b) { return dvrText::equalsIgnoringCase(a, b); }

// Keys a listing never sets: the proxy's own identity.
bool isProxyKey(std::string_view key) { return is(key, "client") || is(key, "original"); }

} // namespace

dvrCamera_client::dvrCamera_client(dvrBoard* board)
    : dvrCamera(board), handler_(std::make_shared<dvrResponseHandler_camera>(*this)) {
    dvrSettingSet* s = getSettings();
    // Hidden and never saved; it marks the camera as a proxy and is never taken from a listing.
    s->addSetting("client", "", dvrSettingKind::hidden, dvrSettingFlag::savedAsInt | dvrSettingFlag::neverSaved);
    s->setInt("client", 1);
    s->addSetting("original", "", dvrSettingKind::hidden, dvrSettingFlag::savedAsText | dvrSettingFlag::neverSaved);
    // Holds the remote camera's name once a listing arrives; forward and domeCommand address the
    // remote camera by it.
    s->setText("original", "none");
    addSupportedFormat(dvrImage::formatUYVY);
    declareFormatSetting();
    setDefaultSize(64, 64);
    // The status stays like this until a video request has been sent.
    setStatus(noConnection);
}

dvrCamera_client::~dvrCamera_client() {
    detachObject();
    // No frame is being handed over after this, and none will be.
    handler_->detach();
    stop();
    // The id is taken out under the lock, and the board is told only after the lock is released.
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        id = requestId_;
        requestId_ = 0;
    }
    if (dvrBoard_client* board = clientBoard(); board && id)
        board->deleteRequest(id);
}

// Null when the board is not a client board; then no request is sent and nothing is forwarded.
dvrBoard_client* dvrCamera_client::clientBoard() const { return dynamic_cast<dvrBoard_client*>(getBoard()); }

int dvrCamera_client::takeListing(const dvrRemoteReplyParser::ListedCamera& entry) {
    // Off while the listing's values are applied, so the setters they reach do not send them back
    // to the remote camera.
    forwarding_ = false;
    dvrSettingSet* s = getSettings();
    int dropped = 0;
    for (const auto& line : dvrRemoteReplyParser::settingLines(entry.settingsBlock).lines) {
        const int index = s->find(line.key);
        // Dropped lines are unknown keys, the proxy's own keys, and settings that are never saved.
        if (index < 0 || isProxyKey(line.key) || (s->entry(index).flags & dvrSettingFlag::neverSaved)) {
            ++dropped;
            continue;
        }
        // Goes to the base's applySet, so unlike a local set, a listed resolution or format is
        // stored.
        dvrCamera::applySet(
            dvrCommand::parse("set camera " + getName() + " " + line.key + " " + line.type + " " + line.value));
    }
    // The block is parsed a second time to add the lines the parser itself could not read. For
    // example, 3 readable lines (one of them "client") plus 1 unreadable line return 2.
    dropped += dvrRemoteReplyParser::settingLines(entry.settingsBlock).dropped;
    s->setInt("group", 0);
    s->setText("original", entry.name);
    remoteIndex_ = entry.index;
    setDefaultSize(entry.width, entry.height);
    init();
    {
        // No picture until the first frame: a blank one would be shown as the camera's.
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
        // frameDecoded_ is only ever set, so after a reconnection the last decoded picture is
        // kept.
        if (!frameDecoded_)
            releaseImage();
    }
    forwarding_ = true;
    {
        // The server forgot the requests of an earlier connection.
        std::lock_guard<std::mutex> guard(requestLock_);
        // The old id is cleared without being deleted; renewRequest then sends a fresh request if
        // anything consumes video.
        requestId_ = 0;
        requestText_.clear();
        renewRequest();
    }
    return dropped;
}

namespace {
std::int64_t steadyMilliseconds(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}
} // namespace

void dvrCamera_client::pictureWanted() {
    // Kept at 1 or more, so 0 still means that no snapshot was asked for.
    pictureWantedAt_ = std::max<std::int64_t>(1, steadyMilliseconds(std::chrono::steady_clock::now()));
}

void dvrCamera_client::keepSnapshotVideo(std::chrono::steady_clock::time_point now) {
    const std::int64_t at = pictureWantedAt_;
    // Example: asked at 1000 ms; at 9000 ms 8000 < 10000 and video is wanted; at 11000 ms 10000 is
    // not less and the share is given up.
    const bool wanted = at != 0 && steadyMilliseconds(now) - at < snapshotHold.count();
    // Only a change calls requestVideo, so the snapshot adds at most one consumer and removes only
    // the one it added.
    if (wanted == snapshotConsumer_)
        return;
    snapshotConsumer_ = wanted;
    requestVideo(wanted);
}

int dvrCamera_client::videoRequestId() const {
    std::lock_guard<std::mutex> guard(requestLock_);
    return requestId_;
}

void dvrCamera_client::requestVideo(bool on) {
    std::lock_guard<std::mutex> guard(requestLock_);
    if (on)
        ++consumers_;
    else if (consumers_ > 0)
        --consumers_;
    renewRequest();
}

void dvrCamera_client::setPlaybackMode(bool on) {
    dvrCamera::setPlaybackMode(on);
    std::lock_guard<std::mutex> guard(requestLock_);
    // The mode chooses between "getvideo" and "getrecording"; renewRequest sees the new text and
    // replaces the running request.
    renewRequest();
}

void dvrCamera_client::renewRequest() {
    dvrBoard_client* board = clientBoard();
    const int index = remoteIndex_;
    // A listed index is needed; it is -1 until the first listing.
    const bool wanted = board && consumers_ > 0 && index >= 0;
    const std::string text = (isPlaybackMode() ? "getrecording " : "getvideo ") + std::to_string(index);
    // The same request is already running; sending it again would only replace it.
    if (wanted && requestId_ != 0 && text == requestText_)
        return;
    if (requestId_ != 0 && board)
        board->deleteRequest(requestId_);
    requestId_ = 0;
    requestText_.clear();
    if (!wanted)
        return;
    // On failure the id stays 0 and the status is left alone; the next call to renewRequest tries
    // again.
    requestId_ = board->sendRequest(handler_, text, videoPeriodMilliseconds);
    if (requestId_ != 0) {
        requestText_ = text;
        setStatus(waitingForImage);
    }
}

void dvrCamera_client::frameReceived(std::string_view payload) {
    // The request is dropped but the consumers are kept, so the next consumer change, mode change
    // or listing asks again.
    if (dvrRemoteReplyParser::accessDenied(payload)) {
        int id = 0;
        {
            std::lock_guard<std::mutex> guard(requestLock_);
            id = requestId_;
            requestId_ = 0;
            requestText_.clear();
        }
        if (dvrBoard_client* board = clientBoard(); board && id)
            board->deleteRequest(id);
        return;
    }
    auto frame = dvrRemoteReplyParser::frame(payload);
    std::lock_guard<std::mutex> decodeGuard(decodeLock_);
    if (!frame) {
        // An empty payload only says that no new frame is there; anything else is told once in a row.
        if (!payload.empty() && !std::exchange(frameRefused_, true))
            logWarning("[CLIENT] %s: a frame reply of %zu bytes was refused (frames of up to %lld bytes are read).",
                       getName().c_str(), payload.size(),
                       static_cast<long long>(dvrRemoteReplyParser::maximumFrameBytes));
        return;
    }
    frameRefused_ = false;
    auto cells = dvrRemoteReplyParser::unpackMotion(frame->motionMap);
    // A frame that fails to decode leaves the picture and the ready flag as they were.
    if (!decode(*frame))
        return;
    {
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
        dvrImage* image = getImage();
        // The image is made anew when it is missing or its size or format differ; createImage
        // always gives planar 4:2:0.
        if (!image || image->width() != frame->width || image->height() != frame->height ||
            image->format() != dvrImage::formatPlanar420) {
            releaseImage();
            if (!createImage(frame->width, frame->height, dvrImage::formatPlanar420))
                return;
            image = getImage();
        }
        // Both images have the same size and format: the decoded picture changes hands without a
        // copy, and the decoder writes its next one over the camera's previous picture.
        handedOver_.resize(decodingImage_->captureCapacity());
        decodingImage_->exchangeCaptureBuffer(handedOver_);
        // When the camera's image will not take the buffer, the frame's bytes are copied instead.
        if (!image->exchangeCaptureBuffer(handedOver_))
            std::memcpy(image->captureBuffer(), handedOver_.data(), image->frameSize());
        // The motion map is copied in its packed form, and unpack spreads it into cells.
        std::memcpy(image->buffer(dvrImage::packedMotionNumber), frame->motionMap.data(),
                    dvrRemoteReplyParser::motionMapBytes);
        image->unpack();
        // A new picture for everything that keeps one per frame (snapshot pictures).
        ++image->frameCounter;
        frameDecoded_ = true;
    }
    int moving = 0;
    // detectMotion reports this count of non-zero cells.
    for (std::uint8_t cell : cells)
        moving += cell != 0;
    lastMotion_ = moving;
    // Statistics count the motion map too: 12000 compressed bytes are recorded as 12000 plus
    // motionMapBytes.
    const int length = static_cast<int>(frame->compressed.size()) + dvrRemoteReplyParser::motionMapBytes;
    statistics().addCompressedSize(length);
    getSettings()->setInt("activity", 1);
    // A recorded frame belongs to the moment the remote view plays.
    const dvrBoard_client* board = clientBoard();
    const std::optional<std::int64_t> played =
        isPlaybackMode() && board ? board->playbackMilliseconds() : std::nullopt;
    // No remote view means no position, so the local capture time is taken.
    if (played)
        setCaptureTime(*played);
    else
        takeCaptureTime();
    clearNewFrameMark();
    setStatus(imagesArriving);
    {
        // Set under the lock and notified after its release, so waitForFrame's predicate cannot
        // miss the change.
        std::lock_guard<std::mutex> guard(readyLock_);
        frameReady_ = true;
    }
    readyWake_.notify_all();
}

bool dvrCamera_client::decode(const dvrRemoteReplyParser::Frame& frame) {
    if (frame.compressed.empty())
        return false;
    // The decoder is reused while the codec name and the picture size stay the same.
    bool sameDecoder = decodingImage_ && decodingCodec_ && decodingCode_ == frame.codec &&
                       decodingImage_->width() == frame.width && decodingImage_->height() == frame.height;
    if (!sameDecoder) {
        // The codec is created with the decoding image's pointer, so it goes before that image is
        // replaced.
        decodingCodec_.reset();
        decodingImage_ = std::make_unique<dvrImage>(frame.width, frame.height, dvrImage::formatPlanar420, 2);
        decodingCodec_ = dvrCodec::create(frame.codec, decodingImage_.get(), dvrCodec::modeDecoder, -1);
        decodingCode_ = frame.codec;
        if (!decodingCodec_ || !decodingCodec_->open()) {
            // A codec that failed to open is cleared, so the next frame tries to create one again.
            decodingCodec_.reset();
            return false;
        }
    }
    if (!decodingImage_->reserveCompressed(frame.compressed.size()))
        return false;
    std::memcpy(decodingImage_->compressedBuffer(), frame.compressed.data(), frame.compressed.size());
    decodingImage_->setCompressed(frame.compressed.size(), false);
    // The compression slot is held for the length of the decompression.
    dvrCompressionSlots::Hold slot(dvrCompressionSlots::process());
    return decodingCodec_->decompress();
}

bool dvrCamera_client::createImage(int width, int height, int) {
    // The requested format is ignored.
    return dvrCamera::createImage(width, height, dvrImage::formatPlanar420);
}

bool dvrCamera_client::waitForFrame(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(readyLock_);
    // A negative time-out waits 0 ms. A frame that is already ready returns true at once, and the
    // flag is left for grab.
    return readyWake_.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMilliseconds)),
                               [this] { return frameReady_; });
}

bool dvrCamera_client::grab() {
    std::lock_guard<std::mutex> guard(readyLock_);
    // Clears the flag: after one frame, two grabs return true and then false.
    return std::exchange(frameReady_, false);
}

void dvrCamera_client::forward(std::string_view key, std::string_view type, std::string_view value) {
    dvrBoard_client* board = clientBoard();
    if (!forwarding_ || !board)
        return;
    // The value is made one line, so it cannot break the console line into two.
    board->sendCommand("console set camera " + getSettings()->getText("original") + " " + std::string(key) + " " +
                       std::string(type) + " " + dvrText::singleLine(value));
}

int dvrCamera_client::applySet(const dvrCommand& command) {
    const std::string& key = command.argument(2);
    // These are accepted, with 1 returned, but neither stored nor sent.
    if (is(key, "resolution") || is(key, "format"))
        return 1;
    const int result = dvrCamera::applySet(command);
    // These forward themselves from their own operations, whatever path set them.
    for (const char* own : {"framerate", "brightness", "contrast", "sharpness", "color"})
        if (is(key, own))
            return result;
    // A set with fewer than five arguments is stored but not forwarded.
    if (command.argumentCount() >= 5 && !isProxyKey(key))
        forward(key, command.argument(3), command.argument(4));
    return result;
}

int dvrCamera_client::setFramerate(int framesPerSecond) {
    const int granted = dvrCamera::setFramerate(framesPerSecond);
    // The rate that was asked for is sent, not the one granted: asking 30 when 25 is granted sends
    // "framerate int 30".
    forward("framerate", "int", std::to_string(framesPerSecond));
    return granted;
}

bool dvrCamera_client::forwarded(const char* key, int value, bool stored) {
    // Sent even when the base did not store the value.
    forward(key, "int", std::to_string(value));
    return stored;
}

bool dvrCamera_client::setBrightness(int value) {
    return forwarded("brightness", value, dvrCamera::setBrightness(value));
}
bool dvrCamera_client::setContrast(int value) { return forwarded("contrast", value, dvrCamera::setContrast(value)); }
bool dvrCamera_client::setSharpness(int value) {
    return forwarded("sharpness", value, dvrCamera::setSharpness(value));
}
bool dvrCamera_client::setColor(int value) { return forwarded("color", value, dvrCamera::setColor(value)); }

bool dvrCamera_client::domeCommand(const dvrCommand& command) {
    dvrBoard_client* board = clientBoard();
    if (!forwarding_ || !board)
        return false;
    std::string line = "console dome " + getSettings()->getText("original");
    int added = 0;
    // Up to six non-empty arguments are taken from index 1 on, and empty ones are skipped. For
    // example, arguments "dome", "left", "", "5" give "console dome <original> left 5".
    for (std::size_t at = 1; at < dvrCommand::maximumArguments && added < 6; ++at) {
        if (command.argument(at).empty())
            continue;
        line += " " + dvrText::singleLine(command.argument(at));
        ++added;
    }
    // The board's result, which is false while not logged in.
    return board->postRealtimeCommand(line);
}
