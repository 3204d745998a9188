#pragma once

// SIGINT and SIGTERM only write a byte into a pipe (no work inside the handler); the main loop
// waits on descriptor() and, when take() says a signal came, runs "quit". Also makes SIGPIPE and
// SIGXFSZ harmless: a closed peer or a file size limit fails a write instead of killing the
// recorder.
class dvrTerminationSignals {
public:
    static void install();
    // The pipe's read end; -1 before install() or when the pipe could not be made.
    static int descriptor();
    // Empties the pipe; true when a signal had arrived.
    static bool take();
};
