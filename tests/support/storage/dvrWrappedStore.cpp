/*
 * Drives a small store round its three page files, then checks straight from the page bytes which
 * test frames survived. open gives the store a fixed clock and the class's page size, record adds
 * frames in time order, and holds compares a record's data after its 252-byte header with a frame
 * made anew for that time.
 */
#include "tests/support/storage/dvrWrappedStore.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "storage/dvrFileSystem.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

dvrWrappedStore::dvrWrappedStore(std::string directory) : directory_(std::move(directory)) {
    std::ofstream(directory_ + "/mirdal.drv") << "D\n3\n";
}

std::unique_ptr<dvrFileSystem> dvrWrappedStore::open(std::chrono::milliseconds batchInterval) const {
    dvrFileSystem::Options options;
    options.pageFileSize = pageFileSize;
    options.inserter.batchInterval = batchInterval;
    options.clock = [] { return std::int64_t{1700000000}; };
    return dvrFileSystem::open(directory_ + "/mirdal.drv", directory_, options);
}

void dvrWrappedStore::add(dvrFileSystem& store, std::uint32_t time) {
    const dvrTestFrame frame = makeTestFrame(frameSize, time);
    // A refused frame is retried every 5 ms until the store takes it.
    while (!store.addFrame(frame.record, frame.data.data(), frame.data.size()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void dvrWrappedStore::record(dvrFileSystem& store, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i)
        add(store, firstTime + i);
}

std::string dvrWrappedStore::indexPath() const { return directory_ + "/drives/d/capture/index.db"; }

std::string dvrWrappedStore::pagePath(std::uint32_t page) const {
    char name[32];
    std::snprintf(name, sizeof name, "/drives/d/capture/mrd%04u.tt", page);
    return directory_ + name;
}

bool dvrWrappedStore::holds(std::uint32_t page, std::uint32_t offset, std::uint32_t time) const {
    std::ifstream file(pagePath(page), std::ios::binary);
    std::vector<char> bytes(recordLength);
    file.seekg(offset);
    if (!file.read(bytes.data(), recordLength))
        return false;
    const dvrTestFrame frame = makeTestFrame(frameSize, time);
    // Only the data after the 252-byte header is compared; header fields are not checked.
    return std::equal(frame.data.begin(), frame.data.end(), reinterpret_cast<std::uint8_t*>(bytes.data()) + 252);
}

std::size_t dvrWrappedStore::intactFrames() const {
    std::size_t count = 0;
    // Starts at perPage because the first pass over page 0 was overwritten; frame i lies on page
    // (i / 14) % 3 at (i % 14) * 20252, so frame 45 is on page 0 at 60756.
    for (std::uint32_t i = perPage; i < recorded; ++i)
        count += holds((i / perPage) % 3, (i % perPage) * recordLength, firstTime + i);
    return count;
}
