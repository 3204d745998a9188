/*
 * Binds a camera to one input of the analog capture board. The constructor builds the resolution
 * table from dvrXecapResolutions and registers the camera's settings. attach registers the camera
 * with the board and passes on its noswitch mark, and prepareStart sends the stored picture
 * settings and resolution before capture. Each grab copies the board's frame for this input into
 * the image under the image lock. Frame-rate changes and noswitch sets also go to the board, which
 * reports the group's free frames back through showFramesLeft.
 */
#include "cameras/xecap/dvrCamera_xecap.h"

#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/xecap/dvrBoard_xecap.h"
#include "devices/xecap/dvrXecapResolutions.h"

namespace {

// Gives the offered label for index 2, 5 or 8, with PAL or NTSC heights; for example, index 8 with
// pal gives "352 x 288 (CIF)". Every other index gets nullptr, which the constructor turns into an
// empty label.
const char* choiceLabel(int index, bool pal) {
    switch (index) {
    case 2:
        return pal ? "704 x 576 (4CIF)" : "704 x 480 (4CIF)";
    case 5:
        return pal ? "704 x 288 (2CIF)" : "704 x 240 (2CIF)";
    case 8:
        return pal ? "352 x 288 (CIF)" : "352 x 240 (CIF)";
    default:
        return nullptr;
    }
}

} // namespace

dvrCamera_xecap::dvrCamera_xecap(dvrBoard* board) : dvrCamera(board) {
    // Video standard 1 selects the 576/288 heights everywhere below; any other value takes the
    // 480/240 ones.
    bool pal = getVideoStandard() == 1;
    // Index 0 stands for "no picture"; the table keeps its place with the smallest size.
    addResolution(1, 1, "");
    // Sizes are added in index order right after the placeholder, so they line up with the numbers
    // the resolution choices store (2, 5, 8).
    for (int index = 1; index < dvrXecapResolutions::count; ++index) {
        dvrXecapResolutions::Size size = dvrXecapResolutions::size(index, pal);
        const char* label = choiceLabel(index, pal);
        addResolution(size.width, size.height, label ? label : "");
    }
    dvrSettingSet* settings = getSettings();
    // Only the three sizes that keep the picture's proportions are offered.
    settings->addSetting("resolution", dvrTranslation::translate("Resolution"), dvrSettingKind::choice, 0x14);
    for (int index : {2, 5, 8})
        settings->addChoice(dvrTranslation::translate(choiceLabel(index, pal)), index);
    // defaultResolution is 8, the CIF entry.
    settings->setInt("resolution", defaultResolution);
    addSupportedFormat(dvrImage::formatUYVY);
    declareFormatSetting();

    // Placed by reference to the framerate setting. It holds text only, which showFramesLeft fills
    // when the board publishes the group's count.
    settings->insertSetting(
        "framerate", "framesleft", dvrTranslation::translate("Frames left on XeCap"),
        dvrTranslation::translate(
            "This counter shows how many frames are still available for use in this camera group."),
        dvrSettingKind::text, 0xA8);
    settings->addSetting("noswitch", dvrTranslation::translate("No switching"), dvrSettingKind::checkBox,
                         0x10);
    settings->setInt("noswitch", 0);
    // Every picture control starts at pictureDefault (128); prepareStart later sends these values
    // to the camera.
    for (const char* key : {"brightness", "contrast", "sharpness", "color"})
        settings->setInt(key, pictureDefault);
}

dvrCamera_xecap::~dvrCamera_xecap() {
    detachObject();
    // The capture thread calls this kind's grab, so it ends before the kind goes.
    stop();
    // The board is told only after capture has stopped, so it drops this camera from the input
    // only when no grab can still be using it.
    if (dvrBoard_xecap* board = xecapBoard())
        board->detachCamera(getInput(), this);
}

dvrBoard_xecap* dvrCamera_xecap::xecapBoard() const {
    return dynamic_cast<dvrBoard_xecap*>(getBoard());
}

bool dvrCamera_xecap::attach(int input) {
    if (!dvrCamera::attach(input))
        return false;
    if (dvrBoard_xecap* board = xecapBoard()) {
        board->attachCamera(input, this);
        // Sent right after attaching, so the board's switching state for this input matches the
        // stored setting from the start.
        board->setNoSwitch(input, getSettings()->getInt("noswitch") != 0);
    }
    return true;
}

int dvrCamera_xecap::setFramerate(int framesPerSecond) {
    int granted = dvrCamera::setFramerate(framesPerSecond);
    // A change in one camera changes what is left for every camera of its group.
    if (dvrBoard_xecap* board = xecapBoard())
        board->publishFramesLeft();
    return granted;
}

// Pushes each stored picture setting and the resolution index to the camera, so values loaded from
// the configuration take effect before capture begins.
void dvrCamera_xecap::prepareStart() {
    dvrSettingSet* settings = getSettings();
    setBrightness(settings->getInt("brightness"));
    setContrast(settings->getInt("contrast"));
    setSharpness(settings->getInt("sharpness"));
    setColor(settings->getInt("color"));
    setResolution(settings->getInt("resolution"));
}

bool dvrCamera_xecap::grab() {
    // Held while the board fills the buffer, so no reader sees a half-written frame. The mutex is
    // recursive, so a caller on the same thread that already holds it does not deadlock.
    std::lock_guard<std::recursive_mutex> guard(imageLock());
    dvrImage* image = getImage();
    dvrBoard* board = getBoard();
    // A missing image or board, or a failed board read, reports false and leaves the capture time
    // untouched.
    if (!image || !board || !board->grabFrame(getInput(), image->frameBuffer()))
        return false;
    takeCaptureTime();
    return true;
}

int dvrCamera_xecap::applySet(const dvrCommand& command) {
    // The base applies the set first, so the getInt below reads the new noswitch value before it
    // is forwarded to the board.
    int result = dvrCamera::applySet(command);
    if (dvrText::equalsIgnoringCase(command.argument(2), "noswitch"))
        if (dvrBoard_xecap* board = xecapBoard())
            board->setNoSwitch(getInput(), getSettings()->getInt("noswitch") != 0);
    return result;
}

// The requested format is ignored: every image is created planar 4:2:0.
bool dvrCamera_xecap::createImage(int width, int height, int) {
    // Split into planes once, at capture: motion detection, the encoders and the recording take
    // them as they are.
    return dvrCamera::createImage(width, height, dvrImage::formatPlanar420);
}

void dvrCamera_xecap::showFramesLeft(int frames) {
    // Fills the translated "%d frames" message; for example, 37 becomes "37 frames" in the
    // untranslated text.
    getSettings()->setText("framesleft",
                           dvrTranslatedMessage::compose("%d frames", "%d", {std::to_string(frames)}));
}
