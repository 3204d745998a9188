/*
 * Serves frame records for a play window from in-memory copies of page-file ranges, with a
 * single-record read as the fallback. loadStretch groups the window's descriptors by folded drive
 * letter and page and takes each page's byte span. When the page count and total size fit, it
 * builds new segments through load, which reuses bytes overlapping the previous segment of the
 * same page. frameAt hands a segment's bytes to dvrStoredFrame::take; when there is no segment or
 * take fails, readSingle reads the record from its page file. Atomic counters record the bytes
 * read for stretches and the single reads.
 */
#include "playback/dvrReadCache.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "playback/dvrFrameDescriptor.h"
#include "playback/dvrStoredFrame.h"
#include "storage/dvrFile.h"
#include "storage/dvrStoredRecord.h"

namespace {

// The most a record can take: header, the extension this recorder writes, the data.
std::uint64_t recordEnd(const dvrFrameDescriptor& descriptor) {
    // Example: offset 4096 and bytes 2000 give 4096 + prefixSize + 2000; a size above
    // maximumReadBytes counts only up to that limit.
    return static_cast<std::uint64_t>(descriptor.position.offset) + dvrStoredRecord::prefixSize +
           std::min(descriptor.bytes, dvrStoredRecord::maximumReadBytes);
}

// Folding makes 'D' and 'd' one page, as driveOf already treats them.
char folded(char letter) { return static_cast<char>(std::tolower(static_cast<unsigned char>(letter))); }

} // namespace

std::uint64_t dvrReadCache::ceilingFromSettings() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    // A negative find means the setting is absent.
    if (!settings || settings->find("maxcache") < 0)
        return defaultCeiling;
    const std::int64_t megabytes = settings->getInt("maxcache");
    // Example: 40 gives the 100 MB default; 200 gives 200 × 1048576 bytes.
    return megabytes < smallestCeilingSetting ? defaultCeiling : static_cast<std::uint64_t>(megabytes) * megabyte;
}

dvrReadCache::dvrReadCache(dvrPlaybackStore store, std::uint64_t ceiling) : store_(std::move(store)), ceiling_(ceiling) {}

std::uint64_t dvrReadCache::heldBytes() const {
    std::uint64_t held = 0;
    for (const Segment& segment : segments_)
        held += segment.bytes.size();
    return held;
}

std::string dvrReadCache::pathOf(char drive, std::uint32_t page) const {
    const dvrDrive* found = store_.driveOf(drive);
    return found ? dvrDriveTable::pageFilePath(*found, page) : std::string();
}

std::uint64_t dvrReadCache::readPage(const std::string& path, std::uint64_t from, std::uint64_t to,
                                     std::uint8_t* into) {
    // An empty path means the drive is unknown, so nothing is read.
    if (path.empty() || to <= from)
        return 0;
    dvrFile file = dvrFile::forReading(path);
    std::uint64_t done = 0;
    while (from + done < to) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(readPiece, to - from - done));
        // Positional read at from + done, at most readPiece bytes at a time.
        const std::int64_t got = file.read(into + done, piece, static_cast<std::int64_t>(from + done));
        // An error or end of file ends the loop with what was read so far.
        if (got <= 0)
            break;
        done += static_cast<std::uint64_t>(got);
        // A short piece is taken as the end of the file.
        if (static_cast<std::size_t>(got) < piece)
            break;
    }
    stretchBytesRead_ += done;
    return done;
}

const dvrReadCache::Segment* dvrReadCache::segmentOf(char drive, std::uint32_t page) const {
    for (const Segment& segment : segments_)
        if (folded(segment.drive) == folded(drive) && segment.page == page)
            return &segment;
    return nullptr;
}

dvrReadCache::Segment dvrReadCache::load(char drive, std::uint32_t page, std::uint64_t from, std::uint64_t to) {
    Segment segment;
    segment.drive = drive;
    segment.page = page;
    segment.from = from;
    // Sized for the whole span and shrunk later to what was actually read.
    segment.bytes.resize(to - from);
    const std::string path = pathOf(drive, page);
    // The old segment of this page is still in segments_, because loadStretch swaps in the new set
    // only after every load.
    const Segment* held = segmentOf(drive, page);
    std::uint64_t have = 0;
    if (held && held->from < to && held->to() > from) {
        // Keep what overlaps, read what is missing in front of it and behind it.
        const std::uint64_t keepFrom = std::max(from, held->from);
        const std::uint64_t keepTo = std::min(to, held->to());
        // Example: held [1000, 5000) and wanted [800, 6000): bytes 1000..5000 are copied to
        // 200..4200 of the new buffer, 800..1000 is read in front and 5000..6000 behind.
        std::copy(held->bytes.begin() + static_cast<std::ptrdiff_t>(keepFrom - held->from),
                  held->bytes.begin() + static_cast<std::ptrdiff_t>(keepTo - held->from),
                  segment.bytes.begin() + static_cast<std::ptrdiff_t>(keepFrom - from));
        const std::uint64_t front = readPage(path, from, keepFrom, segment.bytes.data());
        if (front < keepFrom - from) {
            // The page file ends before what was held: nothing past that point is real.
            segment.bytes.resize(front);
            return segment;
        }
        // The read behind starts where the kept bytes end.
        have = keepTo - from;
    }
    // Without an overlap, have is 0 and the whole span is read.
    have += readPage(path, from + have, to, segment.bytes.data() + have);
    segment.bytes.resize(have);
    return segment;
}

