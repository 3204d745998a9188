/*
 * Runs one worker thread that takes commands from the shared queue and sends each one as an
 * authenticated GET to the camera's base URL, discarding the body. The queue reference must
 * outlive this object. stop() hands the worker an abort for the request in flight.
 */
#include "cameras/sony/dvrSonyControlThread.h"

#include "core/log/dvrLog.h"

dvrSonyControlThread::dvrSonyControlThread(dvrSonyCommandQueue& queue, dvrSonyConnection connection)
    : queue_(queue), connection_(std::move(connection)) {}

dvrSonyControlThread::~dvrSonyControlThread() {
    stop();
}

void dvrSonyControlThread::start() {
    worker_.start([this](std::stop_token stop) { run(stop); });
}

void dvrSonyControlThread::stop() {
    worker_.stop([this] { http_.abort(); });
    http_.resume();
}

void dvrSonyControlThread::run(std::stop_token stop) {
    worker_.pause(stop, startDelay);
    while (!stop.stop_requested()) {
        // The 200 ms wait bounds how long the loop can go without seeing a stop request.
        std::optional<dvrSonyCommandQueue::Entry> entry = queue_.take(idleWait);
        if (!entry)
            continue;
        dvrHttpStream::Request request;
        request.url = connection_.baseUrl + "/" + entry->command;
        request.username = connection_.username;
        request.password = connection_.password;
        request.connectTimeout = answerTime;
        request.totalTimeout = answerTime;
        request.stallTimeout = answerTime;
        request.maximumBytes = answerBytes;
        dvrHttpStream::Result result =
            http_.get(request, [](const std::uint8_t*, std::size_t) { return true; });
        // Failures are only logged. The entry has already been taken from the queue and is not put
        // back.
        if (result != dvrHttpStream::Result::completed && result != dvrHttpStream::Result::ended &&
            result != dvrHttpStream::Result::aborted)
            logVerbose("[CAMERA] Sony camera command %s: %s (HTTP %ld)", entry->command.c_str(),
                       dvrHttpStream::describe(result), http_.lastStatus());
    }
}
