/*
 * Checks the link between dvrNotifier and dvrObserver. addObserver merges masks into one entry per
 * observer and adds registration bits of its own. notify passes each observer only the bits of its
 * mask. An entry goes when those registration bits are removed, when the observer is destroyed, or
 * when the notifier is. The observer keeps its own list of notifiers, updated through the base
 * onNotify, and both sides must agree so that neither keeps a dangling pointer. DeliveryOrderTest
 * runs actions inside onNotify that add or remove entries while notify walks the table, including
 * from a nested notify.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/object/dvrEvents.h"
#include "core/object/dvrNotifier.h"
#include "core/object/dvrObserver.h"

namespace {

// One onNotify call as the observer saw it: which notifier, and the events passed.
struct Delivery {
    dvrNotifier* notifier;
    std::uint32_t events;
};

// Records what it is told and runs an optional action from inside onNotify.
class RecordingObserver : public dvrObserver {
public:
    // Leaves every notifier while deliveries and action still exist, so no notifier keeps a
    // pointer to the destroyed observer.
    ~RecordingObserver() override { stopObserving(); }

    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        deliveries.push_back({notifier, events});
        // The base class updates the observer's list of notifiers here. Without it,
        // isRegisteredWith and notifierCount would not follow registration, removal or
        // destruction.
        dvrObserver::onNotify(notifier, events);
        // The action runs only for events that share a bit with actionEvents, which stays 1 unless
        // a test sets it.
        if (action && (events & actionEvents))
            action();
    }

    // Counts deliveries whose whole event mask equals events, so a delivery of 1|32 would not
    // count for 1.
    int count(std::uint32_t events) const {
        int n = 0;
        for (const Delivery& d : deliveries)
            if (d.events == events)
                ++n;
        return n;
    }

    std::vector<Delivery> deliveries;
    std::function<void()> action;
    std::uint32_t actionEvents = 1;
};

TEST(dvrNotifierTest, RegisteringTwiceMergesMasksAndTellsEachTime) {
    dvrNotifier notifier;
    RecordingObserver observer;
    notifier.addObserver(&observer, 1);
    notifier.addObserver(&observer, 32);
    // The 6 are bits addObserver adds to every registration. The entry stays until they are
    // removed, as the partial removal test shows.
    EXPECT_EQ(notifier.observerMask(&observer), 1u | 32u | 6u);
    EXPECT_EQ(notifier.observerCount(), 1u);
    // Each addObserver call sends its own registration news, even into an existing entry.
    EXPECT_EQ(observer.count(dvrEvent::registered), 2);
    EXPECT_TRUE(observer.isRegisteredWith(&notifier));
}

TEST(dvrNotifierTest, NullObserverAndZeroMaskChangeNothing) {
    dvrNotifier notifier;
    RecordingObserver observer;
    notifier.addObserver(nullptr, 1);
    notifier.addObserver(&observer, 0);
    EXPECT_EQ(notifier.observerCount(), 0u);
    EXPECT_TRUE(observer.deliveries.empty());
}

TEST(dvrNotifierTest, NotifyDeliversOnlyTheMaskedEvents) {
    dvrNotifier notifier;
    RecordingObserver motion, playback;
    notifier.addObserver(&motion, 1);
    notifier.addObserver(&playback, 64);
    // Both observers were told of their registration; clearing leaves only what notify delivers.
    motion.deliveries.clear();
    playback.deliveries.clear();

    // Events are and-ed with each mask: motion gets 1, playback gets 64, and 128 reaches no one.
    notifier.notify(1 | 64 | 128);
    ASSERT_EQ(motion.deliveries.size(), 1u);
    EXPECT_EQ(motion.deliveries[0].events, 1u);
    ASSERT_EQ(playback.deliveries.size(), 1u);
    EXPECT_EQ(playback.deliveries[0].events, 64u);

    notifier.notify(256);
    EXPECT_EQ(motion.deliveries.size(), 1u);
    EXPECT_EQ(playback.deliveries.size(), 1u);
}

TEST(dvrNotifierTest, PartialRemovalKeepsTheEntryUntilRegistrationBitsGo) {
    dvrNotifier notifier;
    RecordingObserver observer;
    notifier.addObserver(&observer, 1 | 32);
    notifier.removeObserver(&observer, 1 | 32);
    // Only the caller's bits went. The 6 added at registration keep the entry, and no removal news
    // is sent.
    EXPECT_EQ(notifier.observerMask(&observer), 6u);
    EXPECT_TRUE(observer.isRegisteredWith(&notifier));
    EXPECT_EQ(observer.count(dvrEvent::removed), 0);

    notifier.removeObserver(&observer, 6);
    EXPECT_EQ(notifier.observerCount(), 0u);
    EXPECT_FALSE(observer.isRegisteredWith(&notifier));
    EXPECT_EQ(observer.count(dvrEvent::removed), 1);
}

TEST(dvrNotifierTest, RemovingWithAllBitsAlwaysRemoves) {
    dvrNotifier notifier;
    RecordingObserver observer;
    // Every bit but the top one is registered, yet dvrEvent::all still removes the whole entry.
    notifier.addObserver(&observer, 0x7FFFFFFF);
    notifier.removeObserver(&observer, dvrEvent::all);
    EXPECT_EQ(notifier.observerCount(), 0u);
    EXPECT_EQ(observer.notifierCount(), 0u);
}

TEST(dvrNotifierTest, DestroyingTheNotifierFirstLeavesObserversClean) {
    RecordingObserver first, second;
    {
        dvrNotifier notifier;
        notifier.addObserver(&first, 1);
        notifier.addObserver(&second, 32);
        EXPECT_EQ(first.notifierCount(), 1u);
    }
    EXPECT_EQ(first.notifierCount(), 0u);
    EXPECT_EQ(second.notifierCount(), 0u);
    EXPECT_EQ(first.count(dvrEvent::destroyed), 1);
    EXPECT_EQ(second.count(dvrEvent::destroyed), 1);
}

TEST(dvrNotifierTest, DestroyingTheObserverFirstLeavesNoEntries) {
    dvrNotifier one, two;
    {
        RecordingObserver observer;
        one.addObserver(&observer, 1);
        two.addObserver(&observer, 1);
    }
    EXPECT_EQ(one.observerCount(), 0u);
    EXPECT_EQ(two.observerCount(), 0u);
    one.notify(1); // must not touch the destroyed observer
}

TEST(dvrNotifierTest, InactiveObserverHearsRegistrationAndDestructionOnly) {
    RecordingObserver observer;
    observer.setActive(false);
    {
        dvrNotifier notifier;
        notifier.addObserver(&observer, 1);
        notifier.notify(1);
        EXPECT_EQ(observer.count(1), 0);
        EXPECT_EQ(observer.count(dvrEvent::registered), 1);
    }
    // Without the destruction news the observer would keep a dangling notifier.
    EXPECT_EQ(observer.count(dvrEvent::destroyed), 1);
    EXPECT_EQ(observer.notifierCount(), 0u);

    dvrNotifier other;
    other.addObserver(&observer, 1);
    other.removeObserver(&observer, dvrEvent::all);
    EXPECT_EQ(observer.count(dvrEvent::removed), 1);
}

TEST(dvrNotifierTest, ObserverWithoutDestructionBitStillHearsOfIt) {
    RecordingObserver observer;
    {
        dvrNotifier notifier;
        notifier.addObserver(&observer, 1);
        notifier.removeObserver(&observer, dvrEvent::destroyed);
        // Only 1 and the remaining registration bit 4 are left, yet destruction still reaches the
        // observer below.
        ASSERT_EQ(notifier.observerMask(&observer), 1u | 4u);
    }
    EXPECT_EQ(observer.notifierCount(), 0u);
}

TEST(dvrNotifierTest, StaleRegistrationHealsOnFirstEvent) {
    dvrNotifier notifier;
    RecordingObserver observer;
    notifier.addObserver(&observer, 1);
    // Make the observer forget the notifier, as if its record were lost.
    observer.onNotify(&notifier, dvrEvent::removed);
    ASSERT_FALSE(observer.isRegisteredWith(&notifier));
    // On delivery the notifier meets the mismatch and drops the entry.
    notifier.notify(1);
    EXPECT_EQ(notifier.observerCount(), 0u);
}

// Delivery while observers change the table from inside onNotify. The table is ordered by
// identity, so the observers come from one array and are ordered by address.
class DeliveryOrderTest : public ::testing::Test {
protected:
    static constexpr int count = 4;
    // Registration news is cleared so that told counts only deliveries of event 1.
    void SetUp() override {
        for (auto& o : observers) {
            notifier.addObserver(&o, 1);
            o.deliveries.clear();
        }
    }
    int told(int i) const { return observers[i].count(1); }

    dvrNotifier notifier;
    RecordingObserver observers[count];
};

TEST_F(DeliveryOrderTest, SelfRemovalNeitherSkipsNorRepeatsTheNext) {
    for (int i = 0; i < count; ++i) {
        // In round i, observer i is told and then removes itself, so observer j has been told
        // min(i, j) + 1 times. For i = 1, observer 0 was removed in round 0 and heard once, while
        // observers 1 to 3 heard twice.
        observers[i].action = [this, i] { notifier.removeObserver(&observers[i], dvrEvent::all); };
        notifier.notify(1);
        for (int j = 0; j < count; ++j)
            EXPECT_EQ(told(j), std::min(i, j) + 1) << "removing " << i << ", observer " << j;
    }
    EXPECT_EQ(notifier.observerCount(), 0u);
}

TEST_F(DeliveryOrderTest, RemovingALaterObserverKeepsItFromBeingCalled) {
    observers[0].action = [this] { notifier.removeObserver(&observers[2], dvrEvent::all); };
    notifier.notify(1);
    EXPECT_EQ(told(0), 1);
    EXPECT_EQ(told(1), 1);
    // Observer 2 is removed before the loop reaches it, so it is never told.
    EXPECT_EQ(told(2), 0);
    EXPECT_EQ(told(3), 1);
}

TEST_F(DeliveryOrderTest, RemovingAnEarlierObserverDoesNotDisturbTheLoop) {
    observers[2].action = [this] { notifier.removeObserver(&observers[0], dvrEvent::all); };
    notifier.notify(1);
    for (int j = 0; j < count; ++j)
        EXPECT_EQ(told(j), 1);
    // Observer 0 had already been told when it was removed, so the loop neither repeats nor skips
    // anyone.
    EXPECT_EQ(notifier.observerCount(), 3u);
}

TEST_F(DeliveryOrderTest, RemovalInsideANestedNotifyMovesTheOuterLoopOn) {
    // Observer 1 starts a nested notification (event 32) and observer 3, told of it, removes
    // observer 1 — the entry the outer loop stands on.
    notifier.addObserver(&observers[3], 32);
    observers[3].deliveries.clear();
    observers[1].action = [this] { notifier.notify(32); };
    observers[3].actionEvents = 32;
    observers[3].action = [this] { notifier.removeObserver(&observers[1], dvrEvent::all); };
    notifier.notify(1);
    // told counts only deliveries equal to 1, so observer 3's delivery of 32 is counted apart. The
    // outer loop still reached observers 2 and 3 after observer 1's entry was removed under it.
    EXPECT_EQ(told(0), 1);
    EXPECT_EQ(told(1), 1);
    EXPECT_EQ(told(2), 1);
    EXPECT_EQ(told(3), 1);
    EXPECT_EQ(observers[3].count(32), 1);
    // 0 means observer 1 has no entry left.
    EXPECT_EQ(notifier.observerMask(&observers[1]), 0u);
}

TEST_F(DeliveryOrderTest, ObserverMayRegisterAnotherDuringDelivery) {
    RecordingObserver late;
    observers[0].action = [&] { notifier.addObserver(&late, 1); };
    notifier.notify(1);
    EXPECT_TRUE(late.isRegisteredWith(&notifier));
    for (int j = 0; j < count; ++j)
        EXPECT_EQ(told(j), 1);
    // late may or may not be told in this round, depending on where its address falls in the
    // table, but at most once.
    EXPECT_LE(late.count(1), 1);
}

} // namespace
