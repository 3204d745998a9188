// Recovery of a store whose index is lost, over four full page files of 20 KB records:
// "mirdal-storage rebuild" against cat of the same page files to /dev/null, cold (page files out
// of the page cache) and warm; and the recorder's start over a damaged index, timed to the first
// frame it records. Files go to $MIRDAL_BENCH_DIR (default: the working directory).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/log/dvrLog.h"
#include "storage/dvrDriveRing.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrStoredRecord.h"
#include "tools/storage/dvrStorageRebuild.h"

namespace {

constexpr std::size_t frameSize = 20000;
constexpr std::uint32_t pageFiles = 4;
constexpr std::uint32_t firstSecond = 1700000000;

class QuietLog : public dvrLogTarget {
public:
    QuietLog() { dvrLog::setTarget(this); }
    ~QuietLog() override { dvrLog::setTarget(nullptr); }
    void write(dvrLogSeverity, const std::string&) override {}
};

std::string storeDirectory() {
    const char* base = std::getenv("MIRDAL_BENCH_DIR");
    return std::string(base ? base : ".") + "/storage-recovery-bench";
}

std::string pagePath(std::uint32_t page) {
    dvrDrive drive;
    drive.letter = 'D';
    drive.root = dvrDriveTable::defaultRoot('d', storeDirectory());
    return dvrDriveTable::pageFilePath(drive, page);
}

std::string indexPath() { return storeDirectory() + "/drives/d/capture/index.db"; }

dvrFrameRecord frame(std::uint64_t n) {
    dvrFrameRecord record;
    record.compressedSize = frameSize;
    record.width = 704;
    record.height = 576;
    record.keyFrame = n % 25 == 0;
    record.code = dvrFrameRecord::codeOf("MPG4");
    record.seconds = static_cast<std::uint32_t>(firstSecond + n / 25);
    record.milliseconds = static_cast<std::uint32_t>((n % 25) * 40);
    record.boardId = 1;
    record.input = static_cast<std::uint32_t>(n % 16);
    return record;
}

std::uint64_t recordsPerPage() {
    return (dvrDriveRing::pageFileSize - dvrDriveRing::pageReserve) / (dvrStoredRecord::prefixSize + frameSize);
}

// Four page files filled to the end with records, as the writer leaves them (made once, then
// kept for later runs).
void makeStore() {
    const std::string directory = storeDirectory();
    const std::uint64_t pageBytes = recordsPerPage() * (dvrStoredRecord::prefixSize + frameSize);
    struct stat status{};
    if (::stat(pagePath(pageFiles - 1).c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) == pageBytes)
        return;
    for (const std::string& path : {directory, directory + "/drives", directory + "/drives/d",
                                    directory + "/drives/d/capture"})
        ::mkdir(path.c_str(), 0755);
    std::ofstream(directory + "/mirdal.drv") << "D\n" << pageFiles << "\n";
    std::vector<std::uint8_t> data(frameSize);
    std::uint64_t n = 0;
    for (std::uint32_t page = 0; page < pageFiles; ++page) {
        std::ofstream out(pagePath(page), std::ios::binary | std::ios::trunc);
        for (std::uint64_t i = 0; i < recordsPerPage(); ++i, ++n) {
            const auto prefix = dvrStoredRecord::pack(frame(n));
            for (std::size_t b = 0; b < data.size(); b += 64)
                data[b] = static_cast<std::uint8_t>(n + b);
            out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        }
    }
}

std::uint64_t storeBytes() {
    std::uint64_t total = 0;
    for (std::uint32_t page = 0; page < pageFiles; ++page) {
        struct stat status{};
        if (::stat(pagePath(page).c_str(), &status) == 0)
            total += static_cast<std::uint64_t>(status.st_size);
    }
    return total;
}

// Out of the page cache: written back, then dropped (clean pages go at once).
void dropFromCache(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return;
    ::fdatasync(file);
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    ::close(file);
}

void prepareCache(bool cold) {
    for (std::uint32_t page = 0; page < pageFiles; ++page) {
        if (cold) {
            dropFromCache(pagePath(page));
        } else {
            const std::string command = "cat '" + pagePath(page) + "' > /dev/null";
            if (std::system(command.c_str()) != 0)
                std::abort();
        }
    }
}

// The index and everything set aside beside it.
void removeIndexes() {
    const std::string directory = storeDirectory() + "/drives/d/capture";
    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    while (dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.rfind("index.db", 0) == 0)
            ::unlink((directory + "/" + name).c_str());
    }
    ::closedir(listing);
}

