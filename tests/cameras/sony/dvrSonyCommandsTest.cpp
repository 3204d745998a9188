#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "cameras/sony/dvrSonyCommandQueue.h"
#include "cameras/sony/dvrSonyCommands.h"

namespace {

using C = dvrSonyCommands;

struct CommandCase {
    std::string made;
    std::string expected;
};

TEST(dvrSonyCommands, EveryCommandIsByteExact) {
    C::Picture picture;
    picture.brightness = 9;
    picture.contrast = 2;
    picture.sharpness = 14;
    picture.color = 0;
    picture.backlight = 1;
    picture.whiteBalance = 4;
    picture.bitrate = 512;
    picture.framerate = 15;
    picture.resolution = 384;
    C::Picture outdoor;
    outdoor.whiteBalance = 3;
    C::Picture beyond;
    beyond.whiteBalance = 9;
    const std::string visca = "command/ptzf.cgi?visca=";
    const std::vector<CommandCase> cases = {
        {C::init(picture),
         "command/camera.cgi?Brightness=9&Contrast=2&Sharpness=14&Saturation=0&BLComp=on&WBMode="
         "onepushwb&M4BitRate=512&M4FrameRate=15&imagesize=384,1"},
        {C::init(C::Picture{}),
         "command/camera.cgi?Brightness=7&Contrast=3&Sharpness=7&Saturation=3&BLComp=off&WBMode="
         "auto&M4BitRate=1024&M4FrameRate=10&imagesize=640,1"},
        {C::init(outdoor),
         "command/camera.cgi?Brightness=7&Contrast=3&Sharpness=7&Saturation=3&BLComp=off&WBMode="
         "outdoor&M4BitRate=1024&M4FrameRate=10&imagesize=640,1"},
        // A white balance beyond the choices counts as the last one.
        {C::init(beyond), C::init(C::Picture{}).replace(C::init(C::Picture{}).find("auto"), 4, "onepushwb")},
        {C::onePushTrigger(), "command/camera.cgi?OnePushTrg=trgon"},
        {C::reboot(), "command/main.cgi?System=reboot"},
        {C::backlight(0), "command/camera.cgi?BLComp=off"},
        {C::backlight(1), "command/camera.cgi?BLComp=on"},
        {C::whiteBalance(0), "command/camera.cgi?WBMode=auto"},
        {C::whiteBalance(1), "command/camera.cgi?WBMode=indoor1"},
        {C::whiteBalance(2), "command/camera.cgi?WBMode=indoor2"},
        {C::whiteBalance(3), "command/camera.cgi?WBMode=outdoor"},
        {C::whiteBalance(4), "command/camera.cgi?WBMode=onepushwb"},
        {C::whiteBalance(5), ""},
        {C::mount(0), "command/camera.cgi?Eflip=off"},
        {C::mount(1), "command/camera.cgi?Eflip=on"},
        {C::bitrate(768), "command/camera.cgi?M4BitRate=768"},
        {C::frameRate(10), "command/camera.cgi?M4FrameRate=10"},
        {C::pictureControl("brightness", 5), "command/camera.cgi?Brightness=5"},
        {C::pictureControl("Contrast", 1), "command/camera.cgi?Contrast=1"},
        {C::pictureControl("sharpness", 0), "command/camera.cgi?Sharpness=0"},
        {C::pictureControl("color", 6), "command/camera.cgi?Saturation=6"},
        {C::pictureControl("hue", 6), ""},
        {C::ptz(5, -3, 0), visca + "8101060105030102FF"},
        {C::ptz(-40, 0, 0), visca + "8101060118000203FF"},
        {C::ptz(0, 20, 0), visca + "8101060100140301FF"},
        {C::ptz(0, 0, 2), visca + "8101040726FF"},
        {C::ptz(0, 0, -1), visca + "8101040733FF"},
        {C::ptz(1, 1, 1), visca + "8101060101010101FF8101040723FF"},
        {C::ptz(0, 0, 0), visca + "8101060100000303FF8101040700FF"},
        {C::ptz(INT_MIN, INT_MIN, INT_MIN), visca + "8101060118140202FF8101040737FF"},
        {C::presetStore(3), visca + "8101043F0103FF"},
        {C::presetGoto(12), visca + "8101043F020CFF"},
        {C::presetGoto(15), visca + "8101043F020FFF"},
        {C::presetGoto(0), visca + "8101043F0200FF"},
        {C::presetGoto(-1), ""},
        {C::presetStore(16), ""},
        {C::focus(-4), visca + "8101040803FF"},
        {C::focus(2), visca + "8101040802FF"},
        {C::focus(0), visca + "8101040800FF"},
        {C::absolutePosition(100, -20), "command/ptzf.cgi?directPT=100,-20"},
        {C::areaZoom(100, 100, 200, 200, 640, 480), "command/ptzf.cgi?AreaZoom=-64,-48,256,192"},
        {C::areaZoom(0, 0, 500, 500, 320, 240), "command/ptzf.cgi?AreaZoom=0,0,320,240"},
        // Grid numbers far out of range are computed without overflow.
        {C::areaZoom(INT_MAX, 0, 0, 0, 640, 480), "command/ptzf.cgi?AreaZoom=2748778748,-240,0,0"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(cases[index].made, cases[index].expected) << "case " << index;
}

TEST(dvrSonyCommands, FrameRatesMapToWhatTheCameraOffers) {
    const int expected[31] = {1,  1,  2,  3,  4,  5,  6,  6,  8,  8,  10, 10, 10, 15, 15, 15,
                              15, 15, 20, 20, 20, 20, 20, 25, 25, 25, 25, 25, 30, 30, 30};
    for (int requested = 0; requested <= 30; ++requested)
        EXPECT_EQ(C::cameraFrameRate(requested), expected[requested]) << requested;
    EXPECT_EQ(C::cameraFrameRate(-5), 1);
    EXPECT_EQ(C::cameraFrameRate(99), 30);
}

TEST(dvrSonyCommandQueue, DropsRepeatsAndReplacesByKey) {
    using Entry = dvrSonyCommandQueue::Entry;
    struct Push {
        const char* command;
        const char* key;
    };
    struct QueueCase {
        std::vector<Push> pushes;
        std::vector<Entry> expected;
    };
    const std::vector<QueueCase> cases = {
        // The same command twice in a row is sent once; not in a row, twice.
        {{{"a", ""}, {"a", ""}}, {{"a", ""}}},
        {{{"a", ""}, {"b", ""}, {"a", ""}}, {{"a", ""}, {"b", ""}, {"a", ""}}},
        // A keyed command replaces the queued one of its key, in its place.
        {{{"B=1", "brightness"}, {"x", ""}, {"B=2", "brightness"}, {"B=3", "brightness"}},
         {{"B=3", "brightness"}, {"x", ""}}},
        {{{"B=1", "brightness"}, {"C=1", "contrast"}, {"C=2", "contrast"}},
         {{"B=1", "brightness"}, {"C=2", "contrast"}}},
        // Unkeyed commands never replace one another.
        {{{"x", ""}, {"y", ""}}, {{"x", ""}, {"y", ""}}},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        dvrSonyCommandQueue queue;
        for (const Push& push : cases[index].pushes)
            EXPECT_TRUE(queue.push(push.command, push.key));
        EXPECT_EQ(queue.entries(), cases[index].expected) << "case " << index;
    }
}

TEST(dvrSonyCommandQueue, IsBoundedAndHandsOutInOrder) {
    dvrSonyCommandQueue queue;
    for (std::size_t index = 0; index < dvrSonyCommandQueue::maximumEntries; ++index)
        EXPECT_TRUE(queue.push("c" + std::to_string(index), ""));
    EXPECT_FALSE(queue.push("one too many", ""));
    EXPECT_EQ(queue.take(std::chrono::milliseconds(0))->command, "c0");
    EXPECT_EQ(queue.take(std::chrono::milliseconds(0))->command, "c1");
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.take(std::chrono::milliseconds(1)).has_value());
}

} // namespace
