/*
 * Configures and runs a Sony network dome camera on top of the MPEG-4 camera base, and the
 * constructor declares its connection, picture and dome settings with their ranges and defaults.
 * start() checks host and port, then starts the base capture, a control thread and a stream thread
 * that both get queue_, and queues the initial picture setup. stop() ends both threads before the
 * base stops. Setting changes reach the camera through applySet() and react(), and dome commands
 * through domeCommand(), all as text commands put on queue_, which accepts them only while the
 * camera is started.
 */
#include "cameras/sony/dvrCamera_sonyIP.h"

#include <algorithm>

#include "cameras/image/dvrImage.h"
#include "cameras/sony/dvrSonyCommands.h"
#include "cameras/sony/dvrSonyControlThread.h"
#include "cameras/sony/dvrSonyStreamThread.h"
#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "ptz/dvrDomeCommand.h"
#include "ptz/dvrDomeFactory.h"

namespace {

std::string translated(const char* text) {
    return dvrTranslation::translate(text);
}

// Case-insensitive comparison, used for every setting key and dome word.
bool is(std::string_view key, std::string_view word) {
    return dvrText::equalsIgnoringCase(key, word);
}

// A host name, an IPv4 address or a bracketed IPv6 address: nothing that could change the URL's
// meaning (no credentials, path, query or blanks).
bool isPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

// The picture settings that react() passes straight to a pictureControl command under their own
// names.
constexpr const char* pictureKeys[] = {"brightness", "contrast", "sharpness", "color"};

struct PictureRange {
    const char* key;
    int high;
    int initial;
};
// Each range runs from 0 to high, and initial is the value set in the constructor; for example,
// brightness runs 0-14 and starts at 7.
constexpr PictureRange pictureRanges[] = {
    {"brightness", 14, 7}, {"contrast", 6, 3}, {"sharpness", 14, 7}, {"color", 6, 3}};

// Declares a choice setting, with help text only when help is given.
void choice(dvrSettingSet& s, const char* key, const char* label, const char* help) {
    if (help)
        s.addSetting(key, translated(label), translated(help), dvrSettingKind::choice, 0x14);
    else
        s.addSetting(key, translated(label), dvrSettingKind::choice, 0x14);
}

} // namespace

dvrCamera_sonyIP::dvrCamera_sonyIP(dvrBoard* board) : dvrCamera_mpeg4(board) {
    addResolution(640, 480, translated("Appropriate"));
    declareResolutionSetting();
    addSupportedFormat(dvrImage::formatUYVY);
    declareFormatSetting();
    setDefaultSize(640, 480);

    dvrSettingSet* s = getSettings();
    // The base's resolution setting is hidden, and m4resolution chooses the picture size instead.
    s->setKind("resolution", dvrSettingKind::hidden);
    s->setRange("framerate", 1, 30);
    for (const PictureRange& range : pictureRanges) {
        s->setRange(range.key, 0, range.high);
        s->setInt(range.key, range.initial);
    }
    s->setInt("dometype", dvrDomeFactory::network);
    s->setText("domecontrol", "absolute");

    s->addSetting("", translated("Sony IP Camera Connection"), dvrSettingKind::heading, 0);
    s->addSetting("path", translated("Path"), dvrSettingKind::hidden, 0x20);
    s->addSetting(
        "host", translated("Hostname or IP address"),
        translated("The hostname or IP address of the camera. No default value, completely depends on the "
                   "network configuration."),
        dvrSettingKind::text, 0x20);
    s->addSetting("port", translated("Port"), translated("The TCP port to connect to. Usually 80."),
                  dvrSettingKind::text, 0x10);
    s->setInt("port", defaultPort);
    s->addSetting("user", translated("Username"), translated("The username for the dome."),
                  dvrSettingKind::text, 0x20);
    s->addSetting("password", translated("Password"), translated("The password for the dome."),
                  dvrSettingKind::text, 0x20);
    s->addSetting(
        "reconnect", translated("Connect to the camera"),
        translated("Connect to the camera now. Please click this button after filling in the settings "
                   "above."),
        dvrSettingKind::button, 0x10);
    // Button settings start at 0, and react() sets them back to 0 after each press.
    s->setInt("reconnect", 0);
    s->addSetting("reboot", translated("Reboot the camera"),
                  translated("Restart the camera now. The restart process will take a short while."),
                  dvrSettingKind::button, 0x10);

    s->addSetting("", translated("Sony IP Camera Settings"), dvrSettingKind::heading, 0);
    choice(*s, "m4resolution", "Image resolution", nullptr);
    // Each choice's value is the width, and the shown height is three quarters of it, so 384 gives
    // "384 x 288".
    for (int width : {640, 480, 384, 320})
        s->addChoice(std::to_string(width) + " x " + std::to_string(width * 3 / 4), width);
    s->setInt("m4resolution", 640);
    choice(*s, "m4bitrate", "Mpeg4 bitrate", "Limit for video stream bitrate.");
    for (auto [text, value] : {std::pair{"256 kbps", 256},
                               {"384 kbps", 384},
                               {"512 kbps", 512},
                               {"768 kbps", 768},
                               {"1 Mbps", 1024},
                               {"1.5 Mbps", 1536},
                               {"2 Mbps", 2048}})
        s->addChoice(translated(text), value);
    s->setInt("m4bitrate", 1024);
    s->addSetting("blc", translated("Backlight compensation"),
                  translated("Compensate for light coming from the background."), dvrSettingKind::checkBox,
                  0x10);
    s->setInt("blc", 0);
    choice(*s, "wbc", "White balance", nullptr);
    for (auto [text, value] : {std::pair{"Automatic", 0}, {"Indoor ", 1}, {"Outdoor", 3}, {"One push", 4}})
        s->addChoice(translated(text), value);
    s->setInt("wbc", 0);
    s->addSetting("wbonepush", translated("White balance trigger (one push)"), dvrSettingKind::button, 0x10);
    setStatus(noConnection);
}

