#pragma once

#include "playback/dvrCamera_viewer.h"

class dvrBoard_client;

// The playback camera a camera window of the remote viewer is opened on: it names a camera of
// another recorder by its client board and remote index, and carries the proxy camera's names. The
// remote view gives the camera that shows its recordings (cameraFor with camera()).
class dvrCamera_remoteviewer : public dvrCamera_viewer {
public:
    dvrCamera_remoteviewer(dvrBoard_client& board, const dvrCamera& proxy);
};
