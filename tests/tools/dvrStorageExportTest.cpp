/*
 * Runs the storage program's export and list commands as shell processes against one store that
 * the suite records once, then checks the results with ffprobe and ffmpeg. SetUpTestSuite writes a
 * settings file naming three cameras and records frames into the shared store_, while each test
 * gets a fresh output_ directory. exportClip builds the command line, expectedRows works out from
 * the store's index which frames a clip should hold, and outputFiles lists what a failed export
 * left in output_. The tests compare the program's exit status and report text against these.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

#include "storage/dvrIndexRow.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/playback/dvrRecordedStore.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tools/storage/dvrLocalTimeText.h"

namespace {

// Start of every recording in seconds since the epoch; every span in the tests is an offset from
// it.
constexpr std::int64_t base = 1700000000;
// Path of the storage program under test, supplied by the build as a macro.
const std::string program = MIRDAL_STORAGE_PROGRAM;

// A camera on device 0 at the given input, with a key frame every 10 frames.
dvrRecordedStore::Camera camera(int input, const char* codec) {
    dvrRecordedStore::Camera made;
    made.pair = {0, input};
    made.codec = codec;
    made.keyInterval = 10;
    return made;
}

// Single quotes keep blanks in paths and in the formatted times inside one shell argument.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A store recorded by the cameras of a settings file: Entrance (MPEG-4, 10 fps, 0-19 s and
// 40-49 s, and one frame two days later), Corridor (MJPEG, 5 fps, 0-9 s) and Yard (Theora,
// 5 fps, 0-9 s).
class dvrStorageExportTest : public ::testing::Test {
protected:
    // Recording runs once for the whole suite. Entrance gets 20 s at 10 fps (200 frames), then 10
    // s at 10 fps from base + 40 (100 frames), then one frame, so 301 in all. Corridor and Yard
    // get 10 s at 5 fps, 50 frames each.
    static void SetUpTestSuite() {
        store_ = new dvrRecordedStore();
        const std::string settings = store_->settingsDirectory() + "/settings.mrd";
        FILE* file = std::fopen(settings.c_str(), "w");
        std::fputs("addcard xecap DemoCard\n"
                   "addcamera DemoCard 0 Entrance 10\n"
                   "addcamera DemoCard 1 Corridor 10\n"
                   "addcamera DemoCard 2 Yard 10\n",
                   file);
        std::fclose(file);
        store_->record({entrance()}, base, 20, 10);
        store_->record({corridor(), yard()}, base, 10, 5);
        store_->record({entrance()}, base + 40, 10, 10);
        store_->recordFrame(entrance(), base + 2 * 86400, 0);
        // Closed before any test starts the program, which reads the store from outside this
        // process.
        store_->close();
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
    }

    static dvrRecordedStore::Camera entrance() { return camera(0, "MPG4"); }
    static dvrRecordedStore::Camera corridor() { return camera(1, "MJPG"); }
    static dvrRecordedStore::Camera yard() { return camera(2, "THEO"); }

    // The same local-time text the program's --from and --to take; the list test uses its first 10
    // characters as the day.
    static std::string time(std::int64_t seconds) { return dvrLocalTimeText::format(seconds); }

    // Returns the exit status and captured output from runShellCommand.
    std::pair<int, std::string> exportClip(const std::string& directory, const std::string& cameraName,
                                           std::int64_t from, std::int64_t to, const std::string& output) {
        return runShellCommand(program + " export " + quoted(directory) + " --camera " + quoted(cameraName) +
                               " --from " + quoted(time(from)) + " --to " + quoted(time(to)) + " " + quoted(output));
    }

    // The rows a clip of the camera over [from, to] holds: from the first key frame on.
    static std::vector<dvrIndexRow> expectedRows(dvrCameraPair pair, std::int64_t from, std::int64_t to) {
        // Rows in the span before the first key frame (flags bit 1) are skipped; after that every
        // row of the camera in the span counts. row.time is in whole seconds, so every frame
        // within the second `to` is included.
        std::vector<dvrIndexRow> rows;
        for (const dvrIndexRow& row : readAllRows(store_->indexPath()))
            if (row.device == pair.device && row.input == pair.input && row.time >= from && row.time <= to &&
                (!rows.empty() || (row.flags & 1)))
                rows.push_back(row);
        return rows;
    }

    // Files in the output directory: no half-written clip may be left behind.
    std::vector<std::string> outputFiles() const {
        std::vector<std::string> names;
        // A directory that cannot be opened gives an empty list.
        if (DIR* directory = ::opendir(output_.path().c_str())) {
            while (dirent* entry = ::readdir(directory))
                if (entry->d_name[0] != '.')
                    names.push_back(entry->d_name);
            ::closedir(directory);
        }
        return names;
    }

    // Shared by every test of the suite; created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static dvrRecordedStore* store_;
    // Fresh for each test, so files from one test never show up in another test's outputFiles.
    dvrTemporaryDirectory output_;
};

dvrRecordedStore* dvrStorageExportTest::store_ = nullptr;

TEST_F(dvrStorageExportTest, ClipHoldsTheSpansFramesWithTheirTimesAndAnyPlayerOpensIt) {
    // Camera names are given as the program takes them. "entrance" in lower case and "0:1" as
    // device:input must also be accepted. pair is used only to work out the expected rows.
    struct Case {
        const char* camera;
        dvrCameraPair pair;
        std::int64_t from, to;
        const char* file;
        const char* codec;
    } cases[] = {
        {"Entrance", {0, 0}, base + 2, base + 45, "entrance.mp4", "mpeg4"}, // over a gap of 20 s
        {"entrance", {0, 0}, base + 5, base + 8, "entrance.mkv", "mpeg4"},
        {"0:1", {0, 1}, base + 1, base + 9, "corridor.mkv", "mjpeg"},
        {"Yard", {0, 2}, base, base + 9, "yard.mkv", "theora"},
    };
    // Both tools are required to inspect the clips; without them the test fails.
    ASSERT_TRUE(hasProgram("ffprobe") && hasProgram("ffmpeg"));
    for (const Case& c : cases) {
        const std::string clip = output_.file(c.file);
        auto [status, report] = exportClip(store_->settingsDirectory(), c.camera, c.from, c.to, clip);
        ASSERT_EQ(status, 0) << c.file << ": " << report;
        const std::vector<dvrIndexRow> rows = expectedRows(c.pair, c.from, c.to);
        // More than 10 rows, so rows[size - 2] below exists.
        ASSERT_GT(rows.size(), 10u);
        // The report must give exactly the frame count that expectedRows worked out.
        EXPECT_NE(report.find("exported " + std::to_string(rows.size()) + " frames"), std::string::npos)
            << c.file << ": " << report;
        auto [probeStatus, probe] = runShellCommand(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames "
            "-show_entries format=duration -of default=noprint_wrappers=1 " + quoted(clip));
        ASSERT_EQ(probeStatus, 0) << probe;
        EXPECT_NE(probe.find("codec_name=" + std::string(c.codec)), std::string::npos) << c.file << ": " << probe;
        // The trailing newline stops a count such as 35 from matching 350.
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(rows.size()) + "\n"), std::string::npos)
            << c.file << ": " << probe;
        // From the first frame to the last, and the last frame lasts as long as the one before it.
        const std::int64_t first = rows.front().time * 1000 + rows.front().milliseconds;
        const std::int64_t last = rows.back().time * 1000 + rows.back().milliseconds;
        // The gap between the last two frames. At 10 fps it is 100 ms, so frames at 2000 to 5900
        // ms should give a clip lasting 5900 - 2000 + 100 = 4000 ms.
        const std::int64_t lastStep = last - (rows[rows.size() - 2].time * 1000 + rows[rows.size() - 2].milliseconds);
        const double expected = static_cast<double>(last - first + lastStep) / 1000;
        const std::size_t at = probe.find("duration=");
        ASSERT_NE(at, std::string::npos) << probe;
        // at + 9 skips "duration=". ffprobe reports seconds, so 0.05 allows 50 ms of rounding.
        EXPECT_NEAR(std::atof(probe.c_str() + at + 9), expected, 0.05) << c.file << ": " << probe;
        // Decodes the whole clip into the null muxer. With -v error only errors are printed, so
        // empty output means every frame decoded.
        auto [decodeStatus, decoded] = runShellCommand("ffmpeg -v error -i " + quoted(clip) + " -f null -");
        EXPECT_EQ(decodeStatus, 0) << c.file << ": " << decoded;
        EXPECT_EQ(decoded, "") << c.file;
    }
}

TEST_F(dvrStorageExportTest, FailuresSayWhyAndLeaveNoFileBehind) {
    dvrTemporaryDirectory noStore;
    // "missing" is never created, so this output path cannot be opened.
    const std::string missingDirectory = output_.path() + "/missing/clip.mp4";
    // The empty span base + 25 to base + 35 falls in the gap between Entrance's two recordings.
    struct Case {
        const char* name;
        std::string directory;
        const char* camera;
        std::int64_t from, to;
        std::string output;
        std::string message;
    } cases[] = {
        {"empty span", store_->settingsDirectory(), "Entrance", base + 25, base + 35, output_.file("a.mp4"),
         "Entrance (0:0) has no recordings from"},
        {"unknown camera", store_->settingsDirectory(), "Lobby", base, base + 5, output_.file("b.mp4"),
         "no camera \"Lobby\" in the settings"},
        {"no store", noStore.path(), "Entrance", base, base + 5, output_.file("c.mp4"),
         "cannot read the recording store"},
        {"unwritable output", store_->settingsDirectory(), "Entrance", base, base + 5, missingDirectory,
         "cannot write " + missingDirectory},
        {"MJPEG into .mp4", store_->settingsDirectory(), "Corridor", base, base + 5, output_.file("d.mp4"),
         "frames of codec MJPG cannot go into an .mp4 file; use .mkv"},
        {"neither .mp4 nor .mkv", store_->settingsDirectory(), "Entrance", base, base + 5, output_.file("e.avi"),
         "the output must be an .mp4 or .mkv file"},
        {"span backwards", store_->settingsDirectory(), "Entrance", base + 5, base, output_.file("f.mp4"),
         "the span ends before it starts"},
    };
    for (const Case& c : cases) {
        auto [status, report] = exportClip(c.directory, c.camera, c.from, c.to, c.output);
        EXPECT_NE(status, 0) << c.name;
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        // Checked after every case, so each failure must leave output_ empty.
        EXPECT_EQ(outputFiles(), std::vector<std::string>{}) << c.name;
    }
    // The --from value has month 13. This bad argument must give exit status 2, while the cases
    // above only need a non-zero status.
    auto [status, report] = runShellCommand(program + " export " + quoted(store_->settingsDirectory()) +
                                            " --camera Entrance --from 2023-13-01 --to 2023-11-14 x.mp4");
    EXPECT_EQ(status, 2);
    EXPECT_NE(report.find("is not a time of the form YYYY-MM-DD HH:MM:SS"), std::string::npos) << report;
}

TEST_F(dvrStorageExportTest, ListShowsEveryCameraWithItsDaysAndSpan) {
    auto [status, report] = runShellCommand(program + " list " + quoted(store_->settingsDirectory()));
    ASSERT_EQ(status, 0) << report;
    // The day is the date part, the first 10 characters of the local-time text.
    const std::string firstDay = time(base).substr(0, 10);
    const std::string laterDay = time(base + 2 * 86400).substr(0, 10);
    // Yard's expected text ends after its frame span, so its days line is not checked.
    const std::string expected[] = {
        "camera 0:0 \"Entrance\": 301 frames from " + time(base) + " to " + time(base + 2 * 86400) + "\n  days: " +
            firstDay + " " + laterDay + "\n",
        "camera 0:1 \"Corridor\": 50 frames from " + time(base) + " to " + time(base + 9) + "\n  days: " + firstDay +
            "\n",
        "camera 0:2 \"Yard\": 50 frames from " + time(base) + " to " + time(base + 9) + "\n",
    };
    // Each expected block only has to appear somewhere in the report, in any order.
    for (const std::string& line : expected)
        EXPECT_NE(report.find(line), std::string::npos) << line << "\nin:\n" << report;
}

} // namespace
