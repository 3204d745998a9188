/*
 * Holds the one process-wide frame sink as an atomic pointer. remove clears it only if the given
 * sink is still the installed one, so removing an old sink cannot unset a newer one.
 */
#include "cameras/capture/dvrFrameSink.h"

#include <atomic>

namespace {
std::atomic<dvrFrameSink*> installedSink{nullptr};
}

dvrFrameSink* dvrFrameSink::current() { return installedSink.load(); }

void dvrFrameSink::install(dvrFrameSink* sink) { installedSink.store(sink); }

void dvrFrameSink::remove(dvrFrameSink* sink) {
    dvrFrameSink* expected = sink;
    installedSink.compare_exchange_strong(expected, nullptr);
}
