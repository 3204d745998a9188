/*
 * Camera for a Vivotek input served by a dvrBoard_mpeg4_vivotek board, which connects and decodes;
 * this class forwards its connection settings to the board and copies each decoded picture into
 * its image. It sets streaming to 0, so the capture thread compresses the pictures with the codec
 * chosen by the "codec" setting, and motion is detected on the picture. start and applySet push
 * settings through forwardToBoard. waitForFrame waits on the board, updates the status from the
 * board's input state, grabs the picture under the image lock and announces it with frameArrived.
 */
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"

#include <mutex>

#include "cameras/dvrCodecCode.h"
#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"

namespace {

std::string translated(const char* text) {
    return dvrTranslation::translate(text);
}

bool is(std::string_view key, std::string_view word) {
    return dvrText::equalsIgnoringCase(key, word);
}

constexpr const char* textKeys[] = {"host", "port", "username", "password"};

} // namespace

dvrCamera_mpeg4_vivotek::dvrCamera_mpeg4_vivotek(dvrBoard* board) : dvrCamera_mpeg4(board) {
    addResolution(320, 240, translated("Low"));
    addResolution(640, 480, translated("High"));
    declareResolutionSetting();
    addSupportedFormat(dvrImage::formatUYVY);
    declareFormatSetting();
    // The image is always pictureWidth by pictureHeight whatever resolution is chosen, because
    // createImage ignores the size it is given.
    setDefaultSize(pictureWidth, pictureHeight);

    dvrSettingSet* s = getSettings();
    // The capture thread compresses the decoded pictures with the camera's codec.
    s->setInt("streaming", 0);
    s->addSetting("", translated("Vivotek camera settings"), dvrSettingKind::heading, 0);
    s->addSetting("host", translated("IP Address or hostname"), dvrSettingKind::text, 0x20);
    s->addSetting("port", translated("Port"), dvrSettingKind::text, 0x20);
    s->addSetting("username", translated("Username"), dvrSettingKind::text, 0x20);
    s->addSetting("password", translated("Password"), dvrSettingKind::text, 0x20);
    s->addSetting("channel", translated("Channel"), dvrSettingKind::slider, 0x10, 1, 32);
    s->addSetting("model", translated("Camera model"), dvrSettingKind::choice, 0x14);
    s->addChoice(translated(modelName), 0);
    s->addSetting("activate", translated("Activate the camera"), dvrSettingKind::button, 0x10);
    // Connecting may take the whole network time-out: the software watchdog does not watch it.
    s->addSetting("wd_override", "", dvrSettingKind::hidden, 0x10);
    s->setInt("wd_override", -1);
}

dvrCamera_mpeg4_vivotek::~dvrCamera_mpeg4_vivotek() {
    detachObject();
    stop();
}

dvrBoard_mpeg4_vivotek* dvrCamera_mpeg4_vivotek::serverBoard() const {
    // Null when the board is of another kind; each caller here checks for that before using it.
    return dynamic_cast<dvrBoard_mpeg4_vivotek*>(getBoard());
}

// True for any key it handles, matched ignoring case, whether or not a board took the value.
bool dvrCamera_mpeg4_vivotek::forwardToBoard(const std::string& key) {
    const dvrSettingSet* s = getSettings();
    dvrBoard_mpeg4_vivotek* board = serverBoard();
    int input = getInput();
    for (const char* textKey : textKeys) {
        if (is(key, textKey)) {
            if (board)
                board->setConnectionParameter(input, textKey, s->getText(textKey));
            return true;
        }
    }
    if (is(key, "channel")) {
        // Until a channel is chosen the input keeps its own (input + 1).
        int channel = s->getInt("channel");
        if (board && channel > 0)
            board->setConnectionParameter(input, "channel", std::to_string(channel));
        return true;
    }
    if (is(key, "model")) {
        // Models of old configurations keep their number; the board needs no name for them.
        if (board && s->getInt("model") == 0)
            board->setConnectionParameter(input, "type", modelName);
        return true;
    }
    return false;
}

