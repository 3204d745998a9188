/*
 * A camera bound to one input of a capture board: it keeps the camera's settings, its capture
 * image, its codec and its PTZ dome, and it drives the board input and a capture thread. Setting
 * lines arrive through applySet and applyInt, which either push a value straight to the board or
 * store it and rebuild the camera through stop, init and start. init ends capture, drops the image
 * and codec, pushes input settings to the board without holding a camera lock, then recreates the
 * image and codec. codecLock_ is always taken before imageLock_, and the board pointer is atomic
 * and cleared by forgetBoard when the board announces its destruction.
 */
#include "cameras/dvrCamera.h"

#include "cameras/capture/dvrCameraThread.h"

#include <algorithm>
#include <chrono>

#include "cameras/capture/dvrCameraThread.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/dvrCameraSettings.h"
#include "cameras/dvrCodecCode.h"
#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/dvrBoard.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDomeCommand.h"
#include "ptz/dvrDomeFactory.h"

namespace {

// Frame rate ceilings: standard 0 allows 30 frames per second, and any other standard allows 25.
constexpr int palCeiling = 25;
constexpr int ntscCeiling = 30;
// Line counts for the default height, chosen by the same standard.
constexpr int palLines = 576;
constexpr int ntscLines = 480;
constexpr int standardWidth = 704;
// Every quality passed to a codec here is clamped into 10..100.
constexpr int lowestQuality = 10;
constexpr int highestQuality = 100;

// Gives 0 only when the board's videostd setting is 0; any other value, or no board at all, gives
// 1, which means 25 fps and 576 lines.
int standardOf(const dvrBoard* board) {
    if (!board)
        return 1;
    return board->getSettings()->getInt("videostd") == 0 ? 0 : 1;
}

// Key and type words match without regard to case.
bool is(std::string_view key, std::string_view word) {
    return dvrText::equalsIgnoringCase(key, word);
}

// Slider and spin values stay inside the range their entry declares.
int bounded(const dvrSettingSet& settings, std::string_view key, int value) {
    // An undeclared key, or a key that is not a slider or spin, passes through unchanged; for
    // example, a slider declared 0..255 turns 300 into 255.
    int index = settings.find(key);
    if (index < 0)
        return value;
    dvrSetting entry = settings.entry(index);
    if (entry.kind != dvrSettingKind::slider && entry.kind != dvrSettingKind::spin)
        return value;
    return std::clamp(value, entry.low, entry.high);
}

// Keys whose value is a number, whatever type word a line gives them.
bool isNumeric(const dvrSettingSet& settings, std::string_view key) {
    // An undeclared key counts as numeric only when it is "quality"; a declared key must be saved
    // as an int and must not also be saved as text.
    int index = settings.find(key);
    if (index < 0)
        return is(key, "quality");
    dvrSetting entry = settings.entry(index);
    return (entry.flags & dvrSettingFlag::savedAsInt) != 0 &&
           (entry.flags & dvrSettingFlag::savedAsText) == 0;
}

} // namespace

// The standard is read once, here, so the frame rate ceiling given to the setting declarations and
// the default height both follow it: standard 1 gives 704x576 at 25 fps, and standard 0 gives
// 704x480 at 30 fps.
dvrCamera::dvrCamera(dvrBoard* board)
    : board_(board), boardId_(board ? board->getId() : -1), videoStandard_(standardOf(board)) {
    dvrSettingSet* settings = getSettings();
    settings->setScope("camera");
    settings->setObjectName("temporary");
    dvrCameraSettings::declare(*settings, framerateCeiling());
    defaultWidth_ = standardWidth;
    defaultHeight_ = videoStandard_ == 1 ? palLines : ntscLines;
    // The camera hears of its board's destruction and lets go of it then.
    if (board)
        board->addObserver(this, dvrEvent::destroyed);
    notify(constructedEvent);
}

// Teardown order: detach, then close the camera's window unless noclosewindow is set, then stop
// capture, then drop the dome under its lock. The input is released only while a board is still
// known, because forgetBoard clears the board when it is destroyed.
dvrCamera::~dvrCamera() {
    detachObject();
    if (getSettings()->getInt("noclosewindow") == 0)
        if (dvrConsole* console = dvrConsole::instance())
            console->run("closewindow camera " + dvrText::singleLine(getName()));
    stop();
    {
        std::lock_guard<std::recursive_mutex> guard(domeLock_);
        dome_.reset();
    }
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (board && input >= 0)
        board->releaseInput(input);
}