void BM_RebuildIndex(benchmark::State& state) {
    QuietLog quiet;
    makeStore();
    const bool cold = state.range(0) == 1;
    std::uint64_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeIndexes();
        prepareCache(cold);
        state.ResumeTiming();
        std::ostringstream out, progress;
        const dvrStorageRebuild::Result result = dvrStorageRebuild::run(storeDirectory(), out, progress);
        if (!result.done)
            state.SkipWithError(out.str().c_str());
        records = result.records;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * storeBytes()));
    state.counters["records"] = static_cast<double>(records);
    state.SetLabel(cold ? "cold" : "warm");
}

void BM_CatPageFiles(benchmark::State& state) {
    makeStore();
    const bool cold = state.range(0) == 1;
    std::string command = "cat";
    for (std::uint32_t page = 0; page < pageFiles; ++page)
        command += " '" + pagePath(page) + "'";
    command += " > /dev/null";
    for (auto _ : state) {
        state.PauseTiming();
        prepareCache(cold);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * storeBytes()));
    state.SetLabel(cold ? "cold" : "warm");
}

// The recorder starts over a damaged index: it moves the index aside, finds the write position
// from the record headers of the newest page file, and records. Timed from the start of the
// file system to the first frame on the disk. The newest page file is full, so that frame goes
// to the start of the first page file, whose first record is put back afterwards.
void BM_FirstFrameAfterDamagedIndex(benchmark::State& state) {
    QuietLog quiet;
    makeStore();
    const bool cold = state.range(0) == 1;
    std::vector<char> firstRecord(dvrStoredRecord::prefixSize + frameSize);
    {
        std::ifstream page(pagePath(0), std::ios::binary);
        page.read(firstRecord.data(), static_cast<std::streamsize>(firstRecord.size()));
    }
    const std::vector<std::uint8_t> data(frameSize, 0x5a);
    dvrFrameRecord newFrame = frame(pageFiles * recordsPerPage() + 1000);
    double scanSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        removeIndexes();
        std::ofstream(indexPath(), std::ios::binary) << std::string(64 * 1024, 'Z');
        prepareCache(cold);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        dvrFileSystem::Options options;
        options.clock = [] { return std::int64_t{firstSecond} + 10 * 86400; };
        auto store = dvrFileSystem::open(storeDirectory() + "/mirdal.drv", storeDirectory(), options);
        if (!store) {
            state.SkipWithError("the store does not open");
            break;
        }
        scanSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        while (!store->addFrame(newFrame, data.data(), data.size()))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        while (store->storedFrames() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.PauseTiming();
        if (!(store->startPosition() == dvrWritePosition{0, pageFiles - 1, static_cast<std::uint32_t>(
                                                                                 recordsPerPage() *
                                                                                 (dvrStoredRecord::prefixSize + frameSize))}))
            state.SkipWithError("the recorder did not resume after the newest record");
        store.reset();
        std::fstream page(pagePath(0), std::ios::in | std::ios::out | std::ios::binary);
        page.write(firstRecord.data(), static_cast<std::streamsize>(firstRecord.size()));
        state.ResumeTiming();
    }
    state.counters["open_s"] = benchmark::Counter(scanSeconds / static_cast<double>(state.iterations()));
    state.SetLabel(cold ? "cold" : "warm");
}

} // namespace

BENCHMARK(BM_RebuildIndex)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CatPageFiles)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstFrameAfterDamagedIndex)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
