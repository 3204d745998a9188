/*
 * Simulates the capture card in memory behind the driver interface, with one lock over all its
 * state. open sets the video format and clears the slot tables. Each video frame then reads the
 * frame's slot from every group's table. Inputs found there with transfer on and signal present
 * get a newly rendered picture, which becomes the input's newest and wakes waiters. Frames come
 * from a pacing thread in real-time pace, or otherwise from advanceFrames. Digital lines, UART,
 * on-screen text and watchdog calls are only recorded, and the query methods read that state back.
 */
#include "devices/xecap/dvrXecapSimulatedCard.h"

#include <algorithm>
#include <ctime>

#include "core/log/dvrLog.h"
#include "devices/xecap/dvrXecapCharacterTable.h"
#include "devices/xecap/dvrXecapPictureRenderer.h"
#include "devices/xecap/dvrXecapResolutions.h"

namespace {
// Frames per second for PAL and NTSC, and so the number of slots of a group's table that are used.
constexpr int palFrames = 25;
constexpr int ntscFrames = 30;
constexpr int uartSpeeds = 6;
// Slot value meaning no input; takeFrame skips it.
constexpr int emptySlot = 99;

std::string clockText(std::time_t seconds) {
    std::tm parts{};
    // Formats local wall-clock time; 16 bytes hold the 8 characters of HH:MM:SS and the
    // terminator.
    localtime_r(&seconds, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &parts);
    return text;
}

std::string elapsedClock(std::uint64_t seconds) {
    char text[16];
    // Hours wrap at 24, so 90061 seconds show as 01:01:01.
    unsigned hours = static_cast<unsigned>((seconds / 3600) % 24);
    unsigned minutes = static_cast<unsigned>((seconds / 60) % 60);
    unsigned rest = static_cast<unsigned>(seconds % 60);
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, minutes, rest);
    return text;
}
} // namespace

dvrXecapSimulatedCard::dvrXecapSimulatedCard(Pace pace, int chipType, int channelCount)
    : pace_(pace), chipType_(chipType),
      channelCount_(std::clamp(channelCount, 0, dvrXecapDriver::maximumInputs)) {
    // Each input starts with its motion taken from its bit of defaultMotionInputs and with every
    // picture control at 128; a channel count outside 0 to maximumInputs has already been clamped
    // into it.
    for (int input = 0; input < dvrXecapDriver::maximumInputs; ++input) {
        inputs_[input].moving = (defaultMotionInputs >> input) & 1u;
        inputs_[input].controls.fill(128);
    }
    // One slot table per group, empty until setVideoSlices fills it.
    slots_.resize(static_cast<std::size_t>(groupCount()));
    for (auto& layer : osd_)
        layer.fill(dvrXecapCharacterTable::code(' '));
}

dvrXecapSimulatedCard::~dvrXecapSimulatedCard() {
    stopThread();
}

int dvrXecapSimulatedCard::groupCount() const {
    // Chip type 3 has 2 groups, type 5 has 8, and any other type has 4.
    if (chipType_ == 3)
        return 2;
    if (chipType_ == 5)
        return 8;
    return 4;
}

dvrXecapDriver::Detail dvrXecapSimulatedCard::detail() const {
    return {chipType_, channelCount_};
}

int dvrXecapSimulatedCard::open(int mode, int videoFormat) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Opening twice fails without touching the state.
        if (open_)
            return dvrXecapDriver::failed;
        open_ = true;
        mode_ = mode;
        // Format 1 is NTSC; any other value is taken as 0, PAL.
        videoFormat_ = videoFormat == 1 ? 1 : 0;
        // Old slot tables are dropped, so no input is delivered until the board sets new ones.
        for (auto& table : slots_)
            table.clear();
    }
    // Only real-time pace starts the pacing thread; otherwise frames come only from advanceFrames.
    if (pace_ == Pace::realTime)
        startThread();
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::close() {
    // The thread is stopped before the lock is taken, because stopThread takes the lock and joins
    // a thread that needs it.
    stopThread();
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_)
        return dvrXecapDriver::failed;
    open_ = false;
    // Turning every transfer off and raising each cancel generation makes any waiter return
    // cancelled rather than wait out its timeout.
    for (auto& input : inputs_) {
        input.transfer = false;
        ++input.cancelGeneration;
    }
    pictureArrived_.notify_all();
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::framesPerSecond() const {
    std::lock_guard<std::mutex> guard(lock_);
    return videoFormat_ == 1 ? ntscFrames : palFrames;
}

