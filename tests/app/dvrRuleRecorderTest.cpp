#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/dvrHeadlessRecorder.h"
#include "cameras/dvrCamera.h"
#include "devices/xecap/dvrBoard_xecap.h"
#include "devices/xecap/dvrXecapSimulatedCard.h"
#include "engine/dvrCore.h"
#include "tests/support/app/dvrInProcessRecorderTest.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrInputPipe.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// Rules in the headless recorder, on the simulated capture card: contacts and motion make rules
// true, actions switch the card's outputs, and rules decide what the capture threads record.
namespace {

class dvrRuleRecorderTest : public dvrInProcessRecorderTest {
protected:
    // Runs the recorder on the configuration; the main loop runs on a thread of its own, and
    // lines for it go through the input pipe, as typed.
    void start(const std::string& settings, bool withDrive) {
        directory.write("settings.mrd", "set global global firstrun int 0\n"
                                        "addcard xecap Card\n"
                                        "set board Card dio_enable int 1\n" +
                                            settings);
        if (withDrive)
            directory.write("mirdal.drv", "D\n4\n");
        recorder = std::make_unique<dvrHeadlessRecorder>(input.reader(), inProcess());
        ASSERT_TRUE(recorder->startUp());
        mainLoop = std::thread([this] { recorder->runUntilQuit(); });
        auto* board = dynamic_cast<dvrBoard_xecap*>(dvrCore::instance()->findBoard("Card"));
        ASSERT_NE(board, nullptr);
        card = board->simulatedCard();
        ASSERT_NE(card, nullptr);
    }

    void stop() {
        input.write("quit\n");
        if (mainLoop.joinable())
            mainLoop.join();
        if (recorder)
            recorder->shutDown();
        recorder.reset();
    }

    void TearDown() override { stop(); }

    dvrCamera& camera(const std::string& name) {
        dvrCamera* found = dvrCore::instance()->findCamera(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Waits until the camera has grabbed that many more frames.
    static bool grabsMore(dvrCamera& camera, int frames) {
        std::int64_t target = camera.statistics().framesGrabbed() + frames;
        return eventually([&] { return camera.statistics().framesGrabbed() >= target; });
    }

    std::size_t indexedFrames(int input) const {
        std::size_t count = 0;
        for (const dvrIndexRow& row : readAllRows(directory.file("drives/d/capture/index.db")))
            count += row.input == input ? 1 : 0;
        return count;
    }

    dvrInputPipe input;
    std::unique_ptr<dvrHeadlessRecorder> recorder;
    std::thread mainLoop;
    dvrXecapSimulatedCard* card = nullptr;
};

TEST_F(dvrRuleRecorderTest, AClosedContactSwitchesAnOutputAndOpeningItRunsTheRelease) {
    start("AddRule Door\n"
          "AddRuleNode Door 5 0 0 0 Card\n"
          "AddRuleNode Door 30 0 0 0 set board Card DIO_on int 1|set board Card DIO_off int 1\n",
          false);
    ASSERT_FALSE(HasFailure());
    input.write("set board Card sim_contact_close int 0\n");
    EXPECT_TRUE(eventually([&] { return card->digitalOutputs() == 0x2u; })) << card->digitalOutputs();
    input.write("set board Card sim_contact_open int 0\n");
    EXPECT_TRUE(eventually([&] { return card->digitalOutputs() == 0u; })) << card->digitalOutputs();
    EXPECT_TRUE(eventually([&] {
        return log.contains("[BOARD] Simulated card: digital output 1 switched off.");
    })) << log.all();
    EXPECT_TRUE(log.contains("[BOARD] Simulated card: digital output 1 switched on."));
}

TEST_F(dvrRuleRecorderTest, AMotionRuleRecordsAStillCameraContinuouslyOnlyWhileItIsTrue) {
    // Input 0 (Yard) moves only when told; input 1 (Still) never does.
    start("set board Card sim_motion int 0\n"
          "addcamera Card 0 Yard 10\n"
          "set camera Yard framerate int 10\n"
          "addcamera Card 1 Still 10\n"
          "set camera Still framerate int 10\n"
          "set camera Still recordbyruleC string YardMoves\n"
          "AddRule YardMoves\n"
          "AddRuleNode YardMoves 9 0 0 0 Yard\n",
          true);
    ASSERT_FALSE(HasFailure());
    dvrCamera& yard = camera("Yard");
    dvrCamera& still = camera("Still");
    ASSERT_TRUE(grabsMore(still, 15));
    EXPECT_EQ(still.statistics().framesRecorded(), 0);

    input.write("set board Card sim_motion int 1\n");
    ASSERT_TRUE(eventually([&] { return still.statistics().framesRecorded() >= 10; }));
    EXPECT_TRUE(yard.isMotionRecording() || yard.statistics().framesRecorded() > 0);

    input.write("set board Card sim_motion int 0\n");
    ASSERT_TRUE(eventually([&] { return !still.isContinuousRecording(); }));
    ASSERT_TRUE(grabsMore(still, 2));
    std::int64_t recorded = still.statistics().framesRecorded();
    ASSERT_TRUE(grabsMore(still, 20));
    EXPECT_EQ(still.statistics().framesRecorded(), recorded);

    stop();
    EXPECT_EQ(indexedFrames(1), static_cast<std::size_t>(recorded)) << log.all();
}

TEST_F(dvrRuleRecorderTest, AFalseGlobalRecordingRuleStopsAllRecording) {
    // Inputs 0 and 2 move.
    start("addcamera Card 0 Yard 10\n"
          "set camera Yard framerate int 10\n"
          "addcamera Card 2 Gate 10\n"
          "set camera Gate framerate int 10\n"
          "AddRule Allowed\n"
          "AddRuleNode Allowed 5 0 0 0 Card\n"
          "set global global globalrecordrule string Allowed\n",
          true);
    ASSERT_FALSE(HasFailure());
    dvrCamera& yard = camera("Yard");
    dvrCamera& gate = camera("Gate");
    ASSERT_TRUE(grabsMore(yard, 15));
    EXPECT_GT(yard.statistics().lastMotion() + gate.statistics().lastMotion(), 0);
    EXPECT_EQ(yard.statistics().framesRecorded() + gate.statistics().framesRecorded(), 0);

    input.write("set board Card sim_contact_close int 0\n");
    ASSERT_TRUE(eventually(
        [&] { return yard.statistics().framesRecorded() >= 5 && gate.statistics().framesRecorded() >= 5; }));

    input.write("set board Card sim_contact_open int 0\n");
    ASSERT_TRUE(eventually([&] { return !yard.isMotionRecording() && !gate.isMotionRecording(); }));
    ASSERT_TRUE(grabsMore(yard, 2));
    ASSERT_TRUE(grabsMore(gate, 2));
    std::int64_t yardRecorded = yard.statistics().framesRecorded();
    std::int64_t gateRecorded = gate.statistics().framesRecorded();
    ASSERT_TRUE(grabsMore(yard, 20));
    EXPECT_EQ(yard.statistics().framesRecorded(), yardRecorded);
    EXPECT_EQ(gate.statistics().framesRecorded(), gateRecorded);

    stop();
    EXPECT_EQ(indexedFrames(0), static_cast<std::size_t>(yardRecorded));
    EXPECT_EQ(indexedFrames(2), static_cast<std::size_t>(gateRecorded));
}

} // namespace
