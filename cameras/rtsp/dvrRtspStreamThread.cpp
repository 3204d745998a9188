/*
 * Runs the connect, read and reconnect loop of one RTSP camera on a worker thread. run() opens the
 * reader and, for each connection, sets up fresh parameter-set and coded-size helpers and restarts
 * the clock. It then lets readPackets() pass frames to the camera until the connection ends,
 * closes the reader and pauses for the backoff's interval. readPackets(), skipOversize() and
 * followSize() share skippingToKey_, which once set drops every frame until a key frame passes all
 * checks.
 */
#include "cameras/rtsp/dvrRtspStreamThread.h"

#include "cameras/rtsp/dvrCamera_rtsp.h"
#include "core/log/dvrLog.h"

namespace {

// Wall time in milliseconds since 1970, which the stream clock uses as its fallback and anchor.
std::int64_t wallMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

dvrRtspStreamThread::dvrRtspStreamThread(dvrCamera_rtsp& camera, Settings settings)
    : camera_(camera), settings_(std::move(settings)) {
    reader_.setWaitLimit(settings_.waitLimit);
}

dvrRtspStreamThread::~dvrRtspStreamThread() {
    stop();
}

void dvrRtspStreamThread::start() {
    worker_.start([this](std::stop_token stop) { run(stop); });
}

void dvrRtspStreamThread::stop() {
    // Interrupting the reader ends a blocking connect or read at once; resume() afterwards lets a
    // later start() use the reader again.
    worker_.stop([this] { reader_.interrupt(); });
    reader_.resume();
}

void dvrRtspStreamThread::run(std::stop_token stop) {
    const std::string name = camera_.getName();
    bool outage = false;
    bool everConnected = false;
    while (!stop.stop_requested()) {
        // The first attempt shows connecting; once any connection has succeeded, a lost stream
        // shows waiting for an image instead.
        camera_.setStatus(everConnected ? dvrCamera::waitingForImage : dvrCamera::connecting);
        dvrRtspReader::Result result = reader_.open(settings_.source);
        // The token is checked as well, since a stop may arrive while open() returns some other
        // result.
        if (result == dvrRtspReader::Result::stopped || stop.stop_requested())
            break;
        if (result == dvrRtspReader::Result::opened) {
            const dvrRtspReader::Stream& stream = reader_.stream();
            logMessage("[CAMERA] Camera %s: %s sends %.*s, %d x %d.\n", name.c_str(), settings_.shownUrl.c_str(),
                       static_cast<int>(stream.codec->code.size()), stream.codec->code.data(), stream.width,
                       stream.height);
            everConnected = true;
            // A connection that opens ends the outage, so the next loss is logged again.
            outage = false;
            camera_.streamOpened(stream);
            // Set up fresh for each connection from the new stream's extradata and codec.
            dvrParameterSets sets(stream.codec->family);
            sets.restart(stream.extradata.data(), stream.extradata.size());
            dvrCodedSize sizes(stream.codec->codecId);
            width_ = stream.width;
            height_ = stream.height;
            clock_.restart();
            skippingToKey_ = false;
            auto since = std::chrono::steady_clock::now();
            result = readPackets(stop, sets, sizes);
            // backoff_ is told how long this connection streamed before it picks the next pause.
            backoff_.streamed(std::chrono::steady_clock::now() - since);
            if (result == dvrRtspReader::Result::stopped || stop.stop_requested())
                break;
            camera_.setStatus(dvrCamera::waitingForImage);
        }
        std::chrono::seconds pause = backoff_.next();
        // One message when the stream goes or a connection fails, not one per attempt.
        if (!outage)
            logWarning("[CAMERA] Camera %s: no stream from %s (%s); trying again, first in %lld s.\n", name.c_str(),
                       settings_.shownUrl.c_str(), reader_.failure().c_str(),
                       static_cast<long long>(pause.count()));
        outage = true;
        // Closed before the pause so that no connection is held while waiting; a false result from
        // pause() ends the thread.
        reader_.close();
        if (!worker_.pause(stop, pause))
            break;
    }
    reader_.close();
}

void dvrRtspStreamThread::skipOversize(std::size_t size) {
    // Warned only at the start of a skip episode, while every oversize frame is counted.
    if (!skippingToKey_)
        logWarning("[CAMERA] Camera %s: a frame of %zu bytes is larger than %zu bytes; it is not recorded, nor the "
                   "frames up to the next key frame.\n",
                   camera_.getName().c_str(), size, maximumFrameSize);
    skippingToKey_ = true;
    camera_.countLargeFrame();
}

bool dvrRtspStreamThread::followSize(dvrCodedSize& sizes) {
    int width = 0, height = 0;
    // A frame whose size cannot be read, or that matches width_ x height_, changes nothing.
    if (!sizes.read(frame_.data(), frame_.size(), width, height) || (width == width_ && height == height_))
        return true;
    const std::string name = camera_.getName();
    if (width > dvrRtspReader::maximumSide || height > dvrRtspReader::maximumSide) {
        if (!skippingToKey_)
            logWarning("[CAMERA] Camera %s: the stream changes to %d x %d, above %d a side; it is not recorded until "
                       "a key frame of a smaller size.\n",
                       name.c_str(), width, height, dvrRtspReader::maximumSide);
        skippingToKey_ = true;
        return false;
    }
    // For example, when 1920 x 1080 changes to 3840 x 2160, the change is logged, stored and told
    // to the camera before this key frame is handed on.
    logMessage("[CAMERA] Camera %s: the stream changes from %d x %d to %d x %d.\n", name.c_str(), width_, height_, width,
               height);
    width_ = width;
    height_ = height;
    camera_.streamResized(width, height);
    return true;
}

dvrRtspReader::Result dvrRtspStreamThread::readPackets(std::stop_token& stop, dvrParameterSets& sets,
                                                       dvrCodedSize& sizes) {
    dvrRtspReader::Packet packet;
    while (!stop.stop_requested()) {
        dvrRtspReader::Result result = reader_.read(packet);
        if (result != dvrRtspReader::Result::packet)
            return result;
        // Oversize packets carry no data, so they are skipped before any parameter sets are added.
        if (!packet.data) {
            skipOversize(packet.size);
            continue;
        }
        if (skippingToKey_ && !packet.keyFrame)
            continue;
        sets.frame(packet.data, packet.size, packet.keyFrame, frame_);
        // Checked after frame(), because the parameter sets put in front of a key frame add bytes.
        if (frame_.size() > maximumFrameSize) {
            skipOversize(frame_.size());
            continue;
        }
        // Only a key frame may bring parameter sets of another size.
        if (packet.keyFrame && !followSize(sizes))
            continue;
        // Only a frame that passes every check ends a skip episode.
        skippingToKey_ = false;
        std::int64_t taken = clock_.timeOf(packet.milliseconds, wallMilliseconds());
        camera_.receiveFrame(frame_.data(), frame_.size(), packet.keyFrame, taken);
    }
    return dvrRtspReader::Result::stopped;
}
