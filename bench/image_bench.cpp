/*
 * Benchmarks dvrImage's motion detection and its UYVY to RGB24 conversion, with libswscale's
 * conversion of the same picture as the yardstick and a plain 64 MiB memcpy as the memory
 * bandwidth ceiling. Each benchmark fills its input with seeded pseudo-random bytes before the
 * timed loop, so every run sees the same data and only the loop body is timed.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "cameras/image/dvrImage.h"

namespace {

// The same seed gives the same bytes on every run; only the low 8 bits of each 32-bit draw are
// kept.
void fillRandom(std::uint8_t* data, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(random());
}

// One detection per frame against a reference that differs everywhere (the worst case: every
// cell is summed).
void BM_MotionDetection(benchmark::State& state) {
    // range(0), range(1) and range(2) are the width, height and format of one Args line below.
    dvrImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), 1);
    fillRandom(image.captureBuffer(), image.frameSize(), 1);
    // The reference is taken from the seed 1 bytes, then the seed 2 bytes replace them, so the
    // frame detected differs from the reference almost everywhere.
    image.refreshReference();
    fillRandom(image.captureBuffer(), image.frameSize(), 2);
    // DoNotOptimize keeps each result alive, so the detection cannot be dropped as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(image.detect(2, 4, 8, 5, 7));
}
BENCHMARK(BM_MotionDetection)
    ->Args({352, 288, dvrImage::formatUYVY})
    ->Args({704, 576, dvrImage::formatUYVY})
    ->Args({640, 480, dvrImage::formatRGB24})
    ->Unit(benchmark::kMicrosecond);

void BM_UyvyToRgb24_Ours(benchmark::State& state) {
    dvrImage image(704, 576, dvrImage::formatUYVY, 1);
    fillRandom(image.captureBuffer(), image.frameSize(), 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(image.convert(dvrImage::formatRGB24, false));
    // Bytes are counted on the input picture, as in the libswscale benchmark, so the two
    // throughputs compare.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(image.frameSize()));
}
BENCHMARK(BM_UyvyToRgb24_Ours)->Unit(benchmark::kMicrosecond);

void BM_UyvyToRgb24_Swscale(benchmark::State& state) {
    const int width = 704, height = 576;
    std::vector<std::uint8_t> source(static_cast<std::size_t>(width) * height * 2);
    std::vector<std::uint8_t> output(static_cast<std::size_t>(width) * height * 3);
    fillRandom(source.data(), source.size(), 3);
    // Same size in and out, so only the colour conversion is measured; SWS_POINT picks
    // nearest-neighbour sampling, and the context is made outside the timed loop.
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_UYVY422, width, height, AV_PIX_FMT_RGB24,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    // Packed formats use a single plane; strides are bytes per row, 2 per pixel for UYVY (1408 at
    // 704) and 3 for RGB24 (2112).
    const std::uint8_t* sourcePlanes[] = {source.data()};
    const int sourceStrides[] = {width * 2};
    std::uint8_t* outputPlanes[] = {output.data()};
    const int outputStrides[] = {width * 3};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(context, sourcePlanes, sourceStrides, 0, height, outputPlanes, outputStrides));
    // Freed after the loop.
    sws_freeContext(context);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(source.size()));
}
BENCHMARK(BM_UyvyToRgb24_Swscale)->Unit(benchmark::kMicrosecond);

// The machine's memory bandwidth, for comparison with the detection's reads.
void BM_MemoryCopy(benchmark::State& state) {
    // 64 << 20 is 64 MiB per buffer, well beyond typical processor caches, so the copy goes
    // through main memory.
    std::vector<std::uint8_t> from(64 << 20, 1), to(64 << 20);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        // Makes the written bytes count as observed, so the compiler cannot remove the memcpy.
        benchmark::ClobberMemory();
    }
    // Doubled because each byte is read once and written once.
    state.SetBytesProcessed(state.iterations() * static_cast<long>(from.size()) * 2);
}
BENCHMARK(BM_MemoryCopy)->Unit(benchmark::kMillisecond);

} // namespace
