#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/codec/dvrFfmpegScaler.h"
#include "cameras/image/dvrFullRangePlanes.h"
#include "cameras/image/dvrImage.h"
#include "cameras/network/dvrCamera_network.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/network/dvrBoard_http.h"
#include "devices/network/dvrJpegDecoder.h"
#include "tests/support/cameras/dvrPsnr.h"
#include "tests/support/cameras/dvrSyntheticScene.h"
#include "tests/support/cameras/dvrTestHttpServer.h"
#include "tests/support/cameras/dvrTestJpeg.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// JPEG pictures decoded straight into planes: the same luminance as the way through RGB, and
// recordings made from them that ffmpeg plays frame for frame.
namespace {

using namespace std::chrono_literals;

// A picture as planar 4:2:0 with limited-range samples, laid out as dvrImage lays it out.
using Planes = std::vector<std::uint8_t>;

// The way pictures took before: JPEG to RGB, RGB to the encoder's 4:2:0 through libswscale.
Planes throughRgb(const std::vector<std::uint8_t>& jpeg, int width, int height) {
    dvrJpegDecoder decoder;
    dvrRgbPicture rgb;
    EXPECT_EQ(decoder.decode(jpeg.data(), jpeg.size(), rgb), dvrJpegDecoder::Result::decoded);
    Planes planes(dvrImage::frameBytes(dvrImage::formatPlanar420, width, height));
    SwsContext* scaler = dvrFfmpegScaler::make(width, height, AV_PIX_FMT_RGB24, true, AV_PIX_FMT_YUV420P, false);
    EXPECT_NE(scaler, nullptr);
    const std::uint8_t* source[4] = {rgb.pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {width * 3, 0, 0, 0};
    const std::uint8_t* target[4];
    int targetStrides[4];
    dvrFfmpegScaler::planesOf(planes.data(), dvrImage::formatPlanar420, width, height, target, targetStrides);
    sws_scale(scaler, source, sourceStrides, 0, height, const_cast<std::uint8_t**>(target), targetStrides);
    sws_freeContext(scaler);
    return planes;
}

Planes straightIntoPlanes(const std::vector<std::uint8_t>& jpeg) {
    dvrJpegDecoder decoder;
    dvrPlanarPicture picture;
    EXPECT_EQ(decoder.decodePlanes(jpeg.data(), jpeg.size(), picture), dvrJpegDecoder::Result::decoded);
    dvrFullRangePlanes::toLimitedPlanar420(picture.pixels.data(), picture.width, picture.height,
                                           picture.chromaFullHeight);
    picture.pixels.resize(dvrImage::frameBytes(dvrImage::formatPlanar420, picture.width, picture.height));
    return picture.pixels;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    Difference difference;
    long total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int d = std::abs(a[i] - b[i]);
        total += d;
        difference.largest = std::max(difference.largest, d);
    }
    difference.mean = static_cast<double>(total) / static_cast<double>(count);
    return difference;
}

struct SamplingCase {
    const char* name;
    int subsampling;
    int width, height;
};

TEST(dvrPlanarPictureTest, PlanesGiveTheLuminanceOfTheWayThroughRgb) {
    const SamplingCase cases[] = {
        {"4:2:0 CIF", TJSAMP_420, 352, 288},   {"4:2:0 odd", TJSAMP_420, 353, 289},
        {"4:2:2 odd", TJSAMP_422, 175, 143},   {"4:2:2 odd width", TJSAMP_422, 97, 64},
        {"4:4:4 through RGB", TJSAMP_444, 81, 47}, {"grey", TJSAMP_GRAY, 65, 49},
    };
    for (const SamplingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> jpeg =
            dvrTestJpeg::encode(dvrSyntheticScene(c.width, c.height).rgb(3, false), c.width, c.height, c.subsampling);
        const Planes old = throughRgb(jpeg, c.width, c.height);
        const Planes planar = straightIntoPlanes(jpeg);
        ASSERT_EQ(planar.size(), old.size());
        const dvrImage::PlaneLayout layout = dvrImage::planeLayout(dvrImage::formatPlanar420, c.width, c.height);
        // Luminance: only the rounding of the two colour conversions differs, and what RGB clips.
        Difference luma = compare(planar.data(), old.data(), layout.offset[1]);
        EXPECT_LE(luma.largest, 1);
        EXPECT_LT(luma.mean, 0.3);
        // Chroma: the same colours, filtered differently.
        Difference chroma = compare(planar.data() + layout.offset[1], old.data() + layout.offset[1],
                                    planar.size() - layout.offset[1]);
        EXPECT_LT(chroma.mean, 3.0);
    }
}

// Keeps every recorded frame.
class RecordingSink : public dvrFrameSink {
public:
    RecordingSink() { install(this); }
    ~RecordingSink() override { remove(this); }