int dvrCamera::framerateCeiling() const {
    return videoStandard_ == 0 ? ntscCeiling : palCeiling;
}

int dvrCamera::getMaxFramerate() const {
    return framerateCeiling();
}

// Always 704 over the standard's line count, whatever resolution is in use; for example, 704/576 ≈
// 1.22 for standard 1.
float dvrCamera::getFrameAspect() const {
    return static_cast<float>(standardWidth) / static_cast<float>(videoStandard_ == 0 ? ntscLines : palLines);
}

// Fails without a board, while an input is already attached, or when the board refuses the
// reservation; the first successful attach sticks.
bool dvrCamera::attach(int input) {
    dvrBoard* board = board_.load();
    if (!board || input_ >= 0 || !board->reserveInput(input))
        return false;
    input_ = input;
    return true;
}

bool dvrCamera::setResolution(int index) {
    // Without a table the only index is 0, the camera's default size.
    if (index < 0 || index >= std::max(1, resolutions_.count()))
        return false;
    dvrSettingSet* settings = getSettings();
    dvrBoard* board = board_.load();
    int input = input_.load();
    // With no board or no input, the index is only stored, and applyInputSettings sends it on the
    // next init.
    if (!board || input < 0) {
        settings->setInt("resolution", index);
        return true;
    }
    // The board may grant another index. An in-range grant is stored, but success means an exact
    // match: asking for 2 and getting 1 stores 1 and returns false.
    int granted = board->setInputResolution(input, index);
    if (granted < 0 || granted >= std::max(1, resolutions_.count()))
        return false;
    settings->setInt("resolution", granted);
    return granted == index;
}

// The format is stored before the board is asked, so a board refusal returns false with the
// setting already changed.
bool dvrCamera::setFormat(int format) {
    if (!supportsFormat(format))
        return false;
    getSettings()->setInt("format", format);
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (board && input >= 0)
        return board->setInputFormat(input, format);
    return true;
}

// The request is clamped to the camera's range (the maximum is raised to the minimum if it is
// lower), and the board's answer is clamped again. For example, asking for 40 on a 25-fps camera
// asks the board for 25; if the board grants 12, then 12 is stored.
int dvrCamera::setFramerate(int framesPerSecond) {
    int lowest = getMinFramerate();
    int highest = std::max(lowest, getMaxFramerate());
    int granted = std::clamp(framesPerSecond, lowest, highest);
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (board && input >= 0)
        granted = std::clamp(board->setInputFramerate(input, granted), lowest, highest);
    dvrSettingSet* settings = getSettings();
    settings->setInt("framerate", granted);
    // Recording never asks for more frames than the capture gives.
    if (settings->getInt("framerate_c") > granted)
        settings->setInt("framerate_c", granted);
    return granted;
}

// Shared by the five picture setters: the value is clamped into 0..255 and stored, then sent
// through the member pointer only when an input is attached. Without an input it counts as
// success.
bool dvrCamera::pictureControl(const char* key, int value, bool (dvrBoard::*operation)(int, int)) {
    value = std::clamp(value, 0, 255);
    getSettings()->setInt(key, value);
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (!board || input < 0)
        return true;
    return (board->*operation)(input, value);
}

bool dvrCamera::setBrightness(int value) {
    return pictureControl("brightness", value, &dvrBoard::setBrightness);
}
bool dvrCamera::setContrast(int value) {
    return pictureControl("contrast", value, &dvrBoard::setContrast);
}
bool dvrCamera::setSharpness(int value) {
    return pictureControl("sharpness", value, &dvrBoard::setSharpness);
}
bool dvrCamera::setColor(int value) {
    return pictureControl("color", value, &dvrBoard::setColor);
}
bool dvrCamera::setHue(int value) {
    return pictureControl("hue", value, &dvrBoard::setHue);
}

// stop comes first, so no thread from an earlier start survives. The input is started only when
// the board itself runs, and inputStarted_ records that, so stop stops only what was started. The
// result is always 1.
int dvrCamera::start() {
    stop();
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (board && input >= 0 && board->isStarted())
        inputStarted_ = board->startInput(input);
    prepareStart();
    startCaptureThread();
    started_ = true;
    return 1;
}

// The exchange makes the board input stop once, however often stop is called.
int dvrCamera::stop() {
    stopCaptureThread();
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (inputStarted_.exchange(false) && board && input >= 0)
        board->stopInput(input);
    started_ = false;
    return 1;
}

