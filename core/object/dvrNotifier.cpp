/*
 * Keeps the notifier side of observer registration. Observers and their event masks live in a
 * registry that observers also hold a shared reference to, so they can still lock it after the
 * notifier is destroyed. All work runs under the registry's recursive mutex, so observer callbacks
 * may call back into the notifier. Delivery walks the table with a cursor listed in the registry;
 * destruction during a callback moves every listed cursor to the end.
 */
#include "core/object/dvrNotifier.h"

#include "core/object/dvrEvents.h"
#include "core/object/dvrNotifierRegistry.h"
#include "core/object/dvrObserver.h"

// The registry is shared, so it can outlive the notifier.
dvrNotifier::dvrNotifier() : registry_(std::make_shared<dvrNotifierRegistry>()) {}

dvrNotifier::~dvrNotifier() { announceDestruction(); }

void dvrNotifier::addObserver(dvrObserver* observer, std::uint32_t mask) {
    if (!observer || mask == 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(registry_->lock);
    if (!registry_->alive)
        return;
    // Every registered observer always hears of registration and destruction.
    registry_->observers[observer] |= mask | dvrEvent::destroyed | dvrEvent::registered;
    // Called under the registry lock; the observer records the notifier and its registry on this
    // event.
    observer->onNotify(this, dvrEvent::registered);
}

void dvrNotifier::removeObserver(dvrObserver* observer, std::uint32_t mask) {
    std::lock_guard<std::recursive_mutex> guard(registry_->lock);
    auto entry = registry_->observers.find(observer);
    if (entry == registry_->observers.end())
        return;
    // The entry goes only when no bit is left. Since registration always sets destroyed and
    // registered, removing just the events once added leaves the observer registered; removing
    // dvrEvent::all drops it.
    entry->second &= ~mask;
    if (entry->second != 0)
        return;
    registry_->erase(entry);
    observer->onNotify(this, dvrEvent::removed);
}

void dvrNotifier::notify(std::uint32_t events) { deliver(events, false); }

std::uint32_t dvrNotifier::observerMask(const dvrObserver* observer) const {
    std::lock_guard<std::recursive_mutex> guard(registry_->lock);
    // The const_cast only matches the map's key type for the lookup.
    auto entry = registry_->observers.find(const_cast<dvrObserver*>(observer));
    return entry == registry_->observers.end() ? 0 : entry->second;
}

std::size_t dvrNotifier::observerCount() const {
    std::lock_guard<std::recursive_mutex> guard(registry_->lock);
    return registry_->observers.size();
}

void dvrNotifier::announceDestruction() {
    std::lock_guard<std::recursive_mutex> guard(registry_->lock);
    if (!registry_->alive)
        return;
    // forceDestroyed sends destroyed to every observer, even one whose mask lacks it.
    deliver(dvrEvent::destroyed, true);
    // Observers that ignored the news are dropped too; an observer still holding the registry
    // sees that the notifier is gone.
    registry_->alive = false;
    registry_->observers.clear();
    // Stops every delivery still walking this table, including ones further up this thread's
    // stack, since the observers are now cleared.
    for (dvrNotifierRegistry::Cursor* cursor : registry_->cursors)
        cursor->position = registry_->observers.end();
}

void dvrNotifier::deliver(std::uint32_t events, bool forceDestroyed) {
    dvrNotifierRegistry& registry = *registry_;
    std::lock_guard<std::recursive_mutex> guard(registry.lock);
    dvrNotifierRegistry::Cursor cursor{registry.observers.begin(), false};
    registry.cursors.push_back(&cursor);
    while (cursor.position != registry.observers.end()) {
        cursor.removed = false;
        dvrObserver* observer = cursor.position->first;
        // For example, a mask of changed|destroyed against events changed|other gives just
        // changed.
        std::uint32_t wanted = cursor.position->second & events;
        if (forceDestroyed)
            wanted |= dvrEvent::destroyed;
        else if (!observer->isActive())
            wanted &= dvrEvent::destroyed; // an inactive observer must still forget a dying notifier
        if (wanted != 0)
            observer->onNotify(this, wanted);
        // When the callback's removal set cursor.removed, the position is not stepped again.
        if (!cursor.removed && cursor.position != registry.observers.end())
            ++cursor.position;
    }
    // Unlists this cursor before it goes out of scope.
    std::erase(registry.cursors, &cursor);
}
