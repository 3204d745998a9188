#pragma once

#include <string>

#include "cameras/stream/dvrCamera_mpeg4.h"

class dvrBoard_mpeg4_vivotek;

// A camera on one input of the video server board. The board's input thread reads and decodes
// the stream; the capture thread takes each 352 x 288 picture into the image, detects motion on it
// and compresses it with the camera's own codec, as for a captured camera (no streaming mode).
// Status: 5 while connecting, 1 while pictures arrive, 3 while the stream is gone and the board
// tries again, 9 without a usable address.
class dvrCamera_mpeg4_vivotek : public dvrCamera_mpeg4 {
public:
    static constexpr int cameraType = 12;
    static constexpr int pictureWidth = 352;
    static constexpr int pictureHeight = 288;
    static constexpr const char* modelName = "MPEG-4 network source";

    explicit dvrCamera_mpeg4_vivotek(dvrBoard* board);
    ~dvrCamera_mpeg4_vivotek() override;

    // Hands every connection setting to the board, then starts the input (which connects in the
    // background) and the capture thread; returns at once.
    int start() override;
    // Takes the board's next picture into the image, with no camera lock held while it waits.
    bool waitForFrame(int timeoutMilliseconds) override;
    int detectMotion() override;
    int applySet(const dvrCommand& command) override;

protected:
    // Every image is 352 x 288 UYVY, whatever the resolution setting says.
    bool createImage(int width, int height, int format) override;
    std::string codeForNewImage() const override;
    // Stops the input first, which ends the capture thread's wait for a picture at once.
    void stopCaptureThread() override;

private:
    dvrBoard_mpeg4_vivotek* serverBoard() const;
    // Sends the setting under key to the board; true when key is one of the connection's.
    bool forwardToBoard(const std::string& key);
    void updateStatus();
};
