/*
 * Recognises and walks the records of one page file through a read-only descriptor that the
 * constructor opens. recordAt reads the 252-byte prefix at an offset, accepts it only if every
 * field looks the way pack writes it, and turns it into an index row. walk chains recordAt from
 * one record's end to the next. It stops at the first gap, at a record that jumps back in time, or
 * at the limit. Read-ahead hints keep those spaced-out reads streaming.
 */
#include "storage/scan/dvrPageScanner.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cameras/capture/dvrFrameRecord.h"
#include "storage/dvrStoredRecord.h"

namespace {

std::uint32_t get32(const std::uint8_t* from) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(from[i]) << (8 * i);
    return value;
}

// The first byte must be non-zero and every byte must be zero or printable ASCII, so a code like
// H264 passes and random bytes mostly do not.
bool plausibleCodec(std::uint32_t code) {
    if ((code & 0xff) == 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t letter = (code >> (8 * i)) & 0xff;
        if (letter != 0 && (letter < 0x20 || letter > 0x7e))
            return false;
    }
    return true;
}

// 8 MiB: walk asks for this much ahead and asks again once fewer than half of it lie ahead of the
// read position.
constexpr std::uint64_t readAheadBytes = 8 << 20;

} // namespace

dvrPageScanner::dvrPageScanner(std::string path, std::uint64_t recordEndLimit)
    : path_(std::move(path)), recordEndLimit_(recordEndLimit) {
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) {
        error_ = errno;
        return;
    }
    struct stat status{};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
        // When fstat itself fails, the zeroed mode is not a directory, so the errno from fstat is
        // kept.
        error_ = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

dvrPageScanner::~dvrPageScanner() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool dvrPageScanner::recordAt(std::uint32_t offset, Record& record) {
    constexpr std::size_t prefixSize = dvrStoredRecord::prefixSize;
    // A file too short to hold a full prefix at this offset has no record there.
    if (descriptor_ < 0 || offset + prefixSize > size_)
        return false;
    std::uint8_t prefix[prefixSize];
    std::size_t done = 0;
    while (done < prefixSize) {
        ssize_t count = ::pread(descriptor_, prefix + done, prefixSize - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        // A zero count means the end of the file came first.
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    dvrFrameRecord header;
    dvrFrameRecord::unpackHeader(prefix, prefixSize, header);
    const std::uint8_t* extension = prefix + dvrStoredRecord::headerSize;
    const std::uint64_t length = prefixSize + std::uint64_t{header.compressedSize};
    const std::uint32_t microseconds = get32(extension + 4);
    // Every test must pass. The size limit used is the stored one for the code, so a 300000-byte
    // record with a code other than the four stream codes is refused.
    if (!(header.keyFrame & dvrStoredRecord::extensionFlag) || header.extensionLength != dvrStoredRecord::extensionSize ||
        header.compressedSize == 0 || header.compressedSize > dvrStoredRecord::maximumStoredBytesOf(header.codeText()) ||
        !plausibleCodec(header.code) || microseconds >= 1000000 || get32(extension + 12) != 1 ||
        extension[16] != 0 || extension[17] != 0 || offset + length > size_ || offset + length > recordEndLimit_)
        return false;
    const std::uint32_t seconds = get32(extension);
    record.offset = offset;
    record.length = static_cast<std::uint32_t>(length);
    // Example: seconds 100 and microseconds 234567 give a stamp of 100234.
    record.stamp = std::int64_t{seconds} * 1000 + microseconds / 1000;
    dvrIndexRow& row = record.row;
    row = dvrIndexRow{};
    row.time = seconds;
    row.milliseconds = static_cast<std::int32_t>(microseconds / 1000);
    row.bytes = header.compressedSize;
    row.flags = header.keyFrame;
    row.codec = header.codeText();
    row.device = extension[8];
    row.input = extension[9];
    row.offset = offset;
    return true;
}

dvrPageScanner::Walk dvrPageScanner::walk(std::uint32_t from, std::uint32_t limit, std::int64_t newerThan,
                                          const OnRecord& onRecord) {
    Walk walk;
    walk.end = from;
    std::int64_t reference = newerThan;
    Record record;
    std::uint32_t at = from;
    // Headers lie one record apart, too far for the kernel to see a sequential read: the next
    // stretch is asked for ahead, so a cold page file streams in while the headers are read.
    std::uint64_t askedUpTo = from;
    while (at < limit) {
        if (at + readAheadBytes / 2 > askedUpTo) {
            ::posix_fadvise(descriptor_, static_cast<off_t>(askedUpTo), readAheadBytes, POSIX_FADV_WILLNEED);
            askedUpTo += readAheadBytes;
        }
        if (!recordAt(at, record))
            break;
        walk.headerBytes += dvrStoredRecord::prefixSize;
        // Example: with a reference of 50000, a record stamped 39999 ends the walk and one stamped
        // 40000 continues it.
        if (reference >= 0 && record.stamp < reference - toleranceMilliseconds)
            break;
        // A record that crosses limit ends the walk without being counted, though its header bytes
        // are already in headerBytes.
        if (std::uint64_t{at} + record.length > limit)
            break;
        reference = std::max(reference, record.stamp);
        walk.newest = std::max(walk.newest, record.stamp);
        ++walk.records;
        at += record.length;
        // end moves before the callback runs, so a record that the callback stops on still counts.
        walk.end = at;
        if (onRecord && !onRecord(record))
            break;
    }
    return walk;
}
