/*
 * Reads a descriptor in chunks and builds newline-ended lines in pending_, passing each finished
 * line to a sink. A line that reaches maximumLineLength is logged once, dropped, and skipped up to
 * its newline. End of input or a read error closes the input after any unfinished line has been
 * handed on.
 */
#include "core/console/dvrInputLines.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "core/log/dvrLog.h"

bool dvrInputLines::hasInput() const {
    if (!open_)
        return false;
    pollfd descriptor{descriptor_, POLLIN, 0};
    // Hangup and error count as input, so the caller reads and then sees the end.
    return poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLIN | POLLHUP | POLLERR));
}

void dvrInputLines::finishLine(const LineSink& sink) {
    std::string line = std::move(pending_);
    // The moved-from string is cleared because its state after a move is unspecified.
    pending_.clear();
    bool discarded = discardingLongLine_;
    discardingLongLine_ = false;
    if (discarded)
        return;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!line.empty())
        sink(std::move(line));
}

void dvrInputLines::readAvailable(const LineSink& sink, const std::function<bool()>& stopAfterLine) {
    if (!open_)
        return;
    char buffer[4096];
    ssize_t count = read(descriptor_, buffer, sizeof buffer);
    // An interrupted read, or one that finds nothing yet, leaves the input open for the next try.
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // End of input does not stop the recorder; it goes on until told to quit.
        open_ = false;
        finishLine(sink);
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        char c = buffer[i];
        if (c == '\n') {
            finishLine(sink);
            if (stopAfterLine && stopAfterLine())
                return;
        } else if (!discardingLongLine_) {
            if (pending_.size() >= maximumLineLength) {
                logError("[CORE] Command line longer than %zu characters, ignored.\n", maximumLineLength);
                pending_.clear();
                discardingLongLine_ = true;
            } else {
                pending_.push_back(c);
            }
        }
    }
}
