/*
 * Formats printf-style messages and hands them to one active log target, which is standard error
 * unless setTarget installs another. Formatting happens outside any lock, in a per-thread buffer,
 * and is cut to maximumMessageLength without splitting a UTF-8 character. Only the hand-off to the
 * target is serialised by targetLock. Verbose messages are dropped before formatting unless
 * verbose mode is on.
 */
#include "core/log/dvrLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

class dvrStandardErrorTarget : public dvrLogTarget {
public:
    void write(dvrLogSeverity severity, const std::string& text) override {
        // Only error and warning get a prefix; message and verbose lines print bare. The flush
        // that follows puts each line out at once.
        const char* word = severity == dvrLogSeverity::error     ? "Error: "
                           : severity == dvrLogSeverity::warning ? "Warning: "
                                                                 : "";
        std::fprintf(stderr, "%s%s\n", word, text.c_str());
        std::fflush(stderr);
    }
};

std::mutex targetLock;
dvrStandardErrorTarget standardErrorTarget;
// Never null: setTarget substitutes the standard-error target for a null pointer.
dvrLogTarget* activeTarget = &standardErrorTarget;
std::atomic<bool> verboseOn{false};

// Length of text[0, length) without a UTF-8 sequence that the cut left incomplete.
std::size_t completeCharacters(const char* text, std::size_t length) {
    // Steps back over continuation bytes (10xxxxxx) to the lead byte, then keeps that sequence
    // only if all the bytes its lead announces are present. For example, a cut after a 0xE2 lead
    // and one continuation byte gives needed 3 but only 2 bytes, so the length drops to just
    // before 0xE2.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        --start;
    // Only continuation bytes, or none at all: no lead byte to judge, so the length is kept.
    if (start == 0)
        return length;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) < needed ? start - 1 : length;
}

std::string format(const char* format, va_list arguments) {
    // One buffer per thread: formatting needs no lock and no allocation.
    thread_local char buffer[dvrLog::maximumMessageLength + 1];
    // vsnprintf returns the length the whole text would need. A value above the maximum therefore
    // means the buffer holds a truncated copy.
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (length < 0)
        return std::string();
    if (static_cast<std::size_t>(length) <= dvrLog::maximumMessageLength)
        return std::string(buffer, static_cast<std::size_t>(length));
    return std::string(buffer, completeCharacters(buffer, dvrLog::maximumMessageLength));
}

} // namespace

void dvrLog::setTarget(dvrLogTarget* target) {
    std::lock_guard<std::mutex> guard(targetLock);
    activeTarget = target ? target : &standardErrorTarget;
}

void dvrLog::setVerbose(bool on) {
    verboseOn = on;
}

bool dvrLog::isVerbose() {
    return verboseOn;
}

void dvrLog::write(dvrLogSeverity severity, const std::string& text) {
    std::lock_guard<std::mutex> guard(targetLock);
    // The target is not owned here; it must stay valid while it is active. Holding targetLock
    // during the write means setTarget returns only after any write in progress has finished.
    activeTarget->write(severity, text);
}

// Expects a variadic function whose last named parameter is called format. ::format names the
// file's helper, which that parameter hides.
#define DVR_LOG_WITH(severity)                                                                               \
    va_list arguments;                                                                                       \
    va_start(arguments, format);                                                                             \
    std::string text = ::format(format, arguments);                                                          \
    va_end(arguments);                                                                                       \
    dvrLog::write(severity, text);

void logError(const char* format, ...) {
    DVR_LOG_WITH(dvrLogSeverity::error)
}
void logWarning(const char* format, ...) {
    DVR_LOG_WITH(dvrLogSeverity::warning)
}
void logMessage(const char* format, ...) {
    DVR_LOG_WITH(dvrLogSeverity::message)
}
void logVerbose(const char* format, ...) {
    // Checked before any formatting, so disabled verbose calls cost only this relaxed load.
    if (!verboseOn.load(std::memory_order_relaxed))
        return;
    DVR_LOG_WITH(dvrLogSeverity::verbose)
}
