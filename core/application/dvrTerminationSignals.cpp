/*
 * Installs SIGINT and SIGTERM handlers that only write a byte into a non-blocking, close-on-exec
 * self-pipe. The main loop waits on descriptor() and drains the pipe with take(); install must run
 * before either gives a result.
 */
#include "core/application/dvrTerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "core/log/dvrLog.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // errno is saved and restored because the handler can interrupt code that is about to read it.
    int saved = errno;
    if (signalPipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

void dvrTerminationSignals::install() {
    // The pipe is made only once, so a second install just sets the handlers again.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        logError("[CORE] Cannot create the signal pipe; signals end the program at once.\n");
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

int dvrTerminationSignals::descriptor() { return signalPipe[0]; }

bool dvrTerminationSignals::take() {
    if (signalPipe[0] < 0)
        return false;
    bool arrived = false;
    char bytes[16];
    // The read end is non-blocking, so the loop ends when the pipe is empty instead of waiting.
    while (read(signalPipe[0], bytes, sizeof bytes) > 0)
        arrived = true;
    return arrived;
}