dvrCamera_sonyIP::~dvrCamera_sonyIP() {
    detachObject();
    stop();
}

std::string dvrCamera_sonyIP::baseUrl() const {
    const dvrSettingSet* s = getSettings();
    std::string url = "http://" + dvrText::trimmed(s->getText("host"));
    int port = s->getInt("port");
    if (port > 0 && port != defaultPort)
        url += ":" + std::to_string(port);
    return url;
}

dvrSonyConnection dvrCamera_sonyIP::connection() const {
    const dvrSettingSet* s = getSettings();
    return {baseUrl(), s->getText("user"), s->getText("password")};
}

int dvrCamera_sonyIP::setFramerate(int framesPerSecond) {
    // The base stores dvrSonyCommands::cameraFrameRate's value, not the requested one.
    return dvrCamera_mpeg4::setFramerate(dvrSonyCommands::cameraFrameRate(framesPerSecond));
}

int dvrCamera_sonyIP::start() {
    // The mutex is recursive because start() calls stop(), which takes the same lock.
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    logMessage("[CAMERA] Starting Sony IP capture\n");
    stop();
    dvrSettingSet* s = getSettings();
    std::string host = dvrText::trimmed(s->getText("host"));
    // An empty host is not logged as an error: the camera just stays without a connection, and
    // start() returns 1 in every case.
    if (host.empty()) {
        setStatus(noConnection);
        return 1;
    }
    if (!isPlainHost(host) || s->getInt("port") < 0 || s->getInt("port") > 65535) {
        logWarning("[CAMERA] Sony camera %s: \"host\" must be a host name or an address, \"port\" 1-65535.\n",
                   getName().c_str());
        setStatus(noConnection);
        return 1;
    }
    setStatus(connecting);
    dvrSonyConnection target = connection();
    // The base URL is written to the hidden path setting before the base start.
    s->setText("path", target.baseUrl);
    dvrCamera_mpeg4::start();
    control_ = std::make_unique<dvrSonyControlThread>(queue_, target);
    control_->start();

    dvrSonyCommands::Picture picture;
    picture.brightness = s->getInt("brightness");
    picture.contrast = s->getInt("contrast");
    picture.sharpness = s->getInt("sharpness");
    picture.color = s->getInt("color");
    picture.backlight = s->getInt("blc");
    picture.whiteBalance = s->getInt("wbc");
    picture.bitrate = s->getInt("m4bitrate");
    picture.framerate = s->getInt("framerate");
    // Clamped to 16-maximumSide, so a stored 10 becomes 16; the same width goes to the stream
    // thread.
    picture.resolution = std::clamp(s->getInt("m4resolution"), 16, maximumSide);
    queue(dvrSonyCommands::init(picture), "init");
    // A one-push trigger left set in the settings is sent once along with the setup.
    if (s->getInt("wbonepush") != 0)
        queue(dvrSonyCommands::onePushTrigger());

    stream_ = std::make_unique<dvrSonyStreamThread>(
        *this, queue_, dvrSonyStreamThread::Settings{target, picture.resolution});
    stream_->start();
    return 1;
}

void dvrCamera_sonyIP::stopThreads() {
    // The stream thread hands frames to the camera: it ends first.
    if (stream_)
        stream_->stop();
    if (control_)
        control_->stop();
    stream_.reset();
    control_.reset();
}

int dvrCamera_sonyIP::stop() {
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    stopThreads();
    // Commands not yet sent are dropped, so none carries over into the next start.
    queue_.clear();
    return dvrCamera_mpeg4::stop();
}

void dvrCamera_sonyIP::queue(const std::string& command, const std::string& key) {
    // Commands are dropped while the camera is not started, and a full queue drops the command
    // with a verbose log line.
    if (!isStarted() || command.empty())
        return;
    if (!queue_.push(command, key))
        logVerbose("[CAMERA] Sony camera %s: the command queue is full; %s is dropped.", getName().c_str(),
                   command.c_str());
}

