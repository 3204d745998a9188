/*
 * Checks a byte budget that hands out reservations with a wait limit. A request larger than the
 * whole budget is refused at once. A request that does not fit with a zero wait is also refused,
 * but with a long wait it blocks until another thread gives memory back. Shrinking or moving a
 * reservation adjusts inUse accordingly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/picture/dvrPictureMemoryBudget.h"

namespace {

using namespace std::chrono_literals;

TEST(dvrPictureMemoryBudgetTest, WorkThatDoesNotFitWaitsForRoomOrIsRefused) {
    dvrPictureMemoryBudget budget(1000);
    EXPECT_FALSE(budget.reserve(1001, 0ms)) << "more than the whole budget never fits";
    dvrPictureMemoryBudget::Reservation first = budget.reserve(700, 0ms);
    ASSERT_TRUE(first);
    // 700 is held and 700 + 400 = 1100 exceeds 1000, so with a 0ms wait the request fails
    // immediately.
    EXPECT_FALSE(budget.reserve(400, 0ms));
    // Shrinking the reservation from 700 to 500 returns 200 to the budget, which leaves room for
    // the next request for 400 (500 + 400 = 900).
    first.shrinkTo(500);
    EXPECT_EQ(budget.inUse(), 500u);
    dvrPictureMemoryBudget::Reservation second = budget.reserve(400, 0ms);
    EXPECT_TRUE(second);

    // Another thread gives its part back while this one waits.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        first.release();
    });
    // With 900 held, 600 does not fit until the releaser frees first's 500. This call then blocks
    // for about 50ms and succeeds with 400 + 600 = 1000 in use.
    dvrPictureMemoryBudget::Reservation third = budget.reserve(600, 60s);
    releaser.join();
    EXPECT_TRUE(third);
    EXPECT_EQ(budget.inUse(), 1000u);

    // A part moved elsewhere is given back once, by its last holder.
    dvrPictureMemoryBudget::Reservation moved = std::move(third);
    // After the move, third holds nothing, so releasing it does not change the total.
    third.release();
    EXPECT_EQ(budget.inUse(), 1000u);
    // Assigning an empty reservation to moved gives its 600 back.
    moved = dvrPictureMemoryBudget::Reservation();
    second.release();
    EXPECT_EQ(budget.inUse(), 0u);
}

} // namespace
