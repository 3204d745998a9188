#pragma once

#include <optional>
#include <string>

// The CGI paths (relative to the camera's base URL) that steer a Sony network camera, PTZ as
// VISCA byte strings in hexadecimal text. Values are numbers formatted here, never text pasted in.
class dvrSonyCommands {
public:
    static constexpr int highestPreset = 15;
    // The grid "absrect" rectangles are given on.
    static constexpr int rectangleGrid = 500;

    struct Picture {
        int brightness = 7;
        int contrast = 3;
        int sharpness = 7;
        int color = 3;
        int backlight = 0;    // "blc"
        int whiteBalance = 0; // "wbc"
        int bitrate = 1024;   // "m4bitrate", kbit/s
        int framerate = 10;   // camera rate
        int resolution = 640; // "m4resolution", picture width
    };

    // The frame rate the camera offers for a requested one (clamped to 1-30 first).
    static int cameraFrameRate(int requested);

    // Sent at every start: the whole picture set-up.
    static std::string init(const Picture& picture);
    static std::string onePushTrigger();
    static std::string reboot();
    static std::string backlight(int on);
    // Empty for a mode without a word.
    static std::string whiteBalance(int mode);
    static std::string mount(int flipped);
    static std::string bitrate(int kilobits);
    static std::string frameRate(int framesPerSecond);
    // "brightness", "contrast", "sharpness" or "color"; empty for another key.
    static std::string pictureControl(const std::string& key, int value);

    static std::string ptz(int pan, int tilt, int zoom);
    // Empty outside 0-15.
    static std::string presetStore(int preset);
    static std::string presetGoto(int preset);
    // Below 0 far, above 0 near, 0 stops the motor.
    static std::string focus(int direction);
    static std::string absolutePosition(int x, int y);
    // The rectangle on the 500 x 500 grid over a picture of width x height.
    static std::string areaZoom(int x, int y, int w, int h, int width, int height);
};
