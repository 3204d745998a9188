/*
 * One process-wide mutex, created on first call, shared by every caller.
 */
#include "cameras/codec/dvrFfmpegLibraryLock.h"

std::mutex& dvrFfmpegLibraryLock::get() {
    static std::mutex lock;
    return lock;
}
