#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class dvrFileSystem;

// A small store in a directory: drive D with three page files of 300,000 bytes, recorded with
// 20,000-byte test frames of times firstTime, firstTime + 1, ... Fourteen records fill a page
// file, so `recorded` frames go once round the three page files and then fill the first one up to
// newestEnd: the newest record is followed by older ones of the first pass, as on a real store.
class dvrWrappedStore {
public:
    static constexpr std::uint64_t pageFileSize = 300000;
    static constexpr std::size_t frameSize = 20000;
    static constexpr std::uint32_t recordLength = 252 + frameSize;
    static constexpr std::uint32_t perPage = 14;
    static constexpr std::uint32_t firstTime = 1000;
    static constexpr std::uint32_t recorded = 50;
    static constexpr std::uint32_t newestEnd = (recorded - 3 * perPage) * recordLength;
    // The frames of the first pass over page 0 are gone; these are still there.
    static constexpr std::uint32_t surviving = recorded - perPage;

    // Writes the drive description into the directory.
    explicit dvrWrappedStore(std::string directory);

    std::unique_ptr<dvrFileSystem> open(std::chrono::milliseconds batchInterval = std::chrono::hours(1)) const;
    // Frames [from, to) of the recording.
    static void record(dvrFileSystem& store, std::uint32_t from = 0, std::uint32_t to = recorded);
    static void add(dvrFileSystem& store, std::uint32_t time);

    std::string indexPath() const;
    std::string pagePath(std::uint32_t page) const;
    // Whether the record at the place holds the test frame of that time.
    bool holds(std::uint32_t page, std::uint32_t offset, std::uint32_t time) const;
    // How many of the surviving frames of the recording are still intact.
    std::size_t intactFrames() const;

private:
    std::string directory_;
};