int dvrCamera_mpeg4_vivotek::start() {
    // Every setting is pushed before starting, so the board connects with the current values.
    for (const char* key : {"host", "port", "username", "password", "channel", "model"})
        forwardToBoard(key);
    dvrBoard_mpeg4_vivotek* board = serverBoard();
    bool usable = board && board->connectionParameters(getInput()).target().usable;
    setStatus(usable ? connecting : noConnection);
    return dvrCamera_mpeg4::start();
}

void dvrCamera_mpeg4_vivotek::updateStatus() {
    dvrBoard_mpeg4_vivotek* board = serverBoard();
    if (!board)
        return;
    // Maps the board's input state onto the camera status; a missing board leaves the status
    // unchanged.
    switch (board->inputState(getInput())) {
    case dvrBoard_mpeg4_vivotek::InputState::connecting:
        setStatus(connecting);
        break;
    case dvrBoard_mpeg4_vivotek::InputState::streaming:
        setStatus(imagesArriving);
        break;
    case dvrBoard_mpeg4_vivotek::InputState::waiting:
        setStatus(waitingForImage);
        break;
    case dvrBoard_mpeg4_vivotek::InputState::idle:
        setStatus(noConnection);
        break;
    }
}

bool dvrCamera_mpeg4_vivotek::waitForFrame(int timeoutMilliseconds) {
    dvrBoard_mpeg4_vivotek* board = serverBoard();
    int input = getInput();
    // The wait happens on the board, not on frameReady_.
    bool arrived = board && board->waitForFrame(input, timeoutMilliseconds);
    updateStatus();
    // The image is sized before grabbing so its frame buffer matches the picture.
    if (!arrived || !ensureImageSize(pictureWidth, pictureHeight))
        return false;
    bool taken = false;
    {
        std::lock_guard<std::recursive_mutex> guard(imageLock());
        if (dvrImage* image = getImage())
            taken = board->grabFrame(input, image->frameBuffer());
    }
    if (!taken)
        return false;
    frameArrived();
    // frameArrived has just set the flag, so a zero wait returns true at once and grab then takes
    // the frame.
    return dvrCamera_mpeg4::waitForFrame(0);
}

int dvrCamera_mpeg4_vivotek::detectMotion() {
    // Motion is found on the decoded picture, as for a captured camera.
    return dvrCamera::detectMotion();
}

bool dvrCamera_mpeg4_vivotek::createImage(int, int, int) {
    // The requested size and format are ignored.
    return dvrCamera_mpeg4::createImage(pictureWidth, pictureHeight, dvrImage::formatUYVY);
}

std::string dvrCamera_mpeg4_vivotek::codeForNewImage() const {
    // The codec for a new image comes from the "codec" setting, not the base's fixed code.
    return dvrCodecCode::fromSetting(getSettings()->getInt("codec"));
}

void dvrCamera_mpeg4_vivotek::stopCaptureThread() {
    // The board's input is stopped before the base stops the capture thread.
    if (dvrBoard_mpeg4_vivotek* board = serverBoard())
        board->stopInput(getInput());
    dvrCamera_mpeg4::stopCaptureThread();
}

int dvrCamera_mpeg4_vivotek::applySet(const dvrCommand& command) {
    const std::string& key = command.argument(2);
    if (command.argumentCount() >= 5 && is(key, "activate")) {
        // The button's value is set back to 0; the camera starts only when the command's value is
        // 1, and the base applySet is not called.
        getSettings()->setInt("activate", 0);
        if (dvrText::toInt(command.argument(4)) == 1)
            start();
        return 1;
    }
    int result = dvrCamera_mpeg4::applySet(command);
    if (command.argumentCount() >= 5)
        forwardToBoard(key);
    return result;
}
