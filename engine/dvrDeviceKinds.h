#pragma once

class dvrBoardContainer;
class dvrCameraContainer;
class dvrStatusPublication;

// The board and camera kinds this build offers, by type word and camera type.
class dvrDeviceKinds {
public:
    // The snapshot server answers its status pages from the publication.
    static void registerAll(dvrBoardContainer& boards, dvrCameraContainer& cameras,
                            const dvrStatusPublication& status);
};