int dvrXecapSimulatedCard::signalStates(std::uint32_t& states) const {
    std::lock_guard<std::mutex> guard(lock_);
    states = 0;
    if (!open_)
        return dvrXecapDriver::failed;
    // Only an input with a camera sends video: here, one whose transfer is on.
    for (int input = 0; input < channelCount_; ++input)
        if (inputs_[input].transfer && !inputs_[input].signalLost)
            states |= 1u << input;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::setVideoSlices(int group, const std::vector<int>& slots) {
    std::lock_guard<std::mutex> guard(lock_);
    // A table may hold up to 64 slots, but takeFrame only reads the first 25 (PAL) or 30 (NTSC).
    if (!open_ || group < 0 || group >= static_cast<int>(slots_.size()) || slots.size() > 64)
        return dvrXecapDriver::failed;
    slots_[static_cast<std::size_t>(group)] = slots;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::startTransfer(int input, int resolution) {
    std::lock_guard<std::mutex> guard(lock_);
    // The resolution must be a table index that has a size, 1 to count - 1.
    if (!open_ || input < 0 || input >= channelCount_ || resolution < 1 ||
        resolution >= dvrXecapResolutions::count)
        return dvrXecapDriver::failed;
    inputs_[input].transfer = true;
    inputs_[input].resolution = resolution;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::stopTransfer(int input) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || input < 0 || input >= channelCount_)
        return dvrXecapDriver::failed;
    inputs_[input].transfer = false;
    // Wakes waiters on this input, which then return failed.
    pictureArrived_.notify_all();
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::waitForNewest(int input, int timeoutMilliseconds,
                                         std::shared_ptr<const dvrXecapPicture>& picture) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!open_ || input < 0 || input >= channelCount_)
        return dvrXecapDriver::failed;
    Input& state = inputs_[input];
    // The generation at entry; cancelWait or close raising it ends the wait as cancelled.
    std::uint64_t generation = state.cancelGeneration;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMilliseconds, 0));
    bool arrived = pictureArrived_.wait_until(guard, deadline, [&] {
        return state.cancelGeneration != generation || !state.transfer ||
               (state.newest && state.newest->sequence > state.handedOut);
    });
    // Cancellation is checked before the stopped transfer, so close, which does both, reports
    // cancelled.
    if (state.cancelGeneration != generation)
        return dvrXecapDriver::cancelled;
    // A stopped transfer brings nothing more.
    if (!state.transfer)
        return dvrXecapDriver::failed;
    if (!arrived)
        return dvrXecapDriver::timedOut;
    picture = state.newest;
    state.handedOut = picture->sequence;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::cancelWait(int input) {
    std::lock_guard<std::mutex> guard(lock_);
    // Needs only a valid input number, not an open card.
    if (!validInput(input))
        return dvrXecapDriver::failed;
    ++inputs_[input].cancelGeneration;
    pictureArrived_.notify_all();
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::setPictureControl(int input, dvrXecapDriver::Control control, int value) {
    std::lock_guard<std::mutex> guard(lock_);
    // Controls take values from 0 to 255; the control enum indexes the input's control array.
    if (!open_ || input < 0 || input >= channelCount_ || value < 0 || value > 255)
        return dvrXecapDriver::failed;
    inputs_[input].controls[static_cast<std::size_t>(control)] = value;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::writeDigitalOutputs(std::uint32_t states) {
    std::uint32_t changed = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!open_)
            return dvrXecapDriver::failed;
        // XOR of the old and new states marks the lines that changed; the logging below then runs
        // outside the lock.
        changed = digitalOutputs_ ^ states;
        digitalOutputs_ = states;
    }
    // The simulated card's relays are its log lines: whoever runs the demo sees them switch.
    for (int line = 0; line < 32; ++line)
        if ((changed >> line) & 1u)
            logMessage("[BOARD] Simulated card: digital output %d switched %s.\n", line,
                       (states >> line) & 1u ? "on" : "off");
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::readDigitalInputs(std::uint32_t& states) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_)
        return dvrXecapDriver::failed;
    states = digitalInputs_;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::setTvOut(int input) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || !validInput(input))
        return dvrXecapDriver::failed;
    tvOut_ = input;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::configureUart(int speedIndex) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || speedIndex < 0 || speedIndex >= uartSpeeds)
        return dvrXecapDriver::failed;
    uartSpeed_ = speedIndex;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::writeUart(const std::uint8_t* bytes, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    // A negative speed means the UART is not configured: writes fail until configureUart succeeds,
    // and fail again after escapeUart.
    if (!open_ || uartSpeed_ < 0 || !bytes || length < 0)
        return dvrXecapDriver::failed;
    // While the timeout flag is set, writes report timedOut without storing their bytes.
    if (uartTimesOut_)
        return dvrXecapDriver::timedOut;
    uartBytes_.insert(uartBytes_.end(), bytes, bytes + length);
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::escapeUart() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_)
        return dvrXecapDriver::failed;
    uartSpeed_ = -1;
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::writeOsd(int layer, int position, const std::uint8_t* codes, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    // The write must fit within one layer: position plus length may not pass osdCharacters.
    if (!open_ || layer < 0 || layer >= dvrXecapDriver::osdLayers || position < 0 || length < 0 || !codes ||
        position + length > osdCharacters)
        return dvrXecapDriver::failed;
    std::copy(codes, codes + length, osd_[static_cast<std::size_t>(layer)].begin() + position);
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::enableWatchdog(int seconds) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_)
        return dvrXecapDriver::failed;
    watchdogCalls_.push_back("enable " + std::to_string(seconds));
    return dvrXecapDriver::success;
}