// reinitialising_ stays true across the whole rebuild. The started state is saved first because
// stop clears it, and capture restarts only if it was running. The locks are taken codecLock_ then
// imageLock_, the same order used by rebuildImageAndCodec and forgetBoard.
bool dvrCamera::init() {
    reinitialising_ = true;
    bool wasStarted = started_;
    // The capture thread ends before any camera lock is taken: it takes them itself.
    stop();
    {
        std::lock_guard<std::recursive_mutex> codecGuard(codecLock_);
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock_);
        releaseImage();
        releaseCodec();
    }
    bool client = getSettings()->getInt("client") != 0;
    // The board may talk to its hardware, so no camera lock is held meanwhile; nothing captures.
    applyInputSettings(client);
    bool rebuilt = rebuildImageAndCodec(client);
    reinitialising_ = false;
    // A board that was forgotten during the rebuild means failure and no restart.
    if (!board_.load())
        return false;
    if (wasStarted)
        start();
    return rebuilt;
}

// Only a local camera passes its stored resolution, format and frame rate through the checking
// setters. Every camera with an input then has its stored format, frame rate and picture controls
// pushed to the board.
void dvrCamera::applyInputSettings(bool client) {
    dvrSettingSet* settings = getSettings();
    if (!client) {
        setResolution(settings->getInt("resolution"));
        setFormat(settings->getInt("format"));
        setFramerate(settings->getInt("framerate"));
    }
    dvrBoard* board = board_.load();
    int input = input_.load();
    if (!board || input < 0)
        return;
    board->setInputFormat(input, settings->getInt("format"));
    board->setInputFramerate(input, settings->getInt("framerate"));
    board->setBrightness(input, settings->getInt("brightness"));
    board->setContrast(input, settings->getInt("contrast"));
    board->setSharpness(input, settings->getInt("sharpness"));
    board->setColor(input, settings->getInt("color"));
    // Only a kind that declares "hue" has one to give; the board keeps its own otherwise.
    if (settings->find("hue") >= 0)
        board->setHue(input, settings->getInt("hue"));
}

// Starts from the default size and the stored format. A local camera without force_size takes its
// resolution entry's size instead, and the default stays when that entry does not exist.
dvrCamera::ImageSize dvrCamera::initialImageSize() const {
    const dvrSettingSet* settings = getSettings();
    ImageSize size{defaultWidth_, defaultHeight_, settings->getInt("format")};
    if (settings->getInt("client") == 0 && settings->getInt("force_size") == 0) {
        if (auto entry = resolutions_.at(settings->getInt("resolution"))) {
            size.width = entry->width;
            size.height = entry->height;
        }
    }
    return size;
}

// codecLock_ stays held across image and codec creation. imageLock_ is released before setCodec,
// whose createCodec takes it again in the same order. The result is true only when both the image
// and the codec were made.
bool dvrCamera::rebuildImageAndCodec(bool client) {
    dvrSettingSet* settings = getSettings();
    const ImageSize size = initialImageSize();
    std::lock_guard<std::recursive_mutex> codecGuard(codecLock_);
    bool imageMade = false;
    {
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock_);
        imageMade = createImage(size.width, size.height, size.format);
    }
    // A client decodes (remote mode); any other camera encodes.
    bool codecMade = setCodec(dvrCodecCode::fromSetting(settings->getInt("codec")),
                              client ? remoteCodecMode : localCodecMode, -1);
    setCodecQuality(std::clamp(settings->getInt("compress"), lowestQuality, highestQuality));
    return imageMade && codecMade;
}

void dvrCamera::startCaptureThread() {
    // A fresh thread each time: frame numbers and counts start again.
    captureThread_.reset();
    captureThread_ = std::make_unique<dvrCameraThread>(*this);
    captureThread_->start();
}

bool dvrCamera::isCapturing() const { return captureThread_ && captureThread_->isRunning(); }

void dvrCamera::stopCaptureThread() {
    if (captureThread_)
        captureThread_->stop();
}

// Without a board, no wait happens and false comes back.
bool dvrCamera::waitForFrame(int timeoutMilliseconds) {
    dvrBoard* board = board_.load();
    return board && board->waitForFrame(input_, timeoutMilliseconds);
}

// Under imageLock_, the board fills the capture image's frame buffer. Only a board refusal fails:
// with no image or no board, nothing is grabbed, yet the capture time is still taken and true is
// returned.
bool dvrCamera::grab() {
    std::lock_guard<std::recursive_mutex> guard(imageLock_);
    dvrImage* image = captureImage();
    dvrBoard* board = board_.load();
    if (image && board && !board->grabFrame(input_, image->frameBuffer()))
        return false;
    takeCaptureTime();
    return true;
}

