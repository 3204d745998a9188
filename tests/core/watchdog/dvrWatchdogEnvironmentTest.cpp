/*
 * Checks that a wait on the environment returns false as soon as its stop token fires and true
 * once the full time has passed, and that now() moves on by at least the time waited.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/watchdog/dvrWatchdogEnvironment.h"

namespace {

using namespace std::chrono_literals;

TEST(dvrWatchdogEnvironmentTest, AStopRequestEndsAWaitAtOnce) {
    dvrWatchdogEnvironment environment;
    bool result = true;
    // Without the wake-up this wait would outlast the test run.
    std::jthread waiter([&](std::stop_token stop) { result = environment.wait(24h, stop); });
    // The stop may come before the thread reaches wait or while it is blocked in it; in both cases
    // wait has to return false, and join must not hang.
    waiter.request_stop();
    waiter.join();
    EXPECT_FALSE(result);
}

TEST(dvrWatchdogEnvironmentTest, AWaitThatIsNotStoppedRunsOutAndTimeGoesOn) {
    dvrWatchdogEnvironment environment;
    std::stop_source source;
    auto before = environment.now();
    EXPECT_TRUE(environment.wait(2ms, source.get_token()));
    EXPECT_GE(environment.now() - before, 2ms);
}

} // namespace
