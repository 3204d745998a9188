/*
 * Declares a dvrXecapDriver whose boards are simulated cards held in a vector, with every override
 * taking a card number first. Tests reach a card through card() to script it and read its records.
 * The program talks to the same card through the driver calls. Construction fixes how many cards
 * there are and of what kind.
 */
#pragma once

#include <memory>
#include <vector>

#include "devices/xecap/dvrXecapDriver.h"
#include "devices/xecap/dvrXecapSimulatedCard.h"

// The driver over simulated cards, numbered from 0. Two cards by default, so a second board
// (a "multicard" system) finds its own card.
class dvrXecapSimulatedDriver : public dvrXecapDriver {
public:
    static constexpr int defaultCardCount = 2;

    // Pace, chip type and channel count go to every card alike. With a manual pace, each card's
    // frames move only when a test calls advanceFrames on that card.
    explicit dvrXecapSimulatedDriver(dvrXecapSimulatedCard::Pace pace = dvrXecapSimulatedCard::Pace::realTime,
                                     int cardCount = defaultCardCount,
                                     int chipType = dvrXecapSimulatedCard::defaultChipType,
                                     int channelCount = dvrXecapSimulatedCard::defaultChannelCount);

    // The card of that number, or null.
    dvrXecapSimulatedCard* card(int number);
    // Counts the cards actually built, which is what searchBoards reports.
    int cardCount() const { return static_cast<int>(cards_.size()); }

    int searchBoards(int& count) override;
    int readDetail(int card, Detail& detail) override;
    int openCard(int card, int mode, int videoFormat) override;
    int closeCard(int card) override;
    int readSignalStates(int card, std::uint32_t& states) override;
    int setVideoSlices(int card, int group, const std::vector<int>& slots) override;
    int startVideoTransfer(int card, int input, int resolution) override;
    int stopVideoTransfer(int card, int input) override;
    int waitForNewestImage(int card, int input, int timeoutMilliseconds,
                           std::shared_ptr<const dvrXecapPicture>& picture) override;
    int cancelWait(int card, int input) override;
    int setPictureControl(int card, int input, Control control, int value) override;
    int writeDigitalOutputs(int card, std::uint32_t states) override;
    int readDigitalInputs(int card, std::uint32_t& states) override;
    int setTvOut(int card, int input) override;
    int configureUart(int card, int speedIndex) override;
    // timeoutMilliseconds is accepted for the interface but not passed on to the card.
    int writeUart(int card, const std::uint8_t* bytes, int length, int timeoutMilliseconds) override;
    int escapeUart(int card) override;
    int writeOsd(int card, int layer, int position, const std::uint8_t* codes, int length) override;
    int enableWatchdog(int card, int seconds) override;
    int disableWatchdog(int card) override;

private:
    // Held through unique_ptr because a card cannot be copied and owns a mutex and a thread. Each
    // card therefore keeps one address, which the pointers from card() rely on.
    std::vector<std::unique_ptr<dvrXecapSimulatedCard>> cards_;
};
