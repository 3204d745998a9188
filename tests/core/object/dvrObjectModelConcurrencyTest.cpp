/*
 * Stresses observer and notifier teardown across threads. Each test rebuilds fresh notifiers and
 * observers for a number of rounds and holds its threads at a std::barrier so they start together.
 * One thread keeps delivering while others destroy observers, notifiers or both. Afterwards the
 * surviving notifier must report no observers, which shows that every destroyed observer
 * unregistered itself. The mutual-watch test only checks that teardown finishes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <memory>
#include <thread>
#include <vector>

#include "core/object/dvrEvents.h"
#include "core/object/dvrNotifier.h"
#include "core/object/dvrObject.h"
#include "core/object/dvrObserver.h"

// Destruction on one thread while another delivers: the observer's destructor takes its own lock
// and then its notifiers', the opposite order to delivery. These runs must neither deadlock nor
// race (run them under the tsan preset too).
namespace {

// Counts each delivery atomically, since deliveries arrive from other threads, then hands the call
// to the base handler.
class CountingObserver : public dvrObserver {
public:
    // Stops observing in the derived destructor, before the counter member is destroyed.
    ~CountingObserver() override { stopObserving(); }
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        told.fetch_add(1, std::memory_order_relaxed);
        dvrObserver::onNotify(notifier, events);
    }
    std::atomic<int> told{0};
};

// Each scenario is repeated this many times so that different thread interleavings get a chance to
// occur.
constexpr int rounds = 300;

TEST(dvrObjectModelConcurrencyTest, ObserversDestroyedWhileAnotherThreadDelivers) {
    for (int round = 0; round < rounds; ++round) {
        dvrNotifier notifier;
        std::vector<std::unique_ptr<CountingObserver>> observers;
        for (int i = 0; i < 8; ++i) {
            observers.push_back(std::make_unique<CountingObserver>());
            notifier.addObserver(observers.back().get(), 1);
        }
        std::atomic<bool> done{false};
        std::barrier start(2);
        // Delivers without pause until the destroyer sets done, so notifications keep flowing
        // through the whole destruction sequence.
        std::thread deliverer([&] {
            start.arrive_and_wait();
            while (!done.load())
                notifier.notify(1);
        });
        std::thread destroyer([&] {
            start.arrive_and_wait();
            for (auto& observer : observers)
                observer.reset();
            done = true;
        });
        // The destroyer is joined first because the deliverer only leaves its loop after done is
        // set.
        destroyer.join();
        deliverer.join();
        // All eight observers were reset, so each must have removed itself from the notifier.
        ASSERT_EQ(notifier.observerCount(), 0u) << "round " << round;
    }
}

// The observer is registered on two notifiers: one is delivered to once and then destroyed, while
// the observer dies on another thread and survivor is notified from a third.
TEST(dvrObjectModelConcurrencyTest, NotifierAndObserverDestroyedTogetherWhileAThirdDelivers) {
    for (int round = 0; round < rounds; ++round) {
        dvrNotifier survivor;
        auto dying = std::make_unique<dvrNotifier>();
        auto observer = std::make_unique<CountingObserver>();
        dying->addObserver(observer.get(), 1);
        survivor.addObserver(observer.get(), 1);
        std::atomic<bool> done{false};
        std::barrier start(3);
        std::thread deliverer([&] {
            start.arrive_and_wait();
            while (!done.load())
                survivor.notify(1);
        });
        std::thread notifierKiller([&] {
            start.arrive_and_wait();
            dying->notify(1);
            dying.reset();
        });
        std::thread observerKiller([&] {
            start.arrive_and_wait();
            observer.reset();
        });
        notifierKiller.join();
        observerKiller.join();
        // Done is set only after both killers have joined, so survivor is still delivering while
        // the observer dies.
        done = true;
        deliverer.join();
        ASSERT_EQ(survivor.observerCount(), 0u) << "round " << round;
    }
}

// Two objects that observe each other, destroyed at the same moment on two threads.
class WatchingObject : public dvrObject {
public:
    ~WatchingObject() override { detachObject(); }
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        told.fetch_add(1, std::memory_order_relaxed);
        dvrObject::onNotify(notifier, events);
    }
    std::atomic<int> told{0};
};

TEST(dvrObjectModelConcurrencyTest, ObjectsWatchingEachOtherDestroyedTogether) {
    for (int round = 0; round < rounds; ++round) {
        auto left = std::make_unique<WatchingObject>();
        auto right = std::make_unique<WatchingObject>();
        // Each object is notifier and observer of the other, so a delivery can land in an object
        // that the other thread is destroying.
        left->addObserver(right.get(), 1);
        right->addObserver(left.get(), 1);
        std::barrier start(2);
        std::thread one([&] {
            start.arrive_and_wait();
            left->notify(1);
            left.reset();
        });
        std::thread two([&] {
            start.arrive_and_wait();
            right->notify(1);
            right.reset();
        });
        one.join();
        two.join();
    }
    // Finishing every round without a hang or crash is the pass condition.
    SUCCEED();
}

} // namespace