// Returns 0 without a capture image; otherwise it returns the amount detect reports, using the
// current motion parameters.
int dvrCamera::detectMotion() {
    std::lock_guard<std::recursive_mutex> guard(imageLock_);
    dvrImage* image = captureImage();
    if (!image)
        return 0;
    dvrMotionParameters::Values motion = motionParameters();
    int amount = image->detect(2, motion.sensitivityA, motion.sensitivityB, motion.noiseFilter, motion.tolerance);
    // "Light change filter" compares with the previous frame; "Normal" keeps its reference until
    // motion is found.
    if (getSettings()->getInt("md_type") != 0 || amount > 0)
        image->refreshReference();
    return amount;
}

// Wall-clock milliseconds since the epoch, held atomically so getCaptureTime can read it from
// another thread.
void dvrCamera::takeCaptureTime() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    captureMilliseconds_ = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

// Split into whole seconds and the remaining milliseconds; for example, 5123 becomes {5, 123}.
dvrCamera::CaptureTime dvrCamera::getCaptureTime() const {
    std::int64_t milliseconds = captureMilliseconds_.load();
    return {milliseconds / 1000, static_cast<int>(milliseconds % 1000)};
}

// Bad codes and modes are refused before anything changes. Code and mode are published under
// codecIdentityLock_ first, so getCodecCode and getCodecMode answer without waiting on codecLock_;
// they report the new identity even if createCodec then fails.
bool dvrCamera::setCodec(const std::string& code, int mode, int keyframeInterval) {
    if (!dvrCodecCode::isValid(code) || (mode != localCodecMode && mode != remoteCodecMode))
        return false;
    std::lock_guard<std::recursive_mutex> guard(codecLock_);
    {
        std::lock_guard<std::mutex> identityGuard(codecIdentityLock_);
        codecCode_ = code;
        codecMode_ = mode;
    }
    releaseCodec();
    return createCodec(code, mode, keyframeInterval);
}

// Rebuilds the codec from the current code and mode against the current image.
bool dvrCamera::resetCodec() {
    return setCodec(getCodecCode(), getCodecMode(), -1);
}

std::string dvrCamera::getCodecCode() const {
    std::lock_guard<std::mutex> guard(codecIdentityLock_);
    return codecCode_;
}

int dvrCamera::getCodecMode() const {
    std::lock_guard<std::mutex> guard(codecIdentityLock_);
    return codecMode_;
}

void dvrCamera::releaseImage() { image_.reset(); }

// Always succeeds; each mask part i is loaded from the setting "mask" followed by i, for i from 0
// below maskParts.
bool dvrCamera::createImage(int width, int height, int format) {
    image_ = std::make_unique<dvrImage>(width, height, format, 1);
    dvrSettingSet* settings = getSettings();
    for (int part = 0; part < dvrImage::maskParts; ++part)
        image_->loadMaskRows(part, settings->getText("mask" + std::to_string(part)));
    return true;
}

void dvrCamera::releaseCodec() { codec_.reset(); }

// A capture image must exist, because the codec is made against it.
bool dvrCamera::createCodec(const std::string& code, int mode, int keyframeInterval) {
    std::lock_guard<std::recursive_mutex> imageGuard(imageLock_);
    dvrImage* image = captureImage();
    if (!image)
        return false;
    // "NULL" and codes without a kind record uncompressed: no codec, and that is no failure.
    codec_ = dvrCodec::create(code, image, mode == remoteCodecMode ? dvrCodec::modeDecoder : dvrCodec::modeEncoder,
                              keyframeInterval);
    if (!codec_)
        return true;
    dvrSettingSet* settings = getSettings();
    // Quality (10..100) and frame rate (1..30) go in before open. A failed open drops the codec
    // and reports failure, so codec_ ends either null or open.
    codec_->setQuality(std::clamp(settings->getInt("compress"), lowestQuality, highestQuality));
    codec_->setFrameRate(std::clamp(settings->getInt("framerate"), 1, 30));
    if (!codec_->open()) {
        logWarning("%s", dvrTranslation::translate("Couldn't init the image compressor").c_str());
        codec_.reset();
        return false;
    }
    return true;
}

