/*
 * Keeps a process-wide table of 32 numbered output ports, each a serial line or a board's RS-485
 * port, behind a table mutex and a recursive per-entry mutex. Calls that change or look up entries
 * take lock_ first and then the entry lock. write takes only the entry lock, so a slow line blocks
 * just its own port. openLocked, closeLocked and freeLocked are called with lock_ held and take
 * the entry lock themselves; that lock is recursive because they call one another. Board ports
 * reach their board through a dvrBoardPortLink, so a destroyed board makes the port unreachable.
 */
#include "devices/dvrPortTable.h"

#include <algorithm>
#include <atomic>

#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingLines.h"
#include "core/text/dvrText.h"
#include "devices/dvrBoard.h"

namespace {

// Read by instance() from the setting reactions; create stores it, and destroy swaps in null and
// deletes what was there.
std::atomic<dvrPortTable*> theTable{nullptr};

std::string settingKey(int port) {
    return "com" + std::to_string(port);
}

bool validBoardName(std::string_view name) {
    return !name.empty() && name.size() <= dvrPortTable::maximumBoardNameLength;
}

} // namespace

dvrPortTable* dvrPortTable::instance() {
    return theTable.load();
}

dvrPortTable* dvrPortTable::create() {
    // Repeated calls return the existing table rather than making a new one.
    if (!theTable.load())
        theTable.store(new dvrPortTable());
    return theTable.load();
}

void dvrPortTable::destroy() {
    // The pointer is removed before deletion, so instance() returns null from then on; with no
    // table, null is deleted and nothing happens.
    delete theTable.exchange(nullptr);
}

void dvrPortTable::installSettingReactions() {
    for (int port = 1; port <= settingPortCount; ++port) {
        // The reaction looks up the table on each call instead of capturing it, so it does nothing
        // before create or after destroy. For example, "com2" set to 19200 configures port 2 as a
        // COM port at 19200.
        dvrSettingLines::setGlobalReaction(settingKey(port), [port](int value) {
            dvrPortTable* table = instance();
            if (!table)
                return;
            if (value != 0)
                table->configure(port, Kind::com, value);
            else
                table->close(port);
        });
    }
}

void dvrPortTable::removeSettingReactions() {
    for (int port = 1; port <= settingPortCount; ++port)
        dvrSettingLines::setGlobalReaction(settingKey(port), nullptr);
}

