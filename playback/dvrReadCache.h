#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "playback/dvrPlaybackStore.h"
#include "playback/dvrRecordSource.h"

struct dvrFrameDescriptor;

// The page-file bytes of a view's frame window, held in memory so that single frames are copied
// out of it instead of read one by one. Each page file the window touches is one segment, from
// the window's lowest record in it to the end of its highest; a window over more than two page
// files, or one above the ceiling, is read frame by frame instead. Moving the window reads only
// the bytes not held yet, in positional reads of at most 1 MB that take no lock the recording
// writer needs. Used by the view's worker thread only.
class dvrReadCache : public dvrRecordSource {
public:
    static constexpr std::uint64_t megabyte = 1048576;
    // Without the "maxcache" setting, or with one below 50 MB.
    static constexpr std::uint64_t defaultCeiling = 100 * megabyte;
    static constexpr std::int64_t smallestCeilingSetting = 50;
    static constexpr std::size_t readPiece = megabyte;
    static constexpr std::size_t maximumSegments = 2;

    // The ceiling of the global setting "maxcache" (megabytes).
    static std::uint64_t ceilingFromSettings();

    dvrReadCache(dvrPlaybackStore store, std::uint64_t ceiling);

    // Makes the cache hold the records of these descriptors (the frame window, any order).
    void loadStretch(const std::vector<dvrFrameDescriptor>& window);
    // From the held bytes when the record lies in them and is the descriptor's frame, else read
    // from its page file.
    bool frameAt(const dvrFrameDescriptor& descriptor, dvrStoredFrame& frame, std::string& reason) override;

    // Whether the last load holds the window in segments (rather than frame by frame).
    bool holdsStretch() const { return !segments_.empty(); }
    std::size_t segmentCount() const { return segments_.size(); }
    std::uint64_t heldBytes() const;
    // Bytes read from page files for stretches, and frames read one by one.
    std::uint64_t stretchBytesRead() const { return stretchBytesRead_.load(); }
    std::uint64_t singleFrameReads() const { return singleFrameReads_.load(); }

private:
    struct Segment {
        char drive = 0;
        std::uint32_t page = 0;
        std::uint64_t from = 0;
        std::vector<std::uint8_t> bytes;
        std::uint64_t to() const { return from + bytes.size(); }
    };

    std::string pathOf(char drive, std::uint32_t page) const;
    // Reads [from, to) of a page file in pieces into `into`; the bytes that came.
    std::uint64_t readPage(const std::string& path, std::uint64_t from, std::uint64_t to, std::uint8_t* into);
    Segment load(char drive, std::uint32_t page, std::uint64_t from, std::uint64_t to);
    const Segment* segmentOf(char drive, std::uint32_t page) const;
    bool readSingle(const dvrFrameDescriptor& descriptor, dvrStoredFrame& frame, std::string& reason);

    dvrPlaybackStore store_;
    std::uint64_t ceiling_;
    std::vector<Segment> segments_;
    bool ceilingReported_ = false;
    std::atomic<std::uint64_t> stretchBytesRead_{0};
    std::atomic<std::uint64_t> singleFrameReads_{0};
};