void dvrReadCache::loadStretch(const std::vector<dvrFrameDescriptor>& window) {
    // Each page file the window touches: from its lowest record to the end of its highest.
    std::map<std::pair<char, std::uint32_t>, std::pair<std::uint64_t, std::uint64_t>> pages;
    for (const dvrFrameDescriptor& descriptor : window) {
        // try_emplace seeds a new page with this record's span; later records widen it.
        const auto key = std::make_pair(folded(descriptor.position.drive), descriptor.position.page);
        auto [entry, made] = pages.try_emplace(key, descriptor.position.offset, recordEnd(descriptor));
        if (!made) {
            entry->second.first = std::min<std::uint64_t>(entry->second.first, descriptor.position.offset);
            entry->second.second = std::max(entry->second.second, recordEnd(descriptor));
        }
    }
    std::uint64_t total = 0;
    for (const auto& [page, span] : pages)
        total += span.second - span.first;
    // Above maximumSegments page files, no segments are held and frameAt reads every frame singly.
    if (pages.size() > maximumSegments) {
        logVerbose("[FS] The play window lies in %zu page files; its frames are read one by one.", pages.size());
        // The old bytes go too, so the next load has nothing to reuse.
        segments_.clear();
        return;
    }
    if (total > ceiling_) {
        // Reported once until a stretch fits again; frames are read one by one meanwhile.
        if (!ceilingReported_)
            logWarning("Trying to allocate %llu bytes and that is TOO MUCH!", static_cast<unsigned long long>(total));
        ceilingReported_ = true;
        segments_.clear();
        return;
    }
    // Reset so that a later overflow is reported again.
    ceilingReported_ = false;
    std::vector<Segment> loaded;
    for (const auto& [page, span] : pages) {
        // Any letter the window spells for this page; segmentOf folds case anyway.
        char drive = page.first;
        for (const dvrFrameDescriptor& descriptor : window)
            if (folded(descriptor.position.drive) == page.first && descriptor.position.page == page.second) {
                drive = descriptor.position.drive;
                break;
            }
        loaded.push_back(load(drive, page.second, span.first, span.second));
    }
    segments_ = std::move(loaded);
}

bool dvrReadCache::frameAt(const dvrFrameDescriptor& descriptor, dvrStoredFrame& frame, std::string& reason) {
    if (const Segment* segment = segmentOf(descriptor.position.drive, descriptor.position.page)) {
        const std::uint64_t offset = descriptor.position.offset;
        // Everything from the offset to the segment's end is passed as the available length.
        if (offset >= segment->from && offset < segment->to() &&
            frame.take(segment->bytes.data() + (offset - segment->from),
                       static_cast<std::size_t>(segment->to() - offset), descriptor, reason))
            return true;
    }
    // Not held, or held bytes that are not the frame (the page file was written again since):
    // the page file has the last word.
    return readSingle(descriptor, frame, reason);
}

bool dvrReadCache::readSingle(const dvrFrameDescriptor& descriptor, dvrStoredFrame& frame, std::string& reason) {
    const std::string path = pathOf(descriptor.position.drive, descriptor.position.page);
    if (path.empty()) {
        reason = std::string("drive \"") + descriptor.position.drive + "\" is not in the drive table";
        return false;
    }
    // A zero or oversized size is refused without opening the file.
    if (descriptor.bytes == 0 || descriptor.bytes > dvrStoredRecord::maximumReadBytes) {
        reason = "data size " + std::to_string(descriptor.bytes) + " is out of range";
        return false;
    }
    ++singleFrameReads_;
    // Header, extension and data in one positional read: what is checked is what is decoded.
    std::vector<std::uint8_t> record(dvrStoredRecord::prefixSize + descriptor.bytes);
    dvrFile file = dvrFile::forReading(path);
    const std::int64_t got = file.isOpen() ? file.read(record.data(), record.size(), descriptor.position.offset) : 0;
    // Fewer bytes than headerSize cannot hold a header; a file that did not open counts as 0
    // bytes.
    if (got < static_cast<std::int64_t>(dvrStoredRecord::headerSize)) {
        reason = file.isOpen() ? "the record lies beyond the end of the page file" : "the page file cannot be opened";
        return false;
    }
    // got is passed as the length and may be short of the full record near the end of the file.
    return frame.take(record.data(), static_cast<std::size_t>(got), descriptor, reason);
}
