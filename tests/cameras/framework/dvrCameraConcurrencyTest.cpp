/*
 * Runs settings and statistics from two threads at once, one in the part of the GUI thread and one
 * in that of a capture thread. The first test writes setting lines and camera status in a loop
 * while the other thread reads the same settings and grabs frames, and it checks that each read is
 * a whole written value or a value in range. The second test counts frames on two threads while a
 * third reads the percentage, and it checks the final totals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/cameras/dvrRecordingBoard.h"
#include "tests/support/cameras/dvrRecordingCamera.h"

namespace {

// One thread plays the GUI thread and changes settings through setting lines; another plays a
// capture thread and reads them. Every read must be one whole value that was written.
TEST(dvrCameraConcurrencyTest, CaptureThreadNeverSeesATornValue) {
    dvrRecordingBoard board;
    dvrRecordingCamera camera(&board);
    // As the container tests show, noclosewindow keeps a deleted camera from asking to close its
    // window.
    camera.getSettings()->setInt("noclosewindow", 1);
    ASSERT_TRUE(camera.attach(0));
    camera.setName("Gate");

    const std::string first(400, 'a');
    // Both strings are 400 characters long, so a torn read can only show up in its content. The
    // space checks that the whole rest of the setting line is kept as one value.
    const std::string second = std::string(200, 'b') + " " + std::string(199, 'c');
    // The first value is set before the reader starts, so every read sees one of the two values.
    camera.applySet(dvrCommand::parse("set camera Gate recordbyrule string " + first));

    std::atomic<bool> writing{true};
    std::atomic<int> torn{0};
    std::atomic<int> badMotion{0};
    std::atomic<int> badFramerate{0};
    std::thread capture([&] {
        // At least one pass, however fast the writer is.
        do {
            std::string rule = camera.getSettings()->getText("recordbyrule");
            if (rule != first && rule != second)
                ++torn;
            dvrMotionParameters::Values motion = camera.motionParameters();
            // Only 3, 9 or 4 may be read for the sensitivity. Any other number means a mixed or
            // partial write was seen.
            if (motion.sensitivityA != 3 && motion.sensitivityA != 9 && motion.sensitivityA != 4)
                ++badMotion;
            int framerate = camera.getSettings()->getInt("framerate");
            // The writer sends 99 and 0, which are both outside the frame rate range, so the
            // reader must never see the raw value: only the range 1 to 25 may be read.
            if (framerate < 1 || framerate > 25)
                ++badFramerate;
            camera.grab();
        } while (writing);
    });
    // Status changes are made in the same loop, so grab runs while the status is being changed.
    for (int round = 0; round < 2000; ++round) {
        const std::string& value = round % 2 ? first : second;
        camera.applySet(dvrCommand::parse("set camera Gate recordbyrule string " + value));
        camera.applySet(
            dvrCommand::parse(std::string("set camera Gate mot_sens1 int ") + (round % 2 ? "3" : "9")));
        camera.applySet(
            dvrCommand::parse(std::string("set camera Gate framerate int ") + (round % 2 ? "99" : "0")));
        camera.setStatus(round % 2 ? dvrCamera::imagesArriving : dvrCamera::connecting);
    }
    // Cleared only after all rounds, so the reader keeps reading while every write is made. The
    // do-while gives at least one full pass.
    writing = false;
    capture.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(badMotion, 0);
    EXPECT_EQ(badFramerate, 0);
}

// The capture thread counts frames while the GUI thread reads the figures.
TEST(dvrCameraConcurrencyTest, StatisticsCountEveryFrameOfEveryThread) {
    dvrCameraStatistics statistics;
    constexpr int framesPerThread = 5000;
    std::thread first([&] {
        for (int frame = 0; frame < framesPerThread; ++frame) {
            // The first thread records every second frame, 2500 of its 5000.
            statistics.countGrabbed(0);
            if (frame % 2 == 0)
                statistics.countRecorded();
        }
    });
    std::thread second([&] {
        for (int frame = 0; frame < framesPerThread; ++frame)
            statistics.countGrabbed(0);
    });
    int percent = 0;
    for (int read = 0; read < 1000; ++read)
        percent = std::max(percent, statistics.recordedPercent());
    first.join();
    second.join();
    EXPECT_EQ(statistics.framesGrabbed(), 2 * framesPerThread);
    EXPECT_EQ(statistics.framesRecorded(), framesPerThread / 2);
    // 2500 recorded out of 10000 grabbed gives 25.
    EXPECT_EQ(statistics.recordedPercent(), 25);
    EXPECT_LE(percent, 100);
}

} // namespace
