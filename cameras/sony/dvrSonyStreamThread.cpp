/*
 * Runs a worker thread that reads the camera's MPEG-4 over HTTP, cuts the bytes into frames with
 * the splitter and passes each frame to the camera object. It opens the stream only once the
 * shared command queue is empty or commandWait has passed. Status changes reach the camera from
 * the data and idle callbacks of the HTTP read, and after each failed attempt.
 */
#include "cameras/sony/dvrSonyStreamThread.h"

#include "cameras/sony/dvrSonyCommandQueue.h"
#include "cameras/stream/dvrCamera_mpeg4.h"
#include "core/log/dvrLog.h"

dvrSonyStreamThread::dvrSonyStreamThread(dvrCamera_mpeg4& camera, const dvrSonyCommandQueue& commands,
                                         Settings settings)
    : camera_(camera), commands_(commands), settings_(std::move(settings)),
      splitter_(dvrCamera_mpeg4::maximumStoredSize) {}

dvrSonyStreamThread::~dvrSonyStreamThread() {
    stop();
}

void dvrSonyStreamThread::start() {
    worker_.start([this](std::stop_token stop) { run(stop); });
}

void dvrSonyStreamThread::stop() {
    worker_.stop([this] { http_.abort(); });
    http_.resume();
}

void dvrSonyStreamThread::pass(const dvrMpeg4Splitter::Frame& frame) {
    dvrCamera_mpeg4::StreamFrame stream;
    stream.width = settings_.width;
    // The height is three quarters of the configured width: 640 gives 480.
    stream.height = settings_.width * 3 / 4;
    stream.keyFrame = frame.keyFrame;
    stream.codecType = 0;
    stream.data = frame.data;
    stream.size = frame.size;
    // The frame time and status change only for frames the camera accepts.
    if (camera_.receiveStreamFrame(stream)) {
        lastFrame_ = std::chrono::steady_clock::now();
        camera_.setStatus(dvrCamera::imagesArriving);
    }
}

void dvrSonyStreamThread::run(std::stop_token stop) {
    // The set-up commands go first: the stream then comes in the size and rate they ask for.
    auto deadline = std::chrono::steady_clock::now() + commandWait;
    // Polled every 100 ms. A false pause means a stop was requested.
    while (!commands_.empty() && std::chrono::steady_clock::now() < deadline)
        if (!worker_.pause(stop, std::chrono::milliseconds(100)))
            return;
    logMessage("[CAMERA] Starting capture thread for Sony SNC\n");
    std::string url = settings_.connection.baseUrl + "/mpeg4";
    if (url.size() <= 8)
        return;
    logMessage("[CAMERA] URL: %s\n", url.c_str());

    dvrHttpStream::Request request;
    request.url = url;
    request.username = settings_.connection.username;
    request.password = settings_.connection.password;
    request.connectTimeout = connectTimeout;
    request.stallTimeout = stallTimeout;
    bool outage = false;
    while (!stop.stop_requested()) {
        logMessage("[CAMERA] Trying to open stream...\n");
        // Each attempt starts with an empty splitter and a reset stream, so bytes from a broken
        // connection are not joined to the new one.
        splitter_.reset();
        camera_.resetStream();
        bool opened = false;
        std::int64_t episodes = splitter_.oversizeEpisodes();
        auto onData = [&](const std::uint8_t* data, std::size_t size) {
            if (!opened) {
                opened = true;
                lastFrame_ = std::chrono::steady_clock::now();
                logMessage("[CAMERA] Stream opened.\n");
            }
            splitter_.feed(data, size, [this](const dvrMpeg4Splitter::Frame& frame) { pass(frame); });
            // The warning is logged once per oversize episode, not once per chunk.
            if (splitter_.oversizeEpisodes() != episodes) {
                episodes = splitter_.oversizeEpisodes();
                logWarning("[CAMERA] The stream of %s holds a frame above %zu bytes; frames are skipped "
                           "until the next "
                           "key frame.\n",
                           camera_.getName().c_str(), splitter_.maximumFrameSize());
            }
            // Returning false ends the read when a stop is requested mid-stream.
            return !stop.stop_requested();
        };
        auto idle = [&] {
            // Applies only after the stream has opened, so a connection in progress is not
            // reported as waiting.
            if (opened && std::chrono::steady_clock::now() - lastFrame_ > quietTime)
                camera_.setStatus(dvrCamera::waitingForImage);
        };
        dvrHttpStream::Result result = http_.get(request, onData, idle);
        if (stop.stop_requested())
            break;
        camera_.setStatus(dvrCamera::waitingForImage);
        // One message when the stream goes, not one per attempt.
        if (opened)
            outage = false;
        // outage stays true across failed connects, so they log only once. A stream that opened
        // and then ended clears it, and the next loss logs again.
        if (!outage)
            logWarning("[CAMERA] The stream of %s is lost (%s, HTTP %ld); it is tried again every second.\n",
                       camera_.getName().c_str(), dvrHttpStream::describe(result), http_.lastStatus());
        outage = true;
        if (!worker_.pause(stop, retryPause))
            break;
    }
}