int dvrCamera_sonyIP::applySet(const dvrCommand& command) {
    // Lines with fewer than five arguments go to the base unchanged; otherwise argument 2 is the
    // key and argument 4 the value.
    if (command.argumentCount() < 5)
        return dvrCamera_mpeg4::applySet(command);
    const std::string& key = command.argument(2);
    if (is(key, "format"))
        return 1;
    if (is(key, "mount")) {
        // No such setting: the line is a command.
        queue(dvrSonyCommands::mount(dvrText::toInt(command.argument(4))));
        return 1;
    }
    int result = dvrCamera_mpeg4::applySet(command);
    // react() gets the value as the settings hold it after the base has applied it, not the raw
    // argument.
    if (result)
        react(key, getSettings()->getInt(key));
    return result;
}

void dvrCamera_sonyIP::react(const std::string& key, int value) {
    dvrSettingSet* s = getSettings();
    // Buttons act only on a nonzero value and are set back to 0, so the next press is a change
    // again; reboot acts only on exactly 1.
    if (is(key, "reconnect")) {
        if (value != 0) {
            s->setInt("reconnect", 0);
            start();
        }
    } else if (is(key, "reboot")) {
        if (value == 1) {
            s->setInt("reboot", 0);
            queue(dvrSonyCommands::reboot());
        }
    } else if (is(key, "blc")) {
        queue(dvrSonyCommands::backlight(value));
    } else if (is(key, "wbc")) {
        queue(dvrSonyCommands::whiteBalance(value));
    } else if (is(key, "wbonepush")) {
        if (value != 0) {
            s->setInt("wbonepush", 0);
            queue(dvrSonyCommands::onePushTrigger());
        }
    } else if (is(key, "m4bitrate")) {
        // While the camera is started, a rate change sets the status back to connecting, and the
        // command is queued under its key.
        if (isStarted())
            setStatus(connecting);
        queue(dvrSonyCommands::bitrate(value), "bitrate");
    } else if (is(key, "framerate")) {
        if (isStarted())
            setStatus(connecting);
        queue(dvrSonyCommands::frameRate(value), "framerate");
    } else if (is(key, "m4resolution")) {
        // The stream thread took the resolution at start, so a change restarts the whole capture.
        if (isStarted())
            start();
    } else {
        for (const char* picture : pictureKeys)
            if (is(key, picture))
                queue(dvrSonyCommands::pictureControl(picture, value), picture);
    }
}

bool dvrCamera_sonyIP::refuse(const dvrCommand& command, const char* reason) {
    logWarning("[DOME CONTROL] Camera %s: dome command \"%s\" refused: %s.\n", getName().c_str(),
               dvrText::singleLine(dvrText::cut(command.argument(1), 31)).c_str(), reason);
    return false;
}

bool dvrCamera_sonyIP::domeCommand(const dvrCommand& command) {
    const std::string& sub = command.argument(1);
    auto number = [&](std::size_t index) { return dvrDomeCommand::decimal(command.argument(index)); };
    // These are accepted, and nothing is sent.
    if (is(sub, "text") || is(sub, "menu") || is(sub, "onoff"))
        return true;
    std::string request;
    if (is(sub, "abspos")) {
        auto x = number(2), y = number(3);
        if (!x || !y)
            return refuse(command, "two whole numbers expected");
        request = dvrSonyCommands::absolutePosition(*x, *y);
    } else if (is(sub, "absrect")) {
        auto x = number(2), y = number(3), w = number(4), h = number(5);
        if (!x || !y || !w || !h)
            return refuse(command, "four whole numbers expected");
        // The area is measured against the configured picture: m4resolution 640 gives 640 x 480.
        int width = std::clamp(getSettings()->getInt("m4resolution"), 16, maximumSide);
        request = dvrSonyCommands::areaZoom(*x, *y, *w, *h, width, width * 3 / 4);
    } else if (is(sub, "ptz")) {
        auto x = number(2), y = number(3), z = number(4);
        if (!x || !y || !z)
            return refuse(command, "three whole numbers expected");
        request = dvrSonyCommands::ptz(*x, *y, *z);
    } else if (is(sub, "preset")) {
        auto preset = number(3);
        // Both the number and the store or goto word are checked before any request is built.
        if (!preset || *preset < 0 || *preset > dvrSonyCommands::highestPreset)
            return refuse(command, "presets are 0-15");
        if (is(command.argument(2), "store"))
            request = dvrSonyCommands::presetStore(*preset);
        else if (is(command.argument(2), "goto"))
            request = dvrSonyCommands::presetGoto(*preset);
        else
            return refuse(command, "\"store\" or \"goto\" expected");
    } else if (is(sub, "focus")) {
        auto direction = number(2);
        if (!direction)
            return refuse(command, "a whole number expected");
        request = dvrSonyCommands::focus(*direction);
    } else {
        std::string words;
        for (int index = 1; index < command.argumentCount(); ++index)
            words += (index > 1 ? " " : "") + command.argument(static_cast<std::size_t>(index));
        // Unknown subcommands are logged with up to 200 characters of the whole line and return
        // false without a warning.
        logVerbose("[DOME CONTROL] Unhandled dome command `%s'.",
                   dvrText::singleLine(dvrText::cut(words, 200)).c_str());
        return false;
    }
    // Checked after parsing, so a malformed command is refused for its form even when the camera
    // is stopped.
    if (!isStarted())
        return refuse(command, "the camera is not started");
    queue(request);
    return true;
}
