#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cameras/stream/dvrMpeg4Splitter.h"
#include "tests/support/cameras/dvrTestMpeg4Stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SplitFrame {
    Bytes bytes;
    bool keyFrame;
    bool operator==(const SplitFrame&) const = default;
};

// Feeds the stream in chunks whose sizes repeat the pattern.
std::vector<SplitFrame> split(dvrMpeg4Splitter& splitter, const Bytes& stream,
                              const std::vector<std::size_t>& chunks) {
    std::vector<SplitFrame> frames;
    std::size_t offset = 0;
    for (std::size_t turn = 0; offset < stream.size(); ++turn) {
        std::size_t size = std::min(chunks[turn % chunks.size()], stream.size() - offset);
        splitter.feed(stream.data() + offset, size, [&](const dvrMpeg4Splitter::Frame& frame) {
            frames.push_back({Bytes(frame.data, frame.data + frame.size), frame.keyFrame});
        });
        offset += size;
    }
    return frames;
}

bool contains(const Bytes& bytes, std::uint8_t code) {
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == code)
            return true;
    return false;
}

struct ChunkCase {
    const char* name;
    std::vector<std::size_t> chunks;
};

class dvrMpeg4SplitterChunks : public testing::TestWithParam<ChunkCase> {
protected:
    static void SetUpTestSuite() {
        frames_ = new std::vector<dvrTestMpeg4Frame>(dvrTestMpeg4Stream::encode(320, 240, 24, 10));
    }
    static void TearDownTestSuite() { delete frames_; }
    static std::vector<dvrTestMpeg4Frame>* frames_;
};
std::vector<dvrTestMpeg4Frame>* dvrMpeg4SplitterChunks::frames_ = nullptr;

TEST_P(dvrMpeg4SplitterChunks, GivesTheEncodersFramesWithTheirKeyFlags) {
    const std::vector<dvrTestMpeg4Frame>& encoded = *frames_;
    ASSERT_EQ(encoded.size(), 24u);
    std::vector<SplitFrame> expected;
    for (const dvrTestMpeg4Frame& frame : encoded)
        expected.push_back({frame.bytes, frame.keyFrame});

    dvrMpeg4Splitter splitter(dvrTestMpeg4Stream::join(encoded).size());
    std::vector<SplitFrame> frames = split(splitter, dvrTestMpeg4Stream::join(encoded), GetParam().chunks);

    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_EQ(frames[index].keyFrame, expected[index].keyFrame);
        EXPECT_TRUE(frames[index].bytes == expected[index].bytes);
        // Key frames carry their VOL header (start codes 20-2F) in front of the VOP; others do not.
        bool hasVol = false;
        for (std::uint8_t code = 0x20; code <= 0x2F; ++code)
            hasVol = hasVol || contains(frames[index].bytes, code);
        EXPECT_EQ(hasVol, expected[index].keyFrame);
    }
    EXPECT_TRUE(frames[0].keyFrame);
    EXPECT_TRUE(frames[10].keyFrame);
    EXPECT_FALSE(frames[11].keyFrame);
    EXPECT_EQ(splitter.oversizeFrames(), 0);
}

INSTANTIATE_TEST_SUITE_P(Chunkings, dvrMpeg4SplitterChunks,
                         testing::Values(ChunkCase{"Whole", {1u << 24}}, ChunkCase{"Bytes", {1}},
                                         ChunkCase{"Sevens", {7}}, ChunkCase{"Blocks", {2048}},
                                         ChunkCase{"Large", {5000}},
                                         ChunkCase{"Mixed", {1, 7, 2048, 5000, 2, 3}}),
                         [](const testing::TestParamInfo<ChunkCase>& info) {
                             return std::string(info.param.name);
                         });

// Hand-made frames: a start code, a first byte whose top two bits give the coding type (for a
// VOP), then filler bytes that never form a start code.
Bytes unit(std::uint8_t code, std::uint8_t first, std::size_t size, std::uint8_t filler) {
    Bytes bytes = {0x00, 0x00, 0x01, code, first};
    bytes.resize(std::max<std::size_t>(size, bytes.size()), filler);
    return bytes;
}
Bytes iVop(std::size_t size, std::uint8_t filler) {
    return unit(0xB6, 0x10, size, filler);
}
Bytes pVop(std::size_t size, std::uint8_t filler) {
    return unit(0xB6, 0x50, size, filler);
}
Bytes gov() {
    return unit(0xB3, 0x00, 12, 0x22);
}
Bytes operator+(Bytes left, const Bytes& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

struct ScriptCase {
    const char* name;
    std::size_t limit;
    Bytes stream;
    std::vector<SplitFrame> expected;
    std::int64_t oversizeEpisodes;
};

class dvrMpeg4SplitterScripts : public testing::TestWithParam<ScriptCase> {};

TEST_P(dvrMpeg4SplitterScripts, SplitsAsExpectedWhateverTheChunks) {
    const ScriptCase& c = GetParam();
    for (std::vector<std::size_t> chunks : {std::vector<std::size_t>{1}, {3}, {4096}}) {
        SCOPED_TRACE("chunk " + std::to_string(chunks[0]));
        dvrMpeg4Splitter splitter(c.limit);
        EXPECT_EQ(split(splitter, c.stream + Bytes{0, 0, 1, 0xB1}, chunks), c.expected);
        EXPECT_EQ(splitter.oversizeEpisodes(), c.oversizeEpisodes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, dvrMpeg4SplitterScripts,
    testing::Values(
        // Bytes before the first start code belong to no frame.
        ScriptCase{"GarbageBeforeTheFirstStartCode",
                   1000,
                   Bytes(50, 0x33) + iVop(20, 1) + pVop(20, 2),
                   {{iVop(20, 1), true}, {pVop(20, 2), false}},
                   0},
        // A GOV after a P-frame ends it and opens the next frame.
        ScriptCase{"HeadersJoinTheNextVop",
                   1000,
                   iVop(20, 1) + pVop(20, 2) + gov() + iVop(20, 3),
                   {{iVop(20, 1), true}, {pVop(20, 2), false}, {gov() + iVop(20, 3), true}},
                   0},
        // Too large: dropped, the P-frame after it too (it refers to the dropped one), and the
        // next key frame with its header recovers.
        ScriptCase{"OversizeFrameIsDroppedUntilTheNextKeyFrame",
                   1000,
                   iVop(100, 1) + pVop(5000, 2) + pVop(100, 3) + gov() + iVop(100, 4) + pVop(100, 5),
                   {{iVop(100, 1), true}, {gov() + iVop(100, 4), true}, {pVop(100, 5), false}},
                   1},
        // Two oversize frames in a row are one episode.
        ScriptCase{"OversizeRunIsOneEpisode",
                   1000,
                   pVop(3000, 2) + iVop(3000, 3) + iVop(100, 4),
                   {{iVop(100, 4), true}},
                   1},
        // A frame of exactly the limit passes.
        ScriptCase{"FrameAtTheLimitPasses",
                   1000,
                   iVop(1000, 1) + pVop(1000, 2),
                   {{iVop(1000, 1), true}, {pVop(1000, 2), false}},
                   0}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

} // namespace