// Callers hold codecLock_ (applyInt and rebuildImageAndCodec take it); without a codec, nothing
// changes.
void dvrCamera::setCodecQuality(int quality) {
    if (codec_)
        codec_->setQuality(quality);
}

// Without a dome, every command is refused.
bool dvrCamera::domeCommand(const dvrCommand& command) {
    std::lock_guard<std::recursive_mutex> guard(domeLock_);
    return dome_ ? dvrDomeCommand::run(*dome_, command) : false;
}

// Callers hold domeLock_. The network type counts as success even when the factory gives back no
// dome.
bool dvrCamera::rebuildDome() {
    dome_.reset();
    dvrSettingSet* settings = getSettings();
    int type = settings->getInt("dometype");
    dome_ = dvrDomeFactory::build(type, settings->getText("domecom"), settings->getInt("domeaddr"));
    return dome_ || type == dvrDomeFactory::network;
}

bool dvrCamera::isShownStatus(int status) {
    return status == imagesArriving || status == waitingForImage || status == connecting ||
           status == noConnection;
}

// Notifies only on a real change: the exchange returns the previous value.
void dvrCamera::setMotionRecording(bool on) {
    if (motionRecording_.exchange(on) != on)
        notify(motionRecordingEvent);
}

// Decrements without going below zero. On failure, compare_exchange_weak reloads count, so the
// loop retries with the current value until it succeeds or the count is 0.
void dvrCamera::windowClosed() {
    int count = openWindows_.load();
    while (count > 0 && !openWindows_.compare_exchange_weak(count, count - 1)) {
    }
}

bool dvrCamera::supportsFormat(int format) const {
    std::lock_guard<std::mutex> guard(kindTablesLock_);
    return std::find(supportedFormats_.begin(), supportedFormats_.end(), format) != supportedFormats_.end();
}

// The table's add comes first, and a label is kept only for an accepted size, cut to the choice
// length; each accepted size gets its label in the order added.
bool dvrCamera::addResolution(int width, int height, std::string_view label) {
    if (!resolutions_.add(width, height))
        return false;
    std::lock_guard<std::mutex> guard(kindTablesLock_);
    resolutionLabels_.push_back(dvrText::cut(label, dvrSetting::maximumChoiceTextLength));
    return true;
}

// Each label becomes a choice whose value is its index, and the setting starts at 0, the first
// resolution.
void dvrCamera::declareResolutionSetting() {
    dvrSettingSet* settings = getSettings();
    settings->addSetting("resolution", dvrTranslation::translate("Resolution"), dvrSettingKind::choice, 0x14);
    std::lock_guard<std::mutex> guard(kindTablesLock_);
    for (std::size_t index = 0; index < resolutionLabels_.size(); ++index)
        settings->addChoice(resolutionLabels_[index], static_cast<int>(index));
    settings->setInt("resolution", 0);
}

// A duplicate is not stored twice but still returns true; only a full table fails.
bool dvrCamera::addSupportedFormat(int format) {
    std::lock_guard<std::mutex> guard(kindTablesLock_);
    if (static_cast<int>(supportedFormats_.size()) >= maximumSupportedFormats)
        return false;
    if (std::find(supportedFormats_.begin(), supportedFormats_.end(), format) == supportedFormats_.end())
        supportedFormats_.push_back(format);
    return true;
}

void dvrCamera::declareFormatSetting() {
    dvrSettingSet* settings = getSettings();
    settings->addSetting("format", dvrTranslation::translate("Format"), dvrSettingKind::hidden, 0x10);
    // The default is format 2 (what 0 stands for), or the kind's first format without it.
    int format = 0;
    {
        std::lock_guard<std::mutex> guard(kindTablesLock_);
        if (std::find(supportedFormats_.begin(), supportedFormats_.end(), 2) != supportedFormats_.end())
            format = 2;
        else if (!supportedFormats_.empty())
            format = supportedFormats_.front();
    }
    settings->setInt("format", format);
}

// A side outside 1..maximumSide leaves the previous default untouched.
void dvrCamera::setDefaultSize(int width, int height) {
    if (width < 1 || width > dvrResolutionTable::maximumSide || height < 1 ||
        height > dvrResolutionTable::maximumSide)
        return;
    defaultWidth_ = width;
    defaultHeight_ = height;
}

// Does nothing while stopped. Otherwise init runs after this stop has cleared started_, so init
// does not restart; the start at the end does.
void dvrCamera::reinitialiseIfStarted() {
    if (!started_)
        return;
    if (getSettings()->getInt("needrestart") != 0) {
        // Kinds that share one capture with other cameras restart all of it.
        if (dvrConsole* console = dvrConsole::instance()) {
            console->run("stop");
            console->run("start");
        }
        return;
    }
    stop();
    init();
    start();
}

