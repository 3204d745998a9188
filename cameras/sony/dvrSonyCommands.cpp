/*
 * Builds the relative CGI paths for a Sony camera. Picture settings go to camera.cgi as name=value
 * pairs, and PTZ goes to ptzf.cgi either as named parameters or as VISCA hexadecimal text. Every
 * function is static and returns a string for the camera object to queue. The preset and
 * white-balance builders return an empty string for a value they cannot express.
 */
#include "cameras/sony/dvrSonyCommands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/text/dvrText.h"

namespace {

constexpr std::string_view cameraCgi = "command/camera.cgi?";
constexpr std::string_view ptzCgi = "command/ptzf.cgi?";
constexpr std::string_view visca = "command/ptzf.cgi?visca=";

std::string number(long long value) {
    return std::to_string(value);
}

// Two decimal digits, as the camera reads its VISCA speeds.
std::string twoDigits(int value) {
    // Clamped first so the result is always two digits: 7 gives "07" and 123 gives "99".
    value = std::clamp(value, 0, 99);
    return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

int direction(int value) {
    // Positive gives 1, negative 2 and zero 3, which twoDigits then writes as "01", "02" and "03".
    return value > 0 ? 1 : value < 0 ? 2 : 3;
}

// Presets are 0-15: one upper-case hexadecimal digit.
char hexadecimal(int value) {
    // Masked to the low four bits so the index stays inside the sixteen digits. The callers admit
    // only 0-15.
    return "0123456789ABCDEF"[value & 15];
}

} // namespace

int dvrSonyCommands::cameraFrameRate(int requested) {
    // Rates up to 6 pass unchanged, and higher ones fall into bands: 9 gives 8, 13 gives 15 and 28
    // gives 30. A request of 0 is first clamped to 1.
    int rate = std::clamp(requested, 1, 30);
    if (rate <= 6)
        return rate;
    if (rate == 7)
        return 6;
    if (rate <= 9)
        return 8;
    if (rate <= 12)
        return 10;
    if (rate <= 17)
        return 15;
    if (rate <= 22)
        return 20;
    if (rate <= 27)
        return 25;
    return 30;
}

std::string dvrSonyCommands::init(const Picture& p) {
    static constexpr const char* initialBalance[] = {"auto", "indoor", "indoor2", "outdoor", "onepushwb"};
    // An out-of-range mode is clamped to 0-4 rather than refused, so init always yields a full
    // command.
    int balance = std::clamp(p.whiteBalance, 0, 4);
    return std::string(cameraCgi) + "Brightness=" + number(p.brightness) + "&Contrast=" + number(p.contrast) +
           "&Sharpness=" + number(p.sharpness) + "&Saturation=" + number(p.color) +
           "&BLComp=" + (p.backlight ? "on" : "off") + "&WBMode=" + initialBalance[balance] +
           "&M4BitRate=" + number(p.bitrate) + "&M4FrameRate=" + number(p.framerate) +
           "&imagesize=" + number(p.resolution) + ",1";
}

std::string dvrSonyCommands::onePushTrigger() {
    return std::string(cameraCgi) + "OnePushTrg=trgon";
}

std::string dvrSonyCommands::reboot() {
    return "command/main.cgi?System=reboot";
}

std::string dvrSonyCommands::backlight(int on) {
    return std::string(cameraCgi) + "BLComp=" + (on ? "on" : "off");
}

std::string dvrSonyCommands::whiteBalance(int mode) {
    static constexpr const char* words[] = {"auto", "indoor1", "indoor2", "outdoor", "onepushwb"};
    if (mode < 0 || mode > 4)
        return std::string();
    return std::string(cameraCgi) + "WBMode=" + words[mode];
}

std::string dvrSonyCommands::mount(int flipped) {
    return std::string(cameraCgi) + "Eflip=" + (flipped ? "on" : "off");
}

std::string dvrSonyCommands::bitrate(int kilobits) {
    return std::string(cameraCgi) + "M4BitRate=" + number(kilobits);
}

std::string dvrSonyCommands::frameRate(int framesPerSecond) {
    return std::string(cameraCgi) + "M4FrameRate=" + number(framesPerSecond);
}

std::string dvrSonyCommands::pictureControl(const std::string& key, int value) {
    const char* word = nullptr;
    if (dvrText::equalsIgnoringCase(key, "brightness"))
        word = "Brightness=";
    else if (dvrText::equalsIgnoringCase(key, "contrast"))
        word = "Contrast=";
    else if (dvrText::equalsIgnoringCase(key, "sharpness"))
        word = "Sharpness=";
    else if (dvrText::equalsIgnoringCase(key, "color"))
        word = "Saturation=";
    if (!word)
        return std::string();
    return std::string(cameraCgi) + word + number(value);
}

std::string dvrSonyCommands::ptz(int pan, int tilt, int zoom) {
    std::string command(visca);
    // When all three are zero, one fixed VISCA string is sent in place of a movement.
    if (pan == 0 && tilt == 0 && zoom == 0)
        return command + "8101060100000303FF8101040700FF";
    // Magnitudes of numbers that have none (the lowest int) count as the largest.
    auto magnitude = [](int value) { return value == INT32_MIN ? INT32_MAX : std::abs(value); };
    // Pan speed is capped at 18 and tilt speed at 14, and the two directions follow. Pan -25 with
    // tilt 5 gives speeds "18" and "05", then directions "02" and "01".
    if (pan != 0 || tilt != 0)
        command += "81010601" + twoDigits(std::min(magnitude(pan), 18)) +
                   twoDigits(std::min(magnitude(tilt), 14)) + twoDigits(direction(pan)) +
                   twoDigits(direction(tilt)) + "FF";
    // The zoom direction digit is 3 for negative and 2 otherwise. The speed is three times the
    // magnitude, capped at 7 and computed in 64 bits so the lowest int cannot overflow; zoom 2
    // gives "26".
    if (zoom != 0)
        command += "81010407" + number(zoom < 0 ? 3 : 2) +
                   number(std::min<long long>(magnitude(zoom) * 3LL, 7)) + "FF";
    return command;
}

std::string dvrSonyCommands::presetStore(int preset) {
    if (preset < 0 || preset > highestPreset)
        return std::string();
    return std::string(visca) + "8101043F010" + hexadecimal(preset) + "FF";
}

std::string dvrSonyCommands::presetGoto(int preset) {
    if (preset < 0 || preset > highestPreset)
        return std::string();
    return std::string(visca) + "8101043F020" + hexadecimal(preset) + "FF";
}

std::string dvrSonyCommands::focus(int direction) {
    if (direction < 0)
        return std::string(visca) + "8101040803FF";
    if (direction > 0)
        return std::string(visca) + "8101040802FF";
    return std::string(visca) + "8101040800FF";
}

std::string dvrSonyCommands::absolutePosition(int x, int y) {
    return std::string(ptzCgi) + "directPT=" + number(x) + "," + number(y);
}

std::string dvrSonyCommands::areaZoom(int x, int y, int w, int h, int width, int height) {
    // In 64 bits: the grid numbers come from outside and may be anything an int holds.
    long long W = width, H = height, X = x, Y = y, Wd = w, Ht = h;
    // Centre offsets are measured from the middle of the picture. On 640 x 480 with x=0, y=0 and
    // w=h=250, the centre is 640*125/500-320 = -160 and 480*125/500-240 = -120, and the size is
    // 320 x 240.
    long long centreX = W * (X + Wd / 2) / rectangleGrid - W / 2;
    long long centreY = H * (Y + Ht / 2) / rectangleGrid - H / 2;
    return std::string(ptzCgi) + "AreaZoom=" + number(centreX) + "," + number(centreY) + "," +
           number(Wd * W / rectangleGrid) + "," + number(Ht * H / rectangleGrid);
}
