#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "cameras/rtsp/dvrCodedSize.h"
#include "cameras/rtsp/dvrParameterSets.h"
#include "cameras/rtsp/dvrReconnectBackoff.h"
#include "cameras/rtsp/dvrRtspReader.h"
#include "cameras/rtsp/dvrStreamClock.h"
#include "cameras/stream/dvrStreamWorker.h"

class dvrCamera_rtsp;

// Reads one RTSP camera: connects, hands every video packet to the camera as an Annex B access
// unit (parameter sets in front of key frames) with its capture time, and connects again after
// an end of stream, an error or waitLimit without a packet, with dvrReconnectBackoff's pauses.
// A packet above maxFrameSize is not handed on, nor those up to the next key frame; a key frame of
// another picture size is handed on after the camera was told the new size. Failures are
// logged once per outage, without credentials. stop() ends a wait at once.
class dvrRtspStreamThread {
public:
    static constexpr std::size_t maximumFrameSize = dvrRtspReader::maximumPacketSize;

    struct Settings {
        dvrRtspReader::Source source;
        std::string shownUrl; // without credentials
        std::chrono::milliseconds waitLimit = dvrRtspReader::waitLimit;
    };

    dvrRtspStreamThread(dvrCamera_rtsp& camera, Settings settings);
    ~dvrRtspStreamThread();
    dvrRtspStreamThread(const dvrRtspStreamThread&) = delete;
    dvrRtspStreamThread& operator=(const dvrRtspStreamThread&) = delete;

    void start();
    void stop();

private:
    void run(std::stop_token stop);
    // Reads one connection until it ends; the reader's last result.
    dvrRtspReader::Result readPackets(std::stop_token& stop, dvrParameterSets& sets, dvrCodedSize& sizes);
    void skipOversize(std::size_t size);
    // Tells the camera when the key frame in frame_ has another size than the stream so far;
    // false when the size is refused (the frames up to a key frame of a usable size are skipped).
    bool followSize(dvrCodedSize& sizes);

    dvrCamera_rtsp& camera_;
    const Settings settings_;
    dvrRtspReader reader_;
    dvrStreamClock clock_;
    dvrReconnectBackoff backoff_;
    std::vector<std::uint8_t> frame_;
    bool skippingToKey_ = false;
    // The stream's picture size, from the connection and then its key frames.
    int width_ = 0;
    int height_ = 0;
    dvrStreamWorker worker_;
};
