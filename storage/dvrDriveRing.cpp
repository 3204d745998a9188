/*
 * A write position of drive, page and offset is kept over the page files of every drive, together
 * with one usable flag per drive. The writer checks fits, advances by each record's length, and
 * calls nextPage when a record does not fit or nextDrive when a drive refuses writes. A drive with
 * no page files is never usable.
 */
#include "storage/dvrDriveRing.h"

dvrDriveRing::dvrDriveRing(std::vector<dvrDrive> drives, std::uint64_t pageSize)
    : drives_(std::move(drives)), pageSize_(pageSize) {
    for (const dvrDrive& drive : drives_)
        usable_.push_back(drive.pageFileCount > 0);
    std::uint32_t first = 0;
    // When drive 0 is unusable the ring starts at the first usable drive after it; with none, it
    // stays at 0.
    if (!drives_.empty() && !usable_[0] && nextUsableDrive(0, first))
        position_.drive = first;
}

void dvrDriveRing::setPosition(dvrWritePosition position) {
    if (position.drive >= drives_.size())
        position.drive = 0;
    if (!drives_.empty() && position.page >= drives_[position.drive].pageFileCount) {
        position.page = 0;
        position.offset = 0;
    }
    position_ = position;
}

char dvrDriveRing::letterOf(const dvrWritePosition& position) const {
    return position.drive < drives_.size() ? drives_[position.drive].letter : '\0';
}

std::string dvrDriveRing::pagePathOf(const dvrWritePosition& position) const {
    if (position.drive >= drives_.size())
        return {};
    return dvrDriveTable::pageFilePath(drives_[position.drive], position.page);
}

bool dvrDriveRing::fits(std::uint64_t recordLength) const {
    // With the default size the limit is 533,725,184 − 16,384 = 533,708,800; a 1000-byte record at
    // offset 533,707,900 would end at 533,708,900 and does not fit.
    return static_cast<std::uint64_t>(position_.offset) + recordLength <= recordEndLimit();
}

bool dvrDriveRing::nextUsableDrive(std::uint32_t from, std::uint32_t& drive) const {
    const std::uint32_t count = static_cast<std::uint32_t>(drives_.size());
    // from is checked last, so with three drives and from 2 the order is 0, 1, 2; a ring whose
    // only usable drive is from returns from.
    for (std::uint32_t step = 1; step <= count; ++step) {
        std::uint32_t candidate = (from + step) % count;
        if (usable_[candidate]) {
            drive = candidate;
            return true;
        }
    }
    return false;
}

bool dvrDriveRing::following(const dvrWritePosition& position, dvrWritePosition& next) const {
    if (drives_.empty())
        return false;
    next = position;
    next.offset = 0;
    // An unusable drive is left at once, even with pages remaining.
    if (usable_[position.drive] && position.page + 1 < drives_[position.drive].pageFileCount) {
        ++next.page;
        return true;
    }
    next.page = 0;
    // When the current drive is the only usable one, this wraps to its own page 0.
    return nextUsableDrive(position.drive, next.drive);
}

bool dvrDriveRing::nextPage() {
    dvrWritePosition next;
    if (!following(position_, next))
        return false;
    position_ = next;
    return true;
}

bool dvrDriveRing::nextDrive() {
    std::uint32_t drive = 0;
    // nextUsableDrive returns the current drive when it is the only usable one, which counts as no
    // other drive.
    if (drives_.empty() || !nextUsableDrive(position_.drive, drive) || drive == position_.drive)
        return false;
    position_ = dvrWritePosition{drive, 0, 0};
    return true;
}

void dvrDriveRing::setUsable(std::uint32_t drive, bool usable) {
    if (drive < usable_.size())
        usable_[drive] = usable && drives_[drive].pageFileCount > 0;
}

bool dvrDriveRing::isUsable(std::uint32_t drive) const { return drive < usable_.size() && usable_[drive]; }

bool dvrDriveRing::anyUsable() const {
    for (bool usable : usable_)
        if (usable)
            return true;
    return false;
}
