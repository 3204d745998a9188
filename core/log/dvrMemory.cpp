/*
 * Allocates with retries: mustAlloc tries malloc up to a configured number of times, pausing
 * between tries. It logs a catalogue message when it gives up or is asked for zero bytes,
 * returning null in both cases. The retry policy is kept in atomics, so setRetryPolicy may change
 * it from any thread.
 */
#include "core/log/dvrMemory.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "core/language/dvrCatalogueFormat.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {
std::atomic<int> attemptCount{dvrMemory::defaultAttempts};
std::atomic<long long> pauseMilliseconds{dvrMemory::defaultPause.count()};

std::string tagText(const char* tag) {
    // A null tag becomes empty before dvrText::singleLine.
    return dvrText::singleLine(tag ? tag : "");
}
} // namespace

void dvrMemory::setRetryPolicy(int attempts, std::chrono::milliseconds pause) {
    // Enforces at least one attempt, and turns a negative pause into zero.
    attemptCount = attempts < 1 ? 1 : attempts;
    pauseMilliseconds = pause.count() < 0 ? 0 : pause.count();
}

int dvrMemory::attempts() {
    return attemptCount;
}

std::chrono::milliseconds dvrMemory::pause() {
    return std::chrono::milliseconds(pauseMilliseconds.load());
}

void* mustAlloc(const char* tag, std::size_t size) {
    if (size == 0) {
        logError(dvrCatalogueFormat::lookUp("[MUSTMALLOC] Trying to allocate 0 bytes! No way! [%s]"),
                 tagText(tag).c_str());
        return nullptr;
    }
    // The policy is read once per call, so a change during the retries does not alter this loop.
    int attempts = dvrMemory::attempts();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (void* memory = std::malloc(size))
            return memory;
        // No pause after the last failure. For example, 3 attempts wait at most 2 pauses.
        if (attempt < attempts)
            std::this_thread::sleep_for(dvrMemory::pause());
    }
    logError(dvrCatalogueFormat::lookUp("[MUSTMALLOC] Cannot allocate %zu bytes, giving up! [%s]"), size,
             tagText(tag).c_str());
    return nullptr;
}

void release(const char*, void* memory) {
    std::free(memory);
}
