/*
 * Forwards each driver call to a simulated card picked by its number, so code written against
 * dvrXecapDriver runs without hardware. The constructor builds every card at once with the same
 * pace, chip type and channel count, and no later call adds or removes one. Every call finds its
 * card through card(). A number outside 0 to cardCount()-1 yields failed without touching any
 * card. Otherwise the card's own return value passes back unchanged. Each card keeps its own
 * inputs, slots and records, so two cards never share state.
 */
#include "devices/xecap/dvrXecapSimulatedDriver.h"

#include <algorithm>

dvrXecapSimulatedDriver::dvrXecapSimulatedDriver(dvrXecapSimulatedCard::Pace pace, int cardCount,
                                                 int chipType, int channelCount) {
    // The count is held to 0..8. Asking for 10 cards makes 8, and -3 makes none; then searchBoards
    // reports 0 and every other call returns failed.
    for (int number = 0; number < std::clamp(cardCount, 0, 8); ++number)
        cards_.push_back(std::make_unique<dvrXecapSimulatedCard>(pace, chipType, channelCount));
}

// Checks the number against the cards actually built. The pointer returned stays owned by the
// driver and remains valid for as long as the driver lives.
dvrXecapSimulatedCard* dvrXecapSimulatedDriver::card(int number) {
    if (number < 0 || number >= cardCount())
        return nullptr;
    return cards_[static_cast<std::size_t>(number)].get();
}

int dvrXecapSimulatedDriver::searchBoards(int& count) {
    // Always succeeds. Count is the number of cards built after the 0..8 limit, not the number
    // requested.
    count = cardCount();
    return success;
}

int dvrXecapSimulatedDriver::readDetail(int number, Detail& detail) {
    dvrXecapSimulatedCard* found = card(number);
    // An unknown number returns failed and leaves detail untouched.
    if (!found)
        return failed;
    detail = found->detail();
    return success;
}

int dvrXecapSimulatedDriver::openCard(int number, int mode, int videoFormat) {
    dvrXecapSimulatedCard* found = card(number);
    // The card decides whether mode and videoFormat are accepted; the driver only picks the card.
    return found ? found->open(mode, videoFormat) : failed;
}

int dvrXecapSimulatedDriver::closeCard(int number) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->close() : failed;
}

int dvrXecapSimulatedDriver::readSignalStates(int number, std::uint32_t& states) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->signalStates(states) : failed;
}

int dvrXecapSimulatedDriver::setVideoSlices(int number, int group, const std::vector<int>& slots) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->setVideoSlices(group, slots) : failed;
}

int dvrXecapSimulatedDriver::startVideoTransfer(int number, int input, int resolution) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->startTransfer(input, resolution) : failed;
}

int dvrXecapSimulatedDriver::stopVideoTransfer(int number, int input) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->stopTransfer(input) : failed;
}

int dvrXecapSimulatedDriver::waitForNewestImage(int number, int input, int timeoutMilliseconds,
                                                std::shared_ptr<const dvrXecapPicture>& picture) {
    dvrXecapSimulatedCard* found = card(number);
    // Any blocking happens inside the card. The driver holds no lock of its own, so a wait on one
    // card never stalls calls to another.
    return found ? found->waitForNewest(input, timeoutMilliseconds, picture) : failed;
}

int dvrXecapSimulatedDriver::cancelWait(int number, int input) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->cancelWait(input) : failed;
}

int dvrXecapSimulatedDriver::setPictureControl(int number, int input, Control control, int value) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->setPictureControl(input, control, value) : failed;
}

int dvrXecapSimulatedDriver::writeDigitalOutputs(int number, std::uint32_t states) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->writeDigitalOutputs(states) : failed;
}

int dvrXecapSimulatedDriver::readDigitalInputs(int number, std::uint32_t& states) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->readDigitalInputs(states) : failed;
}

int dvrXecapSimulatedDriver::setTvOut(int number, int input) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->setTvOut(input) : failed;
}

int dvrXecapSimulatedDriver::configureUart(int number, int speedIndex) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->configureUart(speedIndex) : failed;
}

// The timeout is left unnamed because the card's writeUart takes none.
int dvrXecapSimulatedDriver::writeUart(int number, const std::uint8_t* bytes, int length, int) {
    // The simulated line takes bytes at once, or times out at once when told to.
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->writeUart(bytes, length) : failed;
}

int dvrXecapSimulatedDriver::escapeUart(int number) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->escapeUart() : failed;
}

int dvrXecapSimulatedDriver::writeOsd(int number, int layer, int position, const std::uint8_t* codes,
                                      int length) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->writeOsd(layer, position, codes, length) : failed;
}

int dvrXecapSimulatedDriver::enableWatchdog(int number, int seconds) {
    dvrXecapSimulatedCard* found = card(number);
    // The card records the call, and tests read it back through watchdogCalls().
    return found ? found->enableWatchdog(seconds) : failed;
}

int dvrXecapSimulatedDriver::disableWatchdog(int number) {
    dvrXecapSimulatedCard* found = card(number);
    return found ? found->disableWatchdog() : failed;
}
