#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the running recorder is doing, as one copy of plain values: gathered on the main thread
// from figures the capture, storage and server threads keep as they go, and shown by the
// console's "status", the snapshot server's /status.json and its /metrics.
struct dvrRecorderStatus {
    struct Board {
        std::string name;
        std::string kind;
        bool started = false;
    };
    struct Camera {
        int number = 0; // the snapshot server's camera number, from 1
        std::string name;
        std::string board; // empty without a board
        int input = -1;
        int group = 0; // not 0: left out of answers to anonymous clients
        bool running = false;
        int framerate = 0; // the setting
        float measuredFramerate = 0;
        std::string recording; // "continuous", "motion", "idle" or "off"
        std::int64_t framesGrabbed = 0;
        std::int64_t framesRecorded = 0;
        std::int64_t framesDropped = 0;
        std::int64_t failedGrabs = 0;
        bool signal = false;
        bool pictures = false; // a picture arrived a moment ago
        std::string state;     // the camera's own status word; empty when it has none
    };
    struct Drive {
        char letter = 0;
        std::string root;
        std::uint32_t pageFiles = 0;
        bool freeKnown = false;
        std::uint64_t freeBytes = 0;
    };
    struct Storage {
        bool present = false; // false without recording drives (passive mode)
        std::vector<Drive> drives;
        std::string pageFile; // where frames go now
        std::uint64_t queuedFrames = 0;
        std::uint64_t queueCapacity = 0;
        std::uint64_t indexRows = 0;
        std::int64_t oldestRecording = -1; // seconds since 1970 UTC; -1 without recordings
        std::int64_t newestRecording = -1;
        std::uint64_t framesStored = 0;
        std::uint64_t framesLost = 0;
    };

    std::string recorderName;
    std::int64_t time = 0; // when gathered, seconds since 1970 UTC
    double uptimeSeconds = 0;
    bool capturing = false;
    std::vector<Board> boards;
    std::vector<Camera> cameras;
    Storage storage;
};
