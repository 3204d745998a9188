#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playback/dvrCameraPair.h"
#include "playback/dvrPlaybackStore.h"
#include "tests/support/cameras/dvrTestH264Stream.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

class dvrCodec;
class dvrFileSystem;
class dvrImage;

// A recording store in a temporary settings directory, filled by the real storage (page files and
// index) with pictures of the simulated capture card, compressed by the real codecs. Times are
// chosen by the test; the store's clock too.
class dvrRecordedStore {
public:
    struct Options {
        std::string drives = "D\n4\n";
        // Tests that need page changes use small page files.
        std::uint64_t pageSize = 533725184;
        // What the store's deleter takes as now.
        std::int64_t now = 1700000000;
        // Rows commit in batches this far apart while the store is open (all at close).
        int batchMilliseconds = 3600000;
    };
    struct Camera {
        dvrCameraPair pair;
        std::string codec = "MPG4";
        int width = 352;
        int height = 288;
        int keyInterval = 10; // a key frame every this many frames
    };
    // One recorded frame as the test made it.
    struct Frame {
        std::int64_t time = 0;
        int milliseconds = 0;
        bool keyFrame = false;
        std::uint64_t picture = 0; // the card's picture number
    };

    dvrRecordedStore();
    explicit dvrRecordedStore(Options options);
    ~dvrRecordedStore();

    // Records `seconds` seconds from `firstSecond` at `framesPerSecond` for every camera, the
    // cameras' frames interleaved in time order as capture threads would hand them over.
    void record(const std::vector<Camera>& cameras, std::int64_t firstSecond, int seconds, int framesPerSecond);
    // One frame of a camera; the encoder of the camera's codec and size goes on from its last
    // frame (a new size or codec starts a new encoder, whose first frame is a key frame). With
    // store false the frame is compressed but never stored (a lost frame).
    Frame recordFrame(const Camera& camera, std::int64_t time, int milliseconds, bool store = true);

    // A frame the test compressed itself (a camera's stream) under the camera's codec and size.
    void recordData(const Camera& camera, std::int64_t time, int milliseconds, bool keyFrame,
                    const std::vector<std::uint8_t>& data);
    // An H.264 stream's frames from firstSecond on, framesPerSecond of them a second.
    void recordStream(const Camera& camera, std::int64_t firstSecond, int framesPerSecond,
                      const std::vector<dvrTestH264Frame>& frames);

    // Stores every queued frame and commits every row; the store stays readable.
    void close();

    const std::string& settingsDirectory() const { return directory_.path(); }
    std::string indexPath() const;
    dvrPlaybackStore store() const;
    dvrFileSystem* fileSystem() const { return fileSystem_.get(); }
    const std::vector<Frame>& framesOf(dvrCameraPair camera) const;

    // The UYVY picture the card shows for a camera's picture number.
    static std::vector<std::uint8_t> picture(const Camera& camera, std::uint64_t number);

private:
    struct Encoder;

    void store(const Camera& camera, const Frame& frame, const std::uint8_t* data, std::size_t size);

    dvrTemporaryDirectory directory_;
    Options options_;
    std::unique_ptr<dvrFileSystem> fileSystem_;
    std::map<dvrCameraPair, std::unique_ptr<Encoder>> encoders_;
    std::map<dvrCameraPair, std::vector<Frame>> frames_;
};
