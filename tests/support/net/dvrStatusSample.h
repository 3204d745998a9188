/*
 * Builds one fixed dvrRecorderStatus for the status writers' tests, one camera per given name,
 * with values set so that each field can be told apart in the output.
 */
#pragma once

#include <string>
#include <vector>

#include "net/status/dvrRecorderStatus.h"

// A recorder's status with one camera per name (camera 2 in access group 1), two boards and a
// store of two drives, for the writers' tests.
inline dvrRecorderStatus sampleStatus(const std::vector<std::string>& names) {
    dvrRecorderStatus status;
    // The quotes here and the backslash in a board name give the writers characters that quoted
    // text formats must escape.
    status.recorderName = "Site \"A\"";
    status.time = 1700000000;
    status.uptimeSeconds = 75.25;
    status.capturing = true;
    status.boards = {{"Card", "xecap", true}, {"Web \\ server", "httpserver", false}};
    int number = 0;
    for (const std::string& name : names) {
        dvrRecorderStatus::Camera camera;
        // Cameras are numbered from 1 and take board inputs from 0, so the third name becomes
        // camera 3 on input 2.
        camera.number = ++number;
        camera.name = name;
        camera.board = "Card";
        camera.input = number - 1;
        camera.group = number == 2 ? 1 : 0;
        camera.running = true;
        camera.framerate = 10;
        camera.measuredFramerate = 9.75f;
        camera.recording = "motion";
        // Adding the camera number makes each camera's count different.
        camera.framesGrabbed = 1000 + number;
        camera.framesRecorded = 500;
        camera.framesDropped = 2;
        camera.failedGrabs = 3;
        // Only camera 3 has no signal, and only when at least three names are given.
        camera.signal = number != 3;
        camera.pictures = true;
        camera.state = "";
        status.cameras.push_back(camera);
    }
    status.storage.present = true;
    status.storage.drives = {{'D', "/srv/secret/d", 4, true, 123456789}, {'E', "/srv/e", 2, false, 0}};
    status.storage.pageFile = "/srv/secret/d/capture/mrd0003.tt";
    status.storage.queuedFrames = 5;
    status.storage.queueCapacity = 99;
    status.storage.indexRows = 4242;
    status.storage.oldestRecording = 1699990000;
    // A newest time of -1 sets this field apart from the real oldest time.
    status.storage.newestRecording = -1;
    status.storage.framesStored = 4300;
    status.storage.framesLost = 1;
    return status;
}
