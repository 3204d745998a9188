#pragma once

class dvrBoardContainer;
class dvrCameraContainer;
class dvrStatusPublication;
class dvrUserList;

// The board and camera kinds this build offers, by type word and camera type.
class dvrDeviceKinds {
public:
    // The snapshot server answers its status pages from the publication; the remote-access server
    // logs connections in with the users.
    static void registerAll(dvrBoardContainer& boards, dvrCameraContainer& cameras,
                            const dvrStatusPublication& status, dvrUserList& users);
};
