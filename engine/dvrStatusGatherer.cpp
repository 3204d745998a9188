#include "engine/dvrStatusGatherer.h"

#include <chrono>
#include <sys/statvfs.h>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"

namespace {

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* stateWord(int status) {
    switch (status) {
    case dvrCamera::imagesArriving:
        return "images arriving";
    case dvrCamera::waitingForImage:
        return "waiting for images";
    case dvrCamera::connecting:
        return "connecting";
    case dvrCamera::noConnection:
        return "no connection";
    default:
        return "";
    }
}

const char* recordingMode(const dvrCamera& camera, bool running) {
    if (!running)
        return "off";
    if (camera.isContinuousRecording())
        return "continuous";
    if (camera.isMotionRecording())
        return "motion";
    return "idle";
}

dvrRecorderStatus::Camera cameraStatus(dvrCamera& camera, int number, std::int64_t now) {
    dvrRecorderStatus::Camera c;
    dvrSettingSet* settings = camera.getSettings();
    const dvrCameraStatistics& statistics = camera.statistics();
    c.number = number;
    c.name = camera.getName();
    dvrBoard* board = camera.getBoard();
    c.board = board ? board->getName() : std::string();
    c.input = camera.getInput();
    c.group = settings->getInt("group");
    c.running = camera.isCapturing();
    c.framerate = settings->getInt("framerate");
    c.measuredFramerate = c.running ? statistics.measuredFramerate() : 0.0f;
    c.recording = recordingMode(camera, c.running);
    c.framesGrabbed = statistics.framesGrabbed();
    c.framesRecorded = statistics.framesRecorded();
    c.framesDropped = statistics.framesDropped();
    c.failedGrabs = statistics.failedGrabs();
    // The board's own word for analog inputs; a network camera that cannot be reached has none.
    c.signal = board && board->hasSignal(c.input) && camera.getStatus() != dvrCamera::noConnection;
    std::int64_t last = statistics.lastPictureMilliseconds();
    c.pictures = c.running && last > 0 && now - last <= dvrStatusGatherer::pictureAgeMilliseconds;
    c.state = stateWord(camera.getStatus());
    return c;
}

dvrRecorderStatus::Storage storageStatus() {
    dvrRecorderStatus::Storage s;
    dvrFileSystem* fileSystem = dvrFileSystem::instance();
    if (!fileSystem)
        return s;
    s.present = true;
    for (const dvrDrive& drive : fileSystem->drives()) {
        dvrRecorderStatus::Drive d;
        d.letter = drive.letter;
        d.root = drive.root;
        d.pageFiles = drive.pageFileCount;
        struct statvfs space {};
        if (::statvfs(dvrDriveTable::recordingDirectory(drive).c_str(), &space) == 0) {
            d.freeKnown = true;
            d.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
        }
        s.drives.push_back(std::move(d));
    }
    s.pageFile = fileSystem->currentPageFile();
    s.queuedFrames = fileSystem->queuedFrames();
    s.queueCapacity = fileSystem->queueCapacity();
    s.indexRows = fileSystem->indexRows();
    if (!fileSystem->oldestRecording(s.oldestRecording))
        s.oldestRecording = -1;
    if (!fileSystem->newestRecording(s.newestRecording))
        s.newestRecording = -1;
    s.framesStored = fileSystem->storedFrames();
    s.framesLost = fileSystem->lostFrames();
    return s;
}

} // namespace

dvrRecorderStatus dvrStatusGatherer::gather(dvrCore& core) {
    dvrRecorderStatus status;
    if (dvrSettingSet* global = dvrGlobalSettings::instance())
        status.recorderName = global->getText("customer");
    status.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    status.uptimeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - core.startedAt()).count();
    status.capturing = core.isCapturing();
    for (dvrBoard* board : core.boards().boards())
        status.boards.push_back({board->getName(), board->getTypeName(), board->isStarted()});
    const std::int64_t now = steadyMilliseconds();
    int number = 0;
    // Numbered as the snapshot server numbers them: in the order of the core's list, from 1.
    for (dvrCamera* camera : core.cameras().cameras())
        status.cameras.push_back(cameraStatus(*camera, ++number, now));
    status.storage = storageStatus();
    return status;
}
