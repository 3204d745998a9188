// Playback: seek to the first picture in a store of ten million index rows (warm and cold),
// decoding at speed 16 against ffmpeg decoding the same frames, seeking once a second while 16
// cameras record, and clip export against an ffmpeg remux of the same clip. Stores go to
// $MIRDAL_BENCH_DIR (default: the working directory)/playback-bench and are kept between runs
// (delete the directory to make them again).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"
#include "devices/xecap/dvrXecapPictureRenderer.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDBQuery_sql.h"
#include "storage/dvrFileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string benchDirectory() {
    const char* base = std::getenv("MIRDAL_BENCH_DIR");
    std::string directory = std::string(base ? base : ".") + "/playback-bench";
    ::mkdir(directory.c_str(), 0755);
    return directory;
}

bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

void removeTree(const std::string& path) {
    if (std::system(("rm -rf '" + path + "'").c_str()) != 0)
        std::abort();
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Processor seconds (user and system) of this process, or of its ended children.
double processorSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class QuietLog : public dvrLogTarget {
public:
    QuietLog() { dvrLog::setTarget(this); }
    ~QuietLog() override { dvrLog::setTarget(nullptr); }
    void write(dvrLogSeverity, const std::string&) override {}
};

// One camera's pictures of the simulated card, compressed once: a run of frames that starts
// with a key frame and is stored again and again (the decoder sees a real stream).
struct EncodedRun {
    int width = 352;
    int height = 288;
    std::string codec = "MPG4";
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<bool> keyFrames;
};

EncodedRun encodeRun(int input, int count, int keyInterval, int width = 352, int height = 288) {
    EncodedRun run;
    run.width = width;
    run.height = height;
    dvrImage image(width, height, dvrImage::formatUYVY, 2);
    auto codec = dvrCodec::create(run.codec, &image, dvrCodec::modeEncoder, keyInterval);
    codec->open();
    std::vector<std::uint8_t> picture;
    for (int frame = 0; frame < count; ++frame) {
        dvrXecapPictureRenderer::Scene scene;
        scene.width = width;
        scene.height = height;
        scene.input = input;
        scene.moving = true;
        scene.sequence = static_cast<std::uint64_t>(frame);
        scene.clock = "12:00:00";
        dvrXecapPictureRenderer::render(scene, picture);
        std::copy(picture.begin(), picture.end(), image.captureBuffer());
        codec->compress();
        run.frames.emplace_back(image.compressedBuffer(), image.compressedBuffer() + image.compressedSize());
        run.keyFrames.push_back(image.isKeyFrame());
    }
    return run;
}

dvrFrameRecord recordOf(const EncodedRun& run, std::size_t frame, std::int64_t time, int milliseconds, int input) {
    dvrFrameRecord record;
    record.compressedSize = static_cast<std::uint32_t>(run.frames[frame].size());
    record.width = static_cast<std::uint32_t>(run.width);
    record.height = static_cast<std::uint32_t>(run.height);
    record.keyFrame = run.keyFrames[frame] ? 1 : 0;
    record.code = dvrFrameRecord::codeOf(run.codec);
    record.seconds = static_cast<std::uint32_t>(time);
    record.milliseconds = static_cast<std::uint32_t>(milliseconds);
    record.boardId = 1;
    record.input = static_cast<std::uint32_t>(input);
    return record;
}

// Stores `seconds` seconds from `first` of every run's camera at 25 frames a second, frames
// interleaved as capture threads hand them over.
void recordRuns(dvrFileSystem& store, const std::vector<EncodedRun>& runs, std::int64_t first, std::int64_t seconds) {
    std::size_t frame = 0;
    for (std::int64_t second = 0; second < seconds; ++second)
        for (int slot = 0; slot < 25; ++slot, ++frame)
            for (std::size_t camera = 0; camera < runs.size(); ++camera) {
                const EncodedRun& run = runs[camera];
                const std::size_t at = frame % run.frames.size();
                const dvrFrameRecord record = recordOf(run, at, first + second, slot * 40, static_cast<int>(camera));
                while (!store.addFrame(record, run.frames[at].data(), run.frames[at].size()))
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
}

// Building stores commits every second; a recorder commits every ten.
std::unique_ptr<dvrFileSystem> openStore(const std::string& directory, const std::string& drives,
                                         std::chrono::milliseconds batchInterval = std::chrono::milliseconds(1000)) {
    ::mkdir(directory.c_str(), 0755);
    if (!exists(directory + "/mirdal.drv"))
        std::ofstream(directory + "/mirdal.drv") << drives;
    dvrFileSystem::Options options;
    options.inserter.batchInterval = batchInterval;
    options.inserter.maximumQueuedRows = 2000000;
    return dvrFileSystem::open(directory + "/mirdal.drv", directory, options);
}

// A store under the bench directory, made once (it is kept between runs) by recording the runs
// from `first` for `seconds`.
std::string keptStore(const std::string& name, const std::string& drives, std::int64_t first, std::int64_t seconds,
                      const std::function<std::vector<EncodedRun>()>& makeRuns) {
    const std::string path = benchDirectory() + "/" + name;
    if (exists(path + "/complete"))
        return path;
    removeTree(path);
    QuietLog quiet;
    const std::vector<EncodedRun> runs = makeRuns();
    {
        auto store = openStore(path, drives);
        recordRuns(*store, runs, first, seconds);
    }
    std::ofstream(path + "/complete") << "made\n";
    return path;
}

dvrPlaybackStore playbackStoreOf(const std::string& directory) {
    dvrPlaybackStore store;
    std::string reason;
    if (!dvrPlaybackStore::find(directory, store, reason))
        std::abort();
    store.readOnly = false;
    return store;
}

// Ten million index rows: 16 cameras at 25 frames a second, an hour (and a bit) on each of seven days.
constexpr std::int64_t largeBase = 1700000000 - 1700000000 % 86400 + 10 * 3600;
constexpr int largeDays = 7;
constexpr std::int64_t largeSecondsPerDay = 3572;

const std::string& largeStore() {
    static const std::string directory = [] {
        const std::string path = benchDirectory() + "/ten-million";
        if (!exists(path + "/complete")) {
            removeTree(path);
            QuietLog quiet;
            std::vector<EncodedRun> runs;
            for (int camera = 0; camera < 16; ++camera)
                runs.push_back(encodeRun(camera, 50, 25));
            const auto started = Clock::now();
            {
                auto store = openStore(path, "D\n64\n");
                for (int day = 0; day < largeDays; ++day)
                    recordRuns(*store, runs, largeBase + day * 86400, largeSecondsPerDay);
            }
            std::fprintf(stderr, "ten-million store made in %.0f s\n", seconds(Clock::now() - started));
            std::ofstream(path + "/complete") << "made\n";
        }
        return path;
    }();
    return directory;
}

std::int64_t rowCount(const std::string& directory) {
    const dvrPlaybackStore store = playbackStoreOf(directory);
    dvrDB_sqlite database(store.indexPath, dvrDB_sqlite::Access::readOnly);
    dvrDB_sql::Table table;
    database.queryTable(dvrDBQuery_sql("SELECT COUNT(*) AS rows FROM Datum"), table);
    return table["rows"].empty() ? 0 : std::atoll(table["rows"][0].c_str());
}

// Waits until the viewer camera shows the picture of the position; the time it took.
double untilShown(dvrView_local& view, dvrCameraPair camera, std::int64_t positionMilliseconds, Clock::time_point since) {
    for (int wait = 0; wait < 200000; ++wait) {
        for (dvrCamera_viewer* viewer : view.viewers())
            if (viewer->camera() == camera && viewer->lastShownMilliseconds() == positionMilliseconds)
                return seconds(Clock::now() - since);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

void BM_SeekToFirstPicture(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const std::string& directory = largeStore();
    QuietLog quiet;
    auto view = dvrView_local::open(playbackStoreOf(directory), {}, true);
    std::mt19937 random(42);
    std::uniform_int_distribution<std::int64_t> withinDay(60, largeSecondsPerDay - 60);
    std::uniform_int_distribution<int> day(0, largeDays - 1);
    std::uniform_int_distribution<int> nearby(2, 6);
    std::uniform_int_distribution<int> milliseconds(0, 999);
    while (!view->isDataReady())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    int currentDay = 0;
    std::int64_t position = largeBase + withinDay(random);
    view->seek(position, 0);
    untilShown(*view, {1, 0}, position * 1000, Clock::now());
    double allCameras = 0;
    for (auto _ : state) {
        if (cold) {
            int next = day(random);
            while (next == currentDay)
                next = day(random);
            currentDay = next;
            position = largeBase + currentDay * 86400 + withinDay(random);
        } else {
            position += nearby(random);
        }
        const int at = milliseconds(random);
        const auto started = Clock::now();
        view->seek(position, at);
        const double first = untilShown(*view, {1, 0}, position * 1000 + at, started);
        if (first < 0) {
            state.SkipWithError("no picture");
            break;
        }
        state.SetIterationTime(first);
        double last = first;
        for (int camera = 1; camera < 16; ++camera)
            last = std::max(last, untilShown(*view, {1, camera}, position * 1000 + at, started));
        allCameras += last;
    }
    state.counters["all_16_shown_ms"] = allCameras * 1000 / static_cast<double>(state.iterations());
    state.counters["index_rows"] = static_cast<double>(rowCount(directory));
}

// A store recorded by four CIF MPEG-4 cameras of the simulated card, two minutes, compressed
// frame by frame.
constexpr std::int64_t decodeBase = 1700100000;
constexpr std::int64_t decodeSeconds = 120;

const std::string& decodeStore() {
    static const std::string directory = keptStore("four-cameras", "D\n8\n", decodeBase, decodeSeconds, [] {
        std::vector<EncodedRun> runs;
        for (int camera = 0; camera < 4; ++camera)
            runs.push_back(encodeRun(camera, static_cast<int>(decodeSeconds * 25), 25));
        return runs;
    });
    return directory;
}

const std::string storageProgram = MIRDAL_STORAGE_PROGRAM;

// Exports camera `input` of the store over [from, to]; the clip's path.
std::string exportClip(const std::string& directory, int input, std::int64_t from, std::int64_t to,
                       const std::string& name) {
    auto text = [](std::int64_t time) {
        std::time_t when = static_cast<std::time_t>(time);
        std::tm parts{};
        localtime_r(&when, &parts);
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts);
        return std::string(buffer);
    };
    const std::string clip = benchDirectory() + "/" + name;
    ::unlink(clip.c_str());
    const std::string command = storageProgram + " export '" + directory + "' --camera 1:" + std::to_string(input) +
                                " --from '" + text(from) + "' --to '" + text(to) + "' '" + clip + "' >/dev/null";
    if (std::system(command.c_str()) != 0)
        std::abort();
    return clip;
}

std::int64_t decodedFrames(dvrView_local& view) {
    std::int64_t total = 0;
    for (dvrCamera_viewer* viewer : view.viewers())
        total += static_cast<std::int64_t>(viewer->decodedFrames());
    return total;
}

std::int64_t shownPictures(dvrView_local& view) {
    std::int64_t total = 0;
    for (dvrCamera_viewer* viewer : view.viewers())
        total += static_cast<std::int64_t>(viewer->shownPictures());
    return total;
}

// Recording milliseconds between the position and the oldest picture a camera shows.
std::int64_t pictureLag(dvrView_local& view) {
    const dvrView::Position at = view.position();
    std::int64_t oldest = at.seconds * 1000 + at.milliseconds;
    for (dvrCamera_viewer* viewer : view.viewers())
        oldest = std::min(oldest, viewer->lastShownMilliseconds());
    return at.seconds * 1000 + at.milliseconds - oldest;
}

// Frames a viewer camera must decode to show the position are those from the key frame before
// it; frames of groups passed over are not decoded. The decoding capacity is counted per
// processor second (the machine is shared); keeping up is the lag of the pictures behind the
// position, in recording time.
void BM_PlayAtSpeed16(benchmark::State& state) {
    const std::string& directory = decodeStore();
    QuietLog quiet;
    double perProcessorSecond = 0, lagTotal = 0, lagWorst = 0, pictures = 0, pace = 0, lagSamples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = dvrView_local::open(playbackStoreOf(directory), {}, true);
        while (!view->isDataReady())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        view->seek(decodeBase + 2, 0);
        untilShown(*view, {1, 3}, (decodeBase + 2) * 1000, Clock::now());
        const std::int64_t decodedBefore = decodedFrames(*view);
        const std::int64_t shownBefore = shownPictures(*view);
        const dvrView::Position start = view->position();
        state.ResumeTiming();
        // The viewer window ticks every 20 ms; five seconds of wall time play 80 seconds.
        view->setSpeed(16);
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        const auto started = Clock::now();
        while (Clock::now() - started < std::chrono::seconds(5)) {
            view->tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (Clock::now() - started > std::chrono::milliseconds(500)) {
                const double lag = static_cast<double>(pictureLag(*view));
                lagTotal += lag;
                lagWorst = std::max(lagWorst, lag);
                ++lagSamples;
            }
        }
        view->setSpeed(0);
        const double wall = seconds(Clock::now() - started);
        const double processor = processorSeconds(RUSAGE_SELF) - processorBefore;
        state.PauseTiming();
        const dvrView::Position end = view->position();
        pace = static_cast<double>((end.seconds - start.seconds) * 1000 + end.milliseconds - start.milliseconds) / 1000 / wall;
        perProcessorSecond = static_cast<double>(decodedFrames(*view) - decodedBefore) / processor;
        pictures = static_cast<double>(shownPictures(*view) - shownBefore) / wall / 4;
        view.reset();
        state.ResumeTiming();
    }
    state.counters["decoded_per_cpu_s"] = perProcessorSecond;
    state.counters["played_s_per_wall_s"] = pace;
    state.counters["pictures_per_camera_s"] = pictures;
    state.counters["lag_ms_mean"] = lagTotal / std::max(1.0, lagSamples);
    state.counters["lag_ms_worst"] = lagWorst;
}

// The physical reference: ffmpeg decodes the same frames (the four cameras' clips of the span
// played above), one thread like the viewer cameras, and with its own threads.
void BM_FfmpegDecode(benchmark::State& state) {
    const std::string& directory = decodeStore();
    const int threads = static_cast<int>(state.range(0));
    std::vector<std::string> clips;
    for (int camera = 0; camera < 4; ++camera)
        clips.push_back(exportClip(directory, camera, decodeBase + 2, decodeBase + 81, "decode" + std::to_string(camera) + ".mp4"));
    const double frames = 4.0 * 80 * 25;
    double total = 0;
    const double processorBefore = processorSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const auto started = Clock::now();
        for (const std::string& clip : clips) {
            const std::string command = "ffmpeg -v error " + (threads ? "-threads " + std::to_string(threads) + " " : std::string()) +
                                        "-i '" + clip + "' -f null - </dev/null";
            if (std::system(command.c_str()) != 0)
                state.SkipWithError("ffmpeg failed");
        }
        total += seconds(Clock::now() - started);
    }
    state.counters["decoded_fps"] = frames * static_cast<double>(state.iterations()) / total;
    state.counters["decoded_per_cpu_s"] =
        frames * static_cast<double>(state.iterations()) / (processorSeconds(RUSAGE_CHILDREN) - processorBefore);
}

// Sixteen cameras record at 25 frames a second, as capture threads do (a refused frame is tried
// again every 5 ms, up to 100 times, then given up), while a view seeks once a second for a
// minute to random times of the ten minutes recorded before.
void BM_SeekWhileRecording(benchmark::State& state) {
    QuietLog quiet;
    for (auto _ : state) {
        const std::string path = benchDirectory() + "/recording";
        removeTree(path);
        std::vector<EncodedRun> runs;
        for (int camera = 0; camera < 16; ++camera)
            runs.push_back(encodeRun(camera, 50, 25));
        auto store = openStore(path, "D\n16\n", std::chrono::milliseconds(10000));
        const std::int64_t now = std::time(nullptr);
        recordRuns(*store, runs, now - 660, 600);
        // The ten minutes are in the index before the minute measured starts.
        while (store->queuedRows() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::atomic<bool> recording{true};
        std::atomic<std::uint64_t> dropped{0}, stored{0};
        std::vector<std::thread> cameras;
        for (int camera = 0; camera < 16; ++camera)
            cameras.emplace_back([&, camera] {
                auto next = std::chrono::system_clock::now();
                for (std::size_t frame = 0; recording; ++frame) {
                    next += std::chrono::milliseconds(40);
                    std::this_thread::sleep_until(next);
                    const auto wall = std::chrono::system_clock::now().time_since_epoch();
                    const std::int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
                    const EncodedRun& run = runs[static_cast<std::size_t>(camera)];
                    const std::size_t at = frame % run.frames.size();
                    const dvrFrameRecord record =
                        recordOf(run, at, milliseconds / 1000, static_cast<int>(milliseconds % 1000), camera);
                    int tries = 0;
                    while (!store->addFrame(record, run.frames[at].data(), run.frames[at].size()) && ++tries < 100)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    (tries < 100 ? stored : dropped)++;
                }
            });
        dvrPlaybackStore playback = playbackStoreOf(path);
        playback.fileSystem = store.get();
        auto view = dvrView_local::open(playback, {}, true);
        std::mt19937 random(7);
        std::uniform_int_distribution<std::int64_t> past(now - 650, now - 70);
        std::size_t backlog = 0;
        int seeks = 0;
        const auto started = Clock::now();
        while (Clock::now() - started < std::chrono::seconds(60)) {
            const std::int64_t position = past(random);
            const auto seekStarted = Clock::now();
            view->seek(position, 0);
            while (Clock::now() - seekStarted < std::chrono::seconds(1)) {
                backlog = std::max(backlog, store->queuedRows());
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            for (dvrCamera_viewer* viewer : view->viewers())
                if (viewer->camera() == dvrCameraPair{1, 0} && viewer->lastShownMilliseconds() == position * 1000)
                    ++seeks; // shown within the second
        }
        recording = false;
        for (std::thread& camera : cameras)
            camera.join();
        view.reset();
        state.counters["dropped_frames"] = static_cast<double>(dropped.load());
        state.counters["stored_frames"] = static_cast<double>(stored.load());
        state.counters["lost_by_store"] = static_cast<double>(store->lostFrames());
        state.counters["max_inserter_backlog_rows"] = static_cast<double>(backlog);
        state.counters["seeks_shown_within_1s"] = static_cast<double>(seeks);
        store.reset();
        removeTree(path);
    }
}

// Export: four D1 MPEG-4 cameras recorded for five minutes; one camera's clip of it.
constexpr std::int64_t exportBase = 1700200000;
constexpr std::int64_t exportSeconds = 300;

const std::string& exportStore() {
    static const std::string directory = keptStore("export", "D\n8\n", exportBase, exportSeconds, [] {
        std::vector<EncodedRun> runs;
        for (int camera = 0; camera < 4; ++camera)
            runs.push_back(encodeRun(camera, 50, 10, 704, 576));
        return runs;
    });
    return directory;
}

void BM_ExportClip(benchmark::State& state) {
    const std::string& directory = exportStore();
    std::string clip;
    for (auto _ : state)
        clip = exportClip(directory, 0, exportBase, exportBase + exportSeconds - 1, "export.mkv");
    struct stat status{};
    ::stat(clip.c_str(), &status);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * status.st_size);
}

// The reference: ffmpeg remuxes the exported clip (reads and writes the same bytes).
void BM_FfmpegRemux(benchmark::State& state) {
    const std::string& directory = exportStore();
    const std::string clip = exportClip(directory, 0, exportBase, exportBase + exportSeconds - 1, "export.mkv");
    const std::string copy = benchDirectory() + "/remux.mkv";
    for (auto _ : state) {
        const std::string command = "ffmpeg -v error -y -i '" + clip + "' -c copy '" + copy + "' </dev/null";
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    struct stat status{};
    ::stat(clip.c_str(), &status);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * status.st_size);
}

} // namespace

BENCHMARK(BM_SeekToFirstPicture)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlayAtSpeed16)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FfmpegDecode)->ArgName("threads")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SeekWhileRecording)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportClip)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegRemux)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