int dvrXecapSimulatedCard::disableWatchdog() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_)
        return dvrXecapDriver::failed;
    watchdogCalls_.push_back("disable");
    return dvrXecapDriver::success;
}

void dvrXecapSimulatedCard::setMotion(int input, bool moving) {
    std::lock_guard<std::mutex> guard(lock_);
    if (validInput(input))
        inputs_[input].moving = moving;
}

void dvrXecapSimulatedCard::setMotionInputs(std::uint32_t inputs) {
    std::lock_guard<std::mutex> guard(lock_);
    // Bit i of the mask sets input i's motion, for every input up to maximumInputs, including
    // those beyond the channel count.
    for (int input = 0; input < dvrXecapDriver::maximumInputs; ++input)
        inputs_[input].moving = (inputs >> input) & 1u;
}

bool dvrXecapSimulatedCard::isMoving(int input) const {
    std::lock_guard<std::mutex> guard(lock_);
    return validInput(input) && inputs_[input].moving;
}

void dvrXecapSimulatedCard::setSignalLost(int input, bool lost) {
    std::lock_guard<std::mutex> guard(lock_);
    if (validInput(input))
        inputs_[input].signalLost = lost;
}

void dvrXecapSimulatedCard::setContactClosed(int contact, bool closed) {
    std::lock_guard<std::mutex> guard(lock_);
    if (contact < 0 || contact >= dvrXecapDriver::maximumInputs)
        return;
    std::uint32_t bit = 1u << contact;
    // A closed contact clears its bit and an open one sets it, so a closed contact reads as 0.
    digitalInputs_ = closed ? (digitalInputs_ & ~bit) : (digitalInputs_ | bit);
}

