// The DXT1 colour fits on the same pictures, one thread: encoding speed of the blocks alone and
// the error of the decoded picture (RMSE in byte steps, of each channel and over all three). Default is the
// loader's own fit, Best the closer one, BestNear the first stage of the closer one alone (the
// closer fit as it was before its wider search). When the build found libsquish, its iterative
// cluster fit (its closest, with uniform channel weights) runs beside them on the same blocks,
// decoded by the same decoder.
//
// The photograph is read from the file named by ZQ_BENCH_PHOTOGRAPH (any PNG or JPEG the
// loader reads); without it those benchmarks are skipped. The fits are compared on
// astronaut.png (512x512, public domain, NASA) and coffee.png (600x400, CC0) as Debian's
// python3-skimage package 0.19.3-8 ships them; dxt_quality_photographs.sh beside this file
// fetches that package and runs the benchmark on both. The synthetic picture is made here.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/pixels/synthetic_picture.h"
#include "pixels/dxt_blocks.h"
#include "pixels/dxt_color_fit.h"
#include "pixels/surface_loading.h"
#include "texture/decoded_image.h"

#if defined(ZQ_HAVE_SQUISH)
#include <squish.h>
#endif

namespace {

// A picture cut into 4x4 blocks, opaque, block i from rows and columns of block i.
struct BlockPicture {
    std::vector<std::uint32_t> pixels;  // 16 per block
    std::size_t blocks = 0;
    std::string error;  // why there is none
};

BlockPicture CutIntoBlocks(const std::vector<std::uint32_t>& words, unsigned width, unsigned height) {
    BlockPicture picture;
    const unsigned columns = width / 4, rows = height / 4;
    picture.blocks = std::size_t{columns} * rows;
    picture.pixels.resize(picture.blocks * DxtBlockPixels);
    for (unsigned by = 0; by < rows; ++by) {
        for (unsigned bx = 0; bx < columns; ++bx) {
            std::uint32_t* block = &picture.pixels[(std::size_t{by} * columns + bx) * DxtBlockPixels];
            for (unsigned i = 0; i < DxtBlockPixels; ++i) {
                block[i] = words[std::size_t{by * 4 + i / 4} * width + bx * 4 + i % 4] | 0xFF000000u;
            }
        }
    }
    return picture;
}

BlockPicture Photograph() {
    BlockPicture picture;
    const char* path = std::getenv("ZQ_BENCH_PHOTOGRAPH");
    if (!path) {
        picture.error = "ZQ_BENCH_PHOTOGRAPH names no photograph";
        return picture;
    }
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DecodedImage image;
    if (bytes.empty() || FAILED(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr))) {
        picture.error = std::string("cannot read ") + path;
        return picture;
    }
    const UINT width = static_cast<UINT>(image.Rect.right - image.Rect.left);
    const UINT height = static_cast<UINT>(image.Rect.bottom - image.Rect.top);
    std::vector<std::uint32_t> words(std::size_t{width} * height);
    SurfaceRegion to;
    to.Pixels = words.data();
    to.Format = D3DFMT_A8R8G8B8;
    to.RowPitch = width * 4;
    to.Bounds = PixelBox{0, 0, width, height, 0, 1};
    to.Region = to.Bounds;
    SurfaceRegion from;
    from.Pixels = image.Pixels;
    from.Format = image.Format;
    from.RowPitch = image.Pitch;
    from.Region = PixelBox{static_cast<UINT>(image.Rect.left),
                           static_cast<UINT>(image.Rect.top),
                           static_cast<UINT>(image.Rect.right),
                           static_cast<UINT>(image.Rect.bottom),
                           0,
                           1};
    from.Bounds = from.Region;
    from.Palette = image.Palette;
    if (FAILED(ConvertAndFilter(to, from, ImageFilter::None))) {
        picture.error = "cannot convert the photograph";
        return picture;
    }
    return CutIntoBlocks(words, width, height);
}

const BlockPicture& Picture(bool photograph) {
    static const BlockPicture Photo = Photograph();
    static const BlockPicture Synthetic = CutIntoBlocks(SyntheticPicture(1024, 1024), 1024, 1024);
    return photograph ? Photo : Synthetic;
}

// RMSE of each of red, green and blue, and over all three, of the blocks decoded against the
// picture, as the counters of a benchmark.
void CountErrors(benchmark::State& state, const BlockPicture& picture, const std::vector<BYTE>& encoded) {
    double sums[3] = {0, 0, 0};  // blue, green, red
    for (std::size_t b = 0; b < picture.blocks; ++b) {
        std::uint32_t decoded[DxtBlockPixels];
        DecodeDxt1Block(&encoded[b * 8], decoded);
        for (unsigned i = 0; i < DxtBlockPixels; ++i) {
            const std::uint32_t original = picture.pixels[b * DxtBlockPixels + i];
            for (unsigned channel = 0; channel < 3; ++channel) {
                const unsigned shift = 8 * channel;
                const double d = static_cast<double>((original >> shift) & 255u) - ((decoded[i] >> shift) & 255u);
                sums[channel] += d * d;
            }
        }
    }
    const double pixels = 16.0 * static_cast<double>(picture.blocks);
    state.counters["RMSE"] = std::sqrt((sums[0] + sums[1] + sums[2]) / (3.0 * pixels));
    state.counters["RMSE red"] = std::sqrt(sums[2] / pixels);
    state.counters["RMSE green"] = std::sqrt(sums[1] / pixels);
    state.counters["RMSE blue"] = std::sqrt(sums[0] / pixels);
}

