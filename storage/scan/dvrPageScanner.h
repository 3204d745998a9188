#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "storage/dvrIndexRow.h"

// Reads the records of one page file by their headers alone, for finding the write position and
// rebuilding the index when the index cannot tell. Opens the file for reading only and never
// creates it. A record counts only when it looks exactly like one this recorder writes (header
// with its 32-byte extension, a plausible codec, data that fits in the file and the page), so
// leftover bytes of an overwritten record do not pass for one.
class dvrPageScanner {
public:
    // A record may be older than the newest one before it by this much and still belong to the
    // same run of records: frames of several cameras reach the writer slightly out of order.
    // Anything older is a leftover of an earlier pass over the page file.
    static constexpr std::int64_t toleranceMilliseconds = 10000;

    struct Record {
        std::uint32_t offset = 0;
        std::uint32_t length = 0; // header, extension and data
        std::int64_t stamp = 0;   // capture time in milliseconds since 1970
        dvrIndexRow row;          // everything but the key, drive letter and page
    };
    // Returns false to stop the walk.
    using OnRecord = std::function<bool(const Record&)>;

    // recordEndLimit: no record of this recorder ends beyond it.
    dvrPageScanner(std::string path, std::uint64_t recordEndLimit);
    ~dvrPageScanner();
    dvrPageScanner(const dvrPageScanner&) = delete;
    dvrPageScanner& operator=(const dvrPageScanner&) = delete;

    // False when the file is missing or cannot be read (error() says why).
    bool isOpen() const { return descriptor_ >= 0; }
    int error() const { return error_; }
    std::uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }

    // The record starting at offset; false when there is none.
    bool recordAt(std::uint32_t offset, Record& record);

    struct Walk {
        std::uint64_t records = 0;
        std::uint32_t end = 0;     // where the last record ended (the start when none)
        std::int64_t newest = -1;  // newest capture time seen, -1 when none
        std::uint64_t headerBytes = 0;
    };
    // Follows the records from `from`, each starting where the one before ended, up to `limit`.
    // Stops at the first place without a record and at the first record older than `newerThan`
    // (or than the newest record of the walk) by more than the tolerance; -1 accepts any first
    // record.
    Walk walk(std::uint32_t from, std::uint32_t limit, std::int64_t newerThan, const OnRecord& onRecord = {});

private:
    std::string path_;
    std::uint64_t recordEndLimit_;
    int descriptor_ = -1;
    int error_ = 0;
    std::uint64_t size_ = 0;
};