void dvrXecapSimulatedCard::setUartTimesOut(bool timesOut) {
    std::lock_guard<std::mutex> guard(lock_);
    uartTimesOut_ = timesOut;
}

// The caller must hold lock_. The frame counter picks the slot: in PAL, frame 27 uses slot 27 % 25
// = 2 of every group's table. Each input found there with transfer on and signal present gets a
// delivery numbered one past its last delivered picture.
std::vector<dvrXecapSimulatedCard::Delivery> dvrXecapSimulatedCard::takeFrame() {
    std::vector<Delivery> deliveries;
    if (!open_)
        return deliveries;
    int frames = videoFormat_ == 1 ? ntscFrames : palFrames;
    std::size_t frame = static_cast<std::size_t>(frameCount_ % static_cast<std::uint64_t>(frames));
    ++frameCount_;
    for (const auto& table : slots_) {
        // A table shorter than the frame's slot leaves that frame empty for its group.
        if (frame >= table.size())
            continue;
        int input = table[frame];
        if (input == emptySlot || input < 0 || input >= channelCount_)
            continue;
        Input& state = inputs_[input];
        if (!state.transfer || state.signalLost)
            continue;
        deliveries.push_back({input, state.resolution, state.moving, state.delivered + 1});
    }
    return deliveries;
}

void dvrXecapSimulatedCard::deliver(const std::vector<Delivery>& deliveries, const std::string& clock) {
    bool pal = true;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The format is read once under the lock and sizes every picture of this batch.
        pal = videoFormat_ != 1;
    }
    // Pictures are drawn without the lock, so waiting boards are not held up by the drawing.
    std::vector<std::shared_ptr<dvrXecapPicture>> pictures;
    for (const Delivery& delivery : deliveries) {
        auto picture = std::make_shared<dvrXecapPicture>();
        dvrXecapResolutions::Size size = dvrXecapResolutions::size(delivery.resolution, pal);
        picture->width = size.width;
        picture->height = size.height;
        picture->sequence = delivery.sequence;
        dvrXecapPictureRenderer::render(
            {size.width, size.height, delivery.input, delivery.moving, delivery.sequence, clock},
            picture->bytes);
        pictures.push_back(std::move(picture));
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        Input& state = inputs_[deliveries[i].input];
        // Sequence numbers are fixed in takeFrame from the delivered count. A second delivery with
        // the same number is dropped here, which keeps each input's sequences rising. This happens
        // when the same input sits in two groups' slots, or when a frame was taken before the
        // previous one was delivered.
        if (pictures[i]->sequence <= state.delivered)
            continue;
        state.delivered = pictures[i]->sequence;
        state.newest = std::move(pictures[i]);
    }
    // All waiters wake and recheck their own input.
    pictureArrived_.notify_all();
}

// Steps the card by hand, one frame at a time. The clock shows elapsed simulated time: after 25 *
// 3661 PAL frames it reads 01:01:01.
void dvrXecapSimulatedCard::advanceFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        std::vector<Delivery> deliveries;
        std::string clock;
        {
            std::lock_guard<std::mutex> guard(lock_);
            deliveries = takeFrame();
            std::uint64_t perSecond = videoFormat_ == 1 ? ntscFrames : palFrames;
            // The count is read after takeFrame's increment, so the clock counts frames taken so
            // far.
            clock = elapsedClock(frameCount_ / perSecond);
        }
        deliver(deliveries, clock);
    }
}

void dvrXecapSimulatedCard::startThread() {
    // Stopping first keeps at most one pacing thread; stopping_ is then cleared before the new
    // thread reads it.
    stopThread();
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = false;
    }
    paceThread_ = std::thread([this] { runFrames(); });
}