void EncodeDxt1(benchmark::State& state, bool photograph, DxtQuality quality) {
    const BlockPicture& picture = Picture(photograph);
    if (picture.blocks == 0) {
        state.SkipWithError(picture.error.empty() ? "the picture is empty" : picture.error.c_str());
        return;
    }
    std::vector<std::uint32_t> pixels = picture.pixels;  // opaque: encoding leaves them alone
    std::vector<BYTE> encoded(picture.blocks * 8);
    for (auto _ : state) {
        EncodeDxtBlockRow(D3DFMT_DXT1, reinterpret_cast<std::uint32_t(*)[DxtBlockPixels]>(pixels.data()),
                          picture.blocks, encoded.data(), quality);
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(16.0 * static_cast<double>(picture.blocks) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    CountErrors(state, picture, encoded);
}

// The closer fit's first stage through the same requests the row encoder makes for opaque
// DXT1 blocks, as many at a time.
void EncodeNear(benchmark::State& state, bool photograph) {
    const BlockPicture& picture = Picture(photograph);
    if (picture.blocks == 0) {
        state.SkipWithError(picture.error.empty() ? "the picture is empty" : picture.error.c_str());
        return;
    }
    constexpr std::size_t Chunk = 32;
    std::vector<BYTE> encoded(picture.blocks * 8);
    ColorFitRequest requests[Chunk];
    for (auto _ : state) {
        for (std::size_t start = 0; start < picture.blocks; start += Chunk) {
            const std::size_t count = std::min(Chunk, picture.blocks - start);
            for (std::size_t i = 0; i < count; ++i) {
                requests[i] = ColorFitRequest{&picture.pixels[(start + i) * DxtBlockPixels], &encoded[(start + i) * 8],
                                              0x00FFFFFFu, 0u, true};
            }
            FitColorBlocksBest(requests, count, BestFitSearch::Near);
        }
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(16.0 * static_cast<double>(picture.blocks) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    CountErrors(state, picture, encoded);
}

void PhotographDefault(benchmark::State& state) { EncodeDxt1(state, true, DxtQuality::Default); }
void PhotographBest(benchmark::State& state) { EncodeDxt1(state, true, DxtQuality::Best); }
void SyntheticDefault(benchmark::State& state) { EncodeDxt1(state, false, DxtQuality::Default); }
void SyntheticBest(benchmark::State& state) { EncodeDxt1(state, false, DxtQuality::Best); }
void PhotographBestNear(benchmark::State& state) { EncodeNear(state, true); }
void SyntheticBestNear(benchmark::State& state) { EncodeNear(state, false); }
BENCHMARK(PhotographDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(PhotographBestNear)->Unit(benchmark::kMillisecond);
BENCHMARK(PhotographBest)->Unit(benchmark::kMillisecond);
BENCHMARK(SyntheticDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(SyntheticBestNear)->Unit(benchmark::kMillisecond);
BENCHMARK(SyntheticBest)->Unit(benchmark::kMillisecond);

#if defined(ZQ_HAVE_SQUISH)
void EncodeSquish(benchmark::State& state, bool photograph) {
    const BlockPicture& picture = Picture(photograph);
    if (picture.blocks == 0) {
        state.SkipWithError(picture.error.empty() ? "the picture is empty" : picture.error.c_str());
        return;
    }
    // Its input order, bytes red, green, blue, alpha, made before timing.
    std::vector<std::uint8_t> rgba(picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t p = picture.pixels[i];
        rgba[4 * i] = static_cast<std::uint8_t>(p >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(p);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(p >> 24);
    }
    std::vector<BYTE> encoded(picture.blocks * 8);
    for (auto _ : state) {
        for (std::size_t b = 0; b < picture.blocks; ++b) {
            squish::Compress(&rgba[b * 64], &encoded[b * 8], squish::kDxt1 | squish::kColourIterativeClusterFit);
        }
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(16.0 * static_cast<double>(picture.blocks) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    CountErrors(state, picture, encoded);
}

void PhotographSquish(benchmark::State& state) { EncodeSquish(state, true); }
void SyntheticSquish(benchmark::State& state) { EncodeSquish(state, false); }
BENCHMARK(PhotographSquish)->Unit(benchmark::kMillisecond);
BENCHMARK(SyntheticSquish)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
