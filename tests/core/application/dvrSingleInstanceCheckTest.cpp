/*
 * Checks that dvrSingleInstanceCheck refuses a second holder of the per-user lock in a directory
 * only while the first holder is alive, and that a lock directory it cannot use is logged but does
 * not refuse start-up.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/application/dvrSingleInstanceCheck.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

TEST(dvrSingleInstanceCheckTest, ASecondInstanceOfTheSameUserIsRefusedUntilTheFirstEnds) {
    dvrTemporaryDirectory directory;
    std::optional<dvrSingleInstanceCheck> first(std::in_place, directory.path());
    EXPECT_FALSE(first->isAnotherRunning());
    EXPECT_EQ(first->lockPath(), directory.path() + "/DVR-" + dvrSingleInstanceCheck::loginName());
    {
        dvrSingleInstanceCheck second(directory.path());
        EXPECT_TRUE(second.isAnotherRunning());
    }
    // Destroying the first check releases the lock, so the third is not refused.
    first.reset();
    dvrSingleInstanceCheck third(directory.path());
    EXPECT_FALSE(third.isAnotherRunning());
}

TEST(dvrSingleInstanceCheckTest, AnUnusableLockDirectoryIsReportedAndDoesNotRefuse) {
    dvrCapturedLog log;
    dvrSingleInstanceCheck check("/nonexistent/directory");
    EXPECT_FALSE(check.isAnotherRunning());
    EXPECT_TRUE(log.contains("instance lock"));
}

} // namespace