int dvrPortTable::portNumberFromName(std::string_view text) {
    constexpr std::string_view prefix = "COM";
    // Only "COM" followed by one or two characters passes. "com12" gives 12; "COM0" and "COM33"
    // give 0 through validPort; "COM1x" gives 0 at the digit check.
    if (text.size() <= prefix.size() || text.size() > prefix.size() + 2 ||
        !dvrText::equalsIgnoringCase(text.substr(0, prefix.size()), prefix))
        return 0;
    int number = 0;
    for (char c : text.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return validPort(number) ? number : 0;
}

std::string dvrPortTable::defaultDevicePath(int port) {
    return validPort(port) ? dvrSerialPort::devicePathFor("COM" + std::to_string(port)) : std::string();
}

dvrPortTable::dvrPortTable() = default;

dvrPortTable::~dvrPortTable() {
    // Closes every open port while holding the table lock, so no other caller can reconfigure an
    // entry meanwhile.
    std::lock_guard<std::mutex> guard(lock_);
    for (int port = 1; port <= portCount; ++port)
        closeLocked(port);
}

void dvrPortTable::setBoardLookup(BoardLookup lookup) {
    std::lock_guard<std::mutex> guard(lock_);
    boardLookup_ = std::move(lookup);
}

void dvrPortTable::setDevicePathLookup(DevicePathLookup lookup) {
    std::lock_guard<std::mutex> guard(lock_);
    devicePathLookup_ = std::move(lookup);
}

bool dvrPortTable::configure(int port, Kind kind, int speed, std::string_view boardName) {
    if (!validPort(port))
        return false;
    // Rejects any other value cast into Kind.
    if (kind != Kind::none && kind != Kind::com && kind != Kind::board)
        return false;
    if (kind == Kind::board && !validBoardName(boardName))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    Entry& target = entry(port);
    // Waits for any write in progress on this port to finish before the line is closed under it.
    std::lock_guard<std::recursive_mutex> entryGuard(target.lock);
    closeLocked(port);
    target.kind = kind;
    // Board ports always get boardPortSpeed and ignore the speed argument; configure(3, Kind::com,
    // 4800) stores 4800.
    target.speed = kind == Kind::board ? boardPortSpeed : speed;
    target.boardName = kind == Kind::board ? std::string(boardName) : std::string();
    // With the path cleared, openLocked derives the path from the port number instead of using one
    // given earlier to findOrAddDevicePort.
    target.devicePath.clear();
    // For Kind::none, openLocked takes neither branch, so the port stays closed and this returns
    // false.
    return openLocked(port);
}

bool dvrPortTable::open(int port) {
    if (!validPort(port))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    return openLocked(port);
}

bool dvrPortTable::close(int port) {
    if (!validPort(port))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    closeLocked(port);
    return true;
}

int dvrPortTable::write(int port, const std::uint8_t* bytes, int length) {
    if (!validPort(port) || !bytes || length <= 0)
        return 0;
    // Only this port's lock: the write may wait on the line, and the table must stay usable.
    Entry& target = entry(port);
    // configure, close and the destructor take this same lock, so the entry cannot change during
    // the write, although it may change between writes.
    std::lock_guard<std::recursive_mutex> entryGuard(target.lock);
    if (!target.open)
        return 0;
    if (target.kind == Kind::com)
        return target.serial.write(bytes, length);
    if (target.kind == Kind::board) {
        dvrBoard* board = target.board ? target.board->board() : nullptr;
        // A destroyed board's link yields null, so the write returns 0. The board's count is
        // clamped to 0..length: a board that returns -1 gives 0, and one that returns 12 for 8
        // bytes gives 8.
        return board ? std::clamp(board->writeRS485(bytes, length), 0, length) : 0;
    }
    return 0;
}

int dvrPortTable::findOrAddBoardPort(std::string_view boardName) {
    if (!validBoardName(boardName))
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    int freePort = 0;
    // Ports 1-4 are skipped because they belong to the "com" settings.
    for (int port = firstBoardPort; port <= portCount; ++port) {
        Entry& candidate = entry(port);
        if (candidate.kind == Kind::board && dvrText::equalsIgnoringCase(candidate.boardName, boardName)) {
            // An existing entry for the name is reused. If it cannot be opened, it is freed
            // instead of a new one being added, so this call fails and a later call can add the
            // port afresh.
            if (openLocked(port))
                return port;
            // The board is gone or lost its RS-485 port; the entry is given up.
            freeLocked(port);
            return -1;
        }
        // Remembers the lowest unused port while the scan goes on looking for an existing entry
        // with this name.
        if (candidate.kind == Kind::none && freePort == 0)
            freePort = port;
    }
    // findBoard needs an exact name match, so a board the lookup finds only by part of its name
    // never gets a port.
    if (!findBoard(boardName) || freePort == 0)
        return -1;
    std::string name(boardName);
    logMessage("COMPORT ADDED: DEVICE %s", name.c_str());
    Entry& added = entry(freePort);
    // lock_ is still held, so no other call can claim freePort between the scan and this
    // assignment.
    std::lock_guard<std::recursive_mutex> entryGuard(added.lock);
    added.kind = Kind::board;
    added.speed = boardPortSpeed;
    added.boardName = name;
    if (openLocked(freePort))
        return freePort;
    // A failed open returns the port to unused, so failed attempts do not use up port numbers.
    freeLocked(freePort);
    return -1;
}

int dvrPortTable::findOrAddDevicePort(std::string_view path) {
    // Only absolute paths that dvrSerialPort maps to a device path are accepted.
    if (path.empty() || path.front() != '/' || dvrSerialPort::devicePathFor(path).empty())
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    int freePort = 0;
    for (int port = firstBoardPort; port <= portCount; ++port) {
        Entry& candidate = entry(port);
        // Paths are compared exactly and with case. A matching port that cannot be reopened gives
        // -1 but keeps its entry.
        if (candidate.kind == Kind::com && candidate.devicePath == path)
            return openLocked(port) ? port : -1;
        if (candidate.kind == Kind::none && freePort == 0)
            freePort = port;
    }
    if (freePort == 0)
        return -1;
    Entry& added = entry(freePort);
    std::lock_guard<std::recursive_mutex> entryGuard(added.lock);
    added.kind = Kind::com;
    added.speed = initialSpeed;
    added.devicePath = std::string(path);
    if (openLocked(freePort))
        return freePort;
    freeLocked(freePort);
    return -1;
}

bool dvrPortTable::hasBoard(std::string_view name) const {
    std::lock_guard<std::mutex> guard(lock_);
    return findBoard(name) != nullptr;
}

bool dvrPortTable::isOpen(int port) const {
    if (!validPort(port))
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    // Checks reachability rather than the open flag alone: a board port whose board was destroyed
    // reports closed even though its flag is still set.
    return reachable(entry(port));
}

dvrPortTable::Kind dvrPortTable::kind(int port) const {
    if (!validPort(port))
        return Kind::none;
    std::lock_guard<std::mutex> guard(lock_);
    return entry(port).kind;
}

int dvrPortTable::speed(int port) const {
    if (!validPort(port))
        return 0;
    std::lock_guard<std::mutex> guard(lock_);
    return entry(port).speed;
}

std::string dvrPortTable::boardName(int port) const {
    if (!validPort(port))
        return {};
    std::lock_guard<std::mutex> guard(lock_);
    return entry(port).boardName;
}

std::string dvrPortTable::devicePath(int port) const {
    if (!validPort(port))
        return {};
    std::lock_guard<std::mutex> guard(lock_);
    return entry(port).devicePath;
}

dvrBoard* dvrPortTable::findBoard(std::string_view name) const {
    if (!boardLookup_ || name.empty())
        return nullptr;
    // Lookups may fall back to part of a name; a port only ever reaches the board named exactly.
    dvrBoard* board = boardLookup_(name);
    return board && dvrText::equalsIgnoringCase(board->getName(), name) ? board : nullptr;
}

bool dvrPortTable::openLocked(int port) {
    Entry& target = entry(port);
    std::lock_guard<std::recursive_mutex> entryGuard(target.lock);
    // A port that is already reachable is left as it is.
    if (reachable(target))
        return true;
    // An open board port whose board was deleted opens again on the board now of that name.
    closeLocked(port);
    if (target.kind == Kind::com) {
        // The path comes from the entry's own device path first, then the installed lookup, then
        // defaultDevicePath.
        std::string path = !target.devicePath.empty() ? target.devicePath
                           : devicePathLookup_               ? devicePathLookup_(port)
                                                             : defaultDevicePath(port);
        target.open = target.serial.open(path, target.speed);
    } else if (target.kind == Kind::board) {
        dvrBoard* board = findBoard(target.boardName);
        if (!board)
            return false;
        if (!board->hasRS485()) {
            logMessage("There's no RS485 control on device %s!", target.boardName.c_str());
            return false;
        }
        if (!board->openRS485())
            return false;
        // The link observes the board's destruction; this is how reachable and write detect a
        // deleted board.
        target.board = std::make_unique<dvrBoardPortLink>(*board);
        target.open = true;
    }
    return target.open;
}

void dvrPortTable::closeLocked(int port) {
    Entry& target = entry(port);
    std::lock_guard<std::recursive_mutex> entryGuard(target.lock);
    if (!target.open)
        return;
    if (target.kind == Kind::com) {
        target.serial.close();
    } else if (target.kind == Kind::board) {
        // closeRS485 is called only while the board still exists; for a destroyed board, only the
        // link is dropped.
        if (dvrBoard* board = target.board ? target.board->board() : nullptr)
            board->closeRS485();
        target.board.reset();
    }
    target.open = false;
}

void dvrPortTable::freeLocked(int port) {
    Entry& target = entry(port);
    std::lock_guard<std::recursive_mutex> entryGuard(target.lock);
    closeLocked(port);
    target.kind = Kind::none;
    // Speed returns to initialSpeed, matching a newly constructed entry.
    target.speed = initialSpeed;
    target.boardName.clear();
    target.devicePath.clear();
}

bool dvrPortTable::reachable(const Entry& target) {
    if (!target.open)
        return false;
    // COM ports are reachable whenever they are open; board ports also need their link to still
    // hold a board.
    return target.kind != Kind::board || (target.board && target.board->board());
}
