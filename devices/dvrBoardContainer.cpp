/*
 * Keeps a process-wide table of board factories, keyed by lower-cased type word and guarded by one
 * mutex, and a container that owns the boards built from it in insertion order. addBoard copies
 * the factory out under the lock and builds the board outside it. It refuses a unique kind when a
 * kept board already has that type name, and keeps a board only if open succeeds, closing it again
 * so openAndStartAll can open and start every board later. Lookups and deletion compare names
 * without regard to case.
 */
#include "devices/dvrBoardContainer.h"

#include <map>
#include <mutex>

#include "core/language/dvrTranslatedMessage.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {

std::mutex kindLock;
// The table is built on first use, so a registration that runs during another file's static
// initialisation finds it ready.
std::map<std::string, dvrBoardContainer::Factory>& kinds() {
    static std::map<std::string, dvrBoardContainer::Factory> table;
    return table;
}

// Logs a catalogue message with one text inserted as data.
void logWithText(const char* message, std::string_view text) {
    // The text goes through singleLine before insertion, and the composed message is passed as a
    // "%s" argument, so a percent sign in it is printed rather than read as a format.
    logMessage("%s", dvrTranslatedMessage::compose(message, "%s", {dvrText::singleLine(text)}).c_str());
}

} // namespace

void dvrBoardContainer::registerKind(std::string_view typeWord, Factory factory) {
    std::lock_guard<std::mutex> guard(kindLock);
    // Lower-casing the key makes registrations that differ only in case share one entry.
    kinds()[dvrText::lowerCase(typeWord)] = std::move(factory);
}

void dvrBoardContainer::unregisterKind(std::string_view typeWord) {
    std::lock_guard<std::mutex> guard(kindLock);
    kinds().erase(dvrText::lowerCase(typeWord));
}

bool dvrBoardContainer::hasKind(std::string_view typeWord) {
    std::lock_guard<std::mutex> guard(kindLock);
    return kinds().count(dvrText::lowerCase(typeWord)) != 0;
}

dvrBoardContainer::~dvrBoardContainer() {
    // Later boards may depend on earlier ones (a port on a board's RS-485 line): newest first.
    while (!boards_.empty())
        boards_.pop_back();
}

int dvrBoardContainer::addBoard(std::string_view typeWord, std::string_view name) {
    // The factory is copied out so kindLock is released before it runs; a factory that registered
    // a kind while the non-recursive lock was held would deadlock.
    Factory factory;
    {
        std::lock_guard<std::mutex> guard(kindLock);
        auto kind = kinds().find(dvrText::lowerCase(typeWord));
        if (kind != kinds().end())
            factory = kind->second;
    }
    // An unknown type word leaves the factory empty, and a factory that returns null is handled
    // the same way: both log and return 0.
    std::unique_ptr<dvrBoard> board = factory ? factory() : nullptr;
    if (!board) {
        logWithText("[BOARD] Board type `%s' not handled in dvrBoardContainer::addBoard().", typeWord);
        return 0;
    }
    if (board->isUnique()) {
        for (const auto& existing : boards_) {
            if (dvrText::equalsIgnoringCase(existing->getTypeName(), typeWord)) {
                logWithText("[BOARD] Cannot add 2 or more boards of type `%s'", typeWord);
                return 0;
            }
        }
    }
    // Here open only checks the board: it is closed again at once, and openAndStartAll opens it
    // for real.
    if (!board->open()) {
        logWithText("[BOARD] Board init failed for board of type `%s'.", typeWord);
        return 0;
    }
    board->setName(name);
    board->close();
    boards_.push_back(std::move(board));
    return 1;
}

std::vector<dvrBoard*> dvrBoardContainer::boards() const {
    std::vector<dvrBoard*> list;
    for (const auto& board : boards_)
        list.push_back(board.get());
    return list;
}

dvrBoard* dvrBoardContainer::findBoardExactly(std::string_view name) const {
    for (const auto& board : boards_)
        if (dvrText::equalsIgnoringCase(board->getName(), name))
            return board.get();
    return nullptr;
}

dvrBoard* dvrBoardContainer::findBoard(std::string_view name) const {
    if (dvrBoard* board = findBoardExactly(name))
        return board;
    // Part of a name still finds a board, but only when no board has exactly that name.
    for (const auto& board : boards_)
        if (board->getName().find(name) != std::string::npos)
            return board.get();
    return nullptr;
}

bool dvrBoardContainer::deleteBoard(std::string_view name) {
    for (auto board = boards_.begin(); board != boards_.end(); ++board) {
        if (dvrText::equalsIgnoringCase((*board)->getName(), name)) {
            // Only the first match is erased, and its unique_ptr destroys the board; pointers
            // handed out earlier by boards() or findBoard no longer refer to a live board.
            boards_.erase(board);
            return true;
        }
    }
    return false;
}

bool dvrBoardContainer::openAndStartAll() {
    // Stops at the first board that fails to open or start; boards before it stay started and
    // boards after it are not touched.
    for (const auto& board : boards_)
        if (!board->open() || !board->start())
            return false;
    return true;
}

bool dvrBoardContainer::stopAll() {
    bool stopped = true;
    for (const auto& board : boards_)
        stopped = board->stop() && stopped;
    return stopped;
}

bool dvrBoardContainer::deleteAll() {
    bool deleted = false;
    // Unique boards are erased in the first pass and the rest in the second; erase returns the
    // next iterator, so the loop never steps past a removed element.
    for (bool unique : {true, false}) {
        for (auto board = boards_.begin(); board != boards_.end();) {
            if ((*board)->isUnique() == unique) {
                board = boards_.erase(board);
                deleted = true;
            } else {
                ++board;
            }
        }
    }
    return deleted;
}

void dvrBoardContainer::updateAll() {
    for (const auto& board : boards_)
        board->update();
}