    bool addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            frames_.emplace_back(data, data + size);
            codes_.push_back(record.code);
        }
        changed_.notify_all();
        return true;
    }
    bool waitForCount(std::size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, 20s, [&] { return frames_.size() >= count; });
    }
    std::vector<std::vector<std::uint8_t>> frames() {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> frames_;
    std::vector<std::uint32_t> codes_;
};

TEST(dvrPlanarPictureTest, RecordingsFromPlanesPlayFrameForFrameInFfmpeg) {
    if (!hasProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    constexpr int width = 352, height = 288;
    for (int subsampling : {TJSAMP_420, TJSAMP_422}) {
        SCOPED_TRACE(subsampling == TJSAMP_420 ? "4:2:0" : "4:2:2");
        dvrCapturedLog log;
        dvrTestHttpServer server;
        dvrSyntheticScene scene(width, height);
        std::vector<std::vector<std::uint8_t>> jpegs;
        std::vector<Planes> sources;
        for (int frame = 0; frame < 4; ++frame) {
            jpegs.push_back(dvrTestJpeg::encode(scene.rgb(frame * 5, false), width, height, subsampling));
            sources.push_back(straightIntoPlanes(jpegs.back()));
        }
        server.setFrames(jpegs);
        RecordingSink sink;
        dvrBoard_http board;
        ASSERT_TRUE(board.open());
        dvrCamera_network camera(&board);
        ASSERT_TRUE(camera.attach(0));
        camera.setName("Yard");
        for (const std::string& line :
             {std::string("ctype int 0"), "host string http://127.0.0.1:" + std::to_string(server.port()) + "/yard.jpg",
              std::string("framerate int 25"), std::string("codec int 0"), std::string("postframes int 1000"),
              std::string("enable int 1")})
            camera.applySet(dvrCommand::parse("set camera Yard " + line));
        // The first picture tells the camera its size.
        ASSERT_TRUE(camera.init());
        ASSERT_FALSE(camera.waitForFrame(0));
        camera.getSettings()->setInt("restartnow", 0);
        ASSERT_TRUE(camera.init());
        camera.start();
        ASSERT_TRUE(sink.waitForCount(12)) << log.all();
        camera.stop();

        const std::vector<std::vector<std::uint8_t>> frames = sink.frames();
        dvrTemporaryDirectory directory;
        const std::string stream = directory.file("yard.m4v");
        {
            std::ofstream out(stream, std::ios::binary);
            for (const auto& frame : frames)
                out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
        const std::string decoded = directory.file("yard.yuv");
        auto [status, output] = runShellCommand("ffmpeg -nostdin -v error -f m4v -i '" + stream +
                                                "' -f rawvideo -pix_fmt yuv420p '" + decoded + "'");
        ASSERT_EQ(status, 0) << output;
        std::ifstream in(decoded, std::ios::binary);
        const std::vector<std::uint8_t> pictures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t pictureBytes = dvrImage::frameBytes(dvrImage::formatPlanar420, width, height);
        ASSERT_EQ(pictures.size(), frames.size() * pictureBytes) << "one picture for every recorded frame";
        // Every decoded picture is one of the served ones, colours included.
        for (std::size_t n = 0; n < frames.size(); ++n) {
            double best = 0;
            for (const Planes& source : sources)
                best = std::max(best, dvrPsnr(pictures.data() + n * pictureBytes, source.data(), pictureBytes));
            EXPECT_GT(best, 30.0) << "frame " << n;
        }
    }
}

} // namespace
