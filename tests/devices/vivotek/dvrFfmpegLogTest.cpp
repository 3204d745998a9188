#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "core/log/dvrLog.h"
#include "devices/ffmpeg/dvrFfmpegLog.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

class dvrFfmpegLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dvrFfmpegLog::install();
        dvrLog::setVerbose(true);
    }
    void TearDown() override { dvrLog::setVerbose(false); }
    dvrCapturedLog log;
};

TEST_F(dvrFfmpegLogTest, LinesReachOurLogWithEverySecretMasked) {
    dvrFfmpegLog::addSecret("s3cret");
    dvrFfmpegLog::addSecret("s3cret%21");
    av_log(nullptr, AV_LOG_ERROR, "Opening 'http://admin:%s@h/mpeg4' and %s\n", "s3cret%21", "s3cret again");
    dvrFfmpegLog::removeSecret("s3cret");
    dvrFfmpegLog::removeSecret("s3cret%21");
    EXPECT_EQ(log.count("[FFMPEG] Opening 'http://admin:****@h/mpeg4' and **** again"), 1u) << log.all();
    EXPECT_EQ(log.all().find("s3cret"), std::string::npos);
}

TEST_F(dvrFfmpegLogTest, ASecretAddedTwiceStaysMaskedUntilRemovedTwice) {
    dvrFfmpegLog::addSecret("twice");
    dvrFfmpegLog::addSecret("twice");
    dvrFfmpegLog::removeSecret("twice");
    EXPECT_EQ(dvrFfmpegLog::masked("a twice b"), "a **** b");
    dvrFfmpegLog::removeSecret("twice");
    EXPECT_EQ(dvrFfmpegLog::masked("a twice b"), "a twice b");
}

TEST_F(dvrFfmpegLogTest, PiecesMakeOneLineAndLongLinesAreCut) {
    av_log(nullptr, AV_LOG_WARNING, "first piece, ");
    av_log(nullptr, AV_LOG_WARNING, "second piece\n");
    EXPECT_EQ(log.count("first piece, second piece"), 1u) << log.all();
    std::string longText(5000, 'x');
    av_log(nullptr, AV_LOG_WARNING, "%s\n", longText.c_str());
    ASSERT_EQ(log.count(std::string(100, 'x')), 1u);
    for (const std::string& message : log.messages())
        EXPECT_LE(message.size(), dvrFfmpegLog::maximumLineLength + 20);
}

TEST_F(dvrFfmpegLogTest, NothingWithoutVerboseLoggingNorBeyondVerboseLevel) {
    av_log(nullptr, AV_LOG_DEBUG, "debug detail\n");
    dvrLog::setVerbose(false);
    av_log(nullptr, AV_LOG_ERROR, "quiet error\n");
    EXPECT_FALSE(log.contains("debug detail"));
    EXPECT_FALSE(log.contains("quiet error"));
}

} // namespace
