/*
 * Turns an index row into the bytes of its stored record. It finds the row's drive, opens the page
 * file and reads prefix and data in one read at the row's offset. It then parses the prefix,
 * matches it against the row, and checks for truncation and for an overwrite during the read.
 */
#include "storage/dvrRecordReader.h"

#include <cctype>
#include <cstring>

#include "core/log/dvrLog.h"
#include "storage/dvrFile.h"

dvrRecordReader::dvrRecordReader(std::vector<dvrDrive> drives) : drives_(std::move(drives)) {}

bool dvrRecordReader::read(const dvrIndexRow& row, dvrStoredRecord::Parsed& parsed, std::vector<std::uint8_t>* data,
                           std::string& reason) const {
    const dvrDrive* drive = nullptr;
    // The first character of partition picks the drive, case-insensitively; when several drives
    // match, the last one is used.
    for (const dvrDrive& candidate : drives_)
        if (!row.partition.empty() && std::tolower(static_cast<unsigned char>(candidate.letter)) ==
                                          std::tolower(static_cast<unsigned char>(row.partition[0])))
            drive = &candidate;
    if (drive == nullptr) {
        reason = "drive \"" + row.partition + "\" is not in the drive table";
        return false;
    }
    // Pages must fit in 0..0xffff and offsets must not be negative.
    if (row.page < 0 || row.page > 0xffff || row.offset < 0) {
        reason = "the position is out of range";
        return false;
    }
    if (row.bytes == 0 || row.bytes > dvrStoredRecord::maximumReadBytes) {
        reason = "the index row's size " + std::to_string(row.bytes) + " is out of range";
        return false;
    }
    dvrFile file = dvrFile::forReading(dvrDriveTable::pageFilePath(*drive, static_cast<std::uint32_t>(row.page)));
    if (!file.isOpen()) {
        reason = "the page file cannot be opened";
        return false;
    }
    // Header and data in one read: the row says how long the record is. Without the data only
    // the header is read, and the file's length says whether the data is there.
    std::vector<std::uint8_t> prefixOnly;
    std::vector<std::uint8_t>& bytes = data ? *data : prefixOnly;
    // Without data only prefixSize bytes are read; with it, prefixSize plus the row's byte count.
    bytes.resize(dvrStoredRecord::prefixSize + (data ? row.bytes : 0));
    const std::int64_t got = file.read(bytes.data(), bytes.size(), row.offset);
    // Fewer bytes than a header means no parseable record lies at the offset.
    if (got < static_cast<std::int64_t>(dvrStoredRecord::headerSize)) {
        reason = "the record lies beyond the end of the page file";
        return false;
    }
    if (!dvrStoredRecord::parse(bytes.data(), static_cast<std::size_t>(got), parsed, reason) ||
        !dvrStoredRecord::matches(parsed, row, reason))
        return false;
    const std::int64_t recordEnd = parsed.dataOffset + std::int64_t{parsed.header.compressedSize};
    // With data, the single read must reach the record's end. Without it, the file length is
    // compared: at offset 4096 with recordEnd 600, the file needs at least 4696 bytes.
    if (data ? got < recordEnd : row.offset + recordEnd > file.size()) {
        reason = "the data is cut short by the end of the page file";
        return false;
    }
    if (!data)
        return true;
    // The writer puts a record's header down before its data, so a record overwritten during the
    // read shows in its header read again now.
    std::uint8_t again[dvrStoredRecord::prefixSize];
    // The whole prefix up to dataOffset is compared byte for byte with the first read, not only
    // the header.
    if (file.read(again, parsed.dataOffset, row.offset) != parsed.dataOffset ||
        std::memcmp(again, bytes.data(), parsed.dataOffset) != 0) {
        reason = "the record was overwritten while it was read";
        return false;
    }
    // Drops the prefix and trims to compressedSize, leaving only the compressed frame in data.
    bytes.erase(bytes.begin(), bytes.begin() + parsed.dataOffset);
    bytes.resize(parsed.header.compressedSize);
    return true;
}

bool dvrRecordReader::readLogged(const dvrIndexRow& row, std::vector<std::uint8_t>& data) const {
    dvrStoredRecord::Parsed parsed;
    std::string reason;
    if (read(row, parsed, &data, reason))
        return true;
    logWarning("[FS] Skipped the frame of %lld.%03d (board %d input %d) at %s:%lld+%lld: %s.",
               static_cast<long long>(row.time), row.milliseconds, row.device, row.input, row.partition.c_str(),
               static_cast<long long>(row.page), static_cast<long long>(row.offset), reason.c_str());
    return false;
}
