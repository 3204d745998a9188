/*
 * Holds the board a port was opened on and clears it when that board reports its destruction.
 */
#include "devices/dvrBoardPortLink.h"

#include "core/object/dvrEvents.h"
#include "devices/dvrBoard.h"

dvrBoardPortLink::dvrBoardPortLink(dvrBoard& board) : board_(&board) {
    board.addObserver(this, dvrEvent::destroyed);
}

dvrBoardPortLink::~dvrBoardPortLink() {
    stopObserving();
}

void dvrBoardPortLink::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    // Cleared before the base handles the event.
    if (events & dvrEvent::destroyed)
        board_.store(nullptr);
    dvrObserver::onNotify(notifier, events);
}