void dvrXecapSimulatedCard::stopThread() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    paceWake_.notify_all();
    // Joining waits for any frame in progress to finish delivering.
    if (paceThread_.joinable())
        paceThread_.join();
}

void dvrXecapSimulatedCard::runFrames() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(lock_);
    while (!stopping_) {
        int frames = videoFormat_ == 1 ? ntscFrames : palFrames;
        // The deadline moves on by one frame period: 40000 microseconds in PAL, 33333 in NTSC.
        next += std::chrono::microseconds(1000000 / frames);
        // The wait returns true only when stopping_ is set; a timeout falls through to take the
        // frame.
        if (paceWake_.wait_until(guard, next, [this] { return stopping_; }))
            break;
        // A late frame is dropped rather than delivered in a burst.
        auto now = std::chrono::steady_clock::now();
        // Up to a second late, deadlines already past return at once and frames are taken back to
        // back to catch up. Beyond that, the schedule restarts from now and the missed frames are
        // never taken.
        if (now - next > std::chrono::seconds(1))
            next = now;
        std::vector<Delivery> deliveries = takeFrame();
        // The lock is released around deliver, which takes it itself and renders without it.
        guard.unlock();
        deliver(deliveries, clockText(std::time(nullptr)));
        guard.lock();
    }
}

bool dvrXecapSimulatedCard::isOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

int dvrXecapSimulatedCard::openMode() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mode_;
}

int dvrXecapSimulatedCard::videoFormat() const {
    std::lock_guard<std::mutex> guard(lock_);
    return videoFormat_;
}

bool dvrXecapSimulatedCard::isTransferOn(int input) const {
    std::lock_guard<std::mutex> guard(lock_);
    return validInput(input) && inputs_[input].transfer;
}

int dvrXecapSimulatedCard::transferResolution(int input) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Out-of-range inputs give 0, which is not an index with a size.
    return validInput(input) ? inputs_[input].resolution : 0;
}

std::uint64_t dvrXecapSimulatedCard::picturesDelivered(int input) const {
    std::lock_guard<std::mutex> guard(lock_);
    return validInput(input) ? inputs_[input].delivered : 0;
}

std::uint64_t dvrXecapSimulatedCard::lastPictureTaken(int input) const {
    std::lock_guard<std::mutex> guard(lock_);
    // The sequence of the picture waitForNewest last handed out for the input.
    return validInput(input) ? inputs_[input].handedOut : 0;
}

std::vector<int> dvrXecapSimulatedCard::slotTable(int group) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (group < 0 || group >= static_cast<int>(slots_.size()))
        return {};
    return slots_[static_cast<std::size_t>(group)];
}

std::uint32_t dvrXecapSimulatedCard::digitalOutputs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return digitalOutputs_;
}

int dvrXecapSimulatedCard::tvOutInput() const {
    std::lock_guard<std::mutex> guard(lock_);
    return tvOut_;
}

int dvrXecapSimulatedCard::uartSpeedIndex() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uartSpeed_;
}

bool dvrXecapSimulatedCard::isUartConfigured() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uartSpeed_ >= 0;
}

std::vector<std::uint8_t> dvrXecapSimulatedCard::uartBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uartBytes_;
}

std::string dvrXecapSimulatedCard::osdText(int layer) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (layer < 0 || layer >= dvrXecapDriver::osdLayers)
        return {};
    std::string text;
    for (std::uint8_t code : osd_[static_cast<std::size_t>(layer)])
        text += dvrXecapCharacterTable::character(code);
    return text;
}

std::vector<std::string> dvrXecapSimulatedCard::watchdogCalls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return watchdogCalls_;
}

int dvrXecapSimulatedCard::pictureControl(int input, dvrXecapDriver::Control control) const {
    std::lock_guard<std::mutex> guard(lock_);
    return validInput(input) ? inputs_[input].controls[static_cast<std::size_t>(control)] : 0;
}
