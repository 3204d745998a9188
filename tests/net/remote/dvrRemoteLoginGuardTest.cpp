#include <gtest/gtest.h>

#include "net/remote/dvrRemoteLoginGuard.h"

namespace {

using namespace std::chrono_literals;
using Clock = dvrRemoteLoginGuard::Clock;

TEST(dvrRemoteLoginGuardTest, WaitsDoubleAndTenFailuresRefuseThePeerForTheWindow) {
    dvrRemoteLoginGuard guard;
    const Clock::time_point start{};
    const int expectedWaits[] = {1, 2, 4, 8, 8, 8, 8, 8, 8, 8};
    for (int failure = 0; failure < 10; ++failure) {
        EXPECT_FALSE(guard.isRefused("10.0.0.1", start + failure * 1s)) << failure;
        EXPECT_EQ(guard.recordFailure("10.0.0.1", start + failure * 1s), expectedWaits[failure] * 1s) << failure;
    }
    EXPECT_TRUE(guard.isRefused("10.0.0.1", start + 30s));
    EXPECT_FALSE(guard.isRefused("10.0.0.2", start + 30s)) << "per peer address";
    // Refused attempts do not stretch the window: once the first failure is old enough, one
    // more try is allowed.
    guard.recordFailure("10.0.0.1", start + 5min);
    EXPECT_TRUE(guard.isRefused("10.0.0.1", start + 9min));
    EXPECT_FALSE(guard.isRefused("10.0.0.1", start + 10min));
    // Failures that left the window no longer lengthen the wait.
    EXPECT_EQ(guard.recordFailure("10.0.0.3", start), 1s);
    EXPECT_EQ(guard.recordFailure("10.0.0.3", start + 11min), 1s);
}

TEST(dvrRemoteLoginGuardTest, ManyPeersStayWithinTheBound) {
    dvrRemoteLoginGuard guard;
    const Clock::time_point start{};
    for (std::size_t peer = 0; peer < dvrRemoteLoginGuard::maximumPeers + 100; ++peer)
        guard.recordFailure("peer" + std::to_string(peer), start);
    // The newest peers are remembered.
    EXPECT_EQ(guard.recordFailure("peer" + std::to_string(dvrRemoteLoginGuard::maximumPeers + 99), start), 2s);
}

} // namespace