// Argument 2 is the key, 3 the type word and 4 the value. Numbers go through applyInt, and a
// refusal there returns 0; anything else goes to the generic object handler, and a new domecom
// string also rebuilds the dome.
int dvrCamera::applySet(const dvrCommand& command) {
    const std::string& key = command.argument(2);
    const std::string& type = command.argument(3);
    dvrSettingSet* settings = getSettings();
    bool knownType = is(type, "int") || is(type, "string") || is(type, "float");
    // A "get" line, or one with a type word nobody writes, changes nothing.
    if (command.argumentCount() < 5 || !knownType)
        return 1;
    // A number keeps its checks whatever type word the line gives it.
    if (is(type, "int") || isNumeric(*settings, key))
        return applyInt(key, dvrText::toInt(command.argument(4))) ? 1 : 0;
    dvrObject::applySet(command);
    if (dvrText::equalsIgnoringCase(type, "string") && is(key, "domecom")) {
        std::lock_guard<std::recursive_mutex> guard(domeLock_);
        rebuildDome();
    }
    return 1;
}

// The value is first bounded by its declared range. Frame rate, format, resolution and the picture
// controls are handled by their own paths and return before the generic store.
bool dvrCamera::applyInt(const std::string& key, int value) {
    dvrSettingSet* settings = getSettings();
    value = bounded(*settings, key, value);
    if (is(key, "framerate")) {
        setFramerate(value);
        return true;
    }
    if (is(key, "framerate_c")) {
        // framerate_c never exceeds framerate: 30 with a framerate of 12 stores 12.
        settings->setInt(key, std::min(value, settings->getInt("framerate")));
        return true;
    }
    if (is(key, "format")) {
        // 0 is what old configurations wrote for the default format.
        if (value == 0)
            value = 2;
        if (!supportsFormat(value))
            return false;
        settings->setInt(key, value);
        reinitialiseIfStarted();
        return true;
    }
    if (is(key, "resolution")) {
        if (value < 0 || value >= std::max(1, resolutions_.count()))
            return false;
        settings->setInt(key, value);
        reinitialiseIfStarted();
        return true;
    }
    if (is(key, "brightness"))
        return setBrightness(value);
    if (is(key, "contrast"))
        return setContrast(value);
    if (is(key, "sharpness"))
        return setSharpness(value);
    if (is(key, "color"))
        return setColor(value);
    if (is(key, "hue"))
        return setHue(value);
    // domeaddr outside 0..64, or a dometype other than 0, 1, 2 or 99, is refused before anything
    // is stored.
    if (is(key, "domeaddr") && (value < 0 || value > 64))
        return false;
    if (is(key, "dometype") && value != 0 && value != 1 && value != 2 && value != 99)
        return false;

    // Every other key is stored first; a key that motion_ accepts needs nothing more.
    settings->setInt(key, value);
    if (motion_.set(key, value))
        return true;
    if (is(key, "codec")) {
        reinitialiseIfStarted();
    } else if (is(key, "compress") || is(key, "quality")) {
        std::lock_guard<std::recursive_mutex> guard(codecLock_);
        setCodecQuality(std::clamp(value, lowestQuality, highestQuality));
    } else if (is(key, "domeaddr") || is(key, "dometype")) {
        std::lock_guard<std::recursive_mutex> guard(domeLock_);
        rebuildDome();
    }
    return true;
}

// Base handling runs first; then a destroyed event from this camera's own board makes it forget
// the board.
void dvrCamera::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    dvrObject::onNotify(notifier, events);
    dvrBoard* board = board_.load();
    if (board && notifier == static_cast<dvrNotifier*>(board) && (events & dvrEvent::destroyed))
        forgetBoard();
}

void dvrCamera::forgetBoard() {
    // The board is being destroyed: nothing may call it any more, not even to stop the input.
    stopCaptureThread();
    // The capture thread has already stopped, since it takes these locks itself. Clearing the
    // board under both locks means grab and codec creation never see the board half-forgotten.
    std::lock_guard<std::recursive_mutex> codecGuard(codecLock_);
    std::lock_guard<std::recursive_mutex> imageGuard(imageLock_);
    board_ = nullptr;
    input_ = -1;
    inputStarted_ = false;
    started_ = false;
}
