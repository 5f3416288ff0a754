// Single-threaded throughput of the conversion and filter paths and of DXT coding.
#include <benchmark/benchmark.h>

#include <cstring>
#include <cstdint>
#include <vector>

#include "bench/pixels/synthetic_picture.h"
#include "pixels/surface_loading.h"
#include "pixels/triangle_kernels.h"

namespace {

// Owns the pixels of one benchmark picture. The constructor reserves pitch times height bytes,
// which fits one pitch per pixel row; the DXT benchmarks resize bytes afterwards because their
// pitch covers four pixel rows.
struct Image {
    Image(D3DFORMAT f, UINT w, UINT h, UINT rowPitch)
        : format(f), width(w), height(h), pitch(rowPitch), bytes(std::size_t{rowPitch} * h) {}

    // A region over the whole image; for DXT the pitch counts rows of blocks.
    SurfaceRegion Region() {
        // The region only points into bytes, so it must not outlive the image or a resize that
        // moves the buffer. The callers below build one right before each conversion.
        SurfaceRegion region;
        region.Pixels = bytes.data();
        region.Format = format;
        region.RowPitch = pitch;
        region.Bounds = PixelBox{0, 0, width, height, 0, 1};
        region.Region = region.Bounds;
        return region;
    }

    D3DFORMAT format;
    UINT width, height, pitch;
    std::vector<BYTE> bytes;
};

// Rows are packed with no padding, so width * 4 is the pitch and the words copy over in one piece.
Image PhotographLike(UINT width, UINT height) {
    Image image(D3DFMT_A8R8G8B8, width, height, width * 4);
    const std::vector<std::uint32_t> words = SyntheticPicture(width, height);
    std::memcpy(image.bytes.data(), words.data(), words.size() * 4);
    return image;
}

// Takes the pixels of a single iteration: the invariant-rate flag makes the library multiply by
// the iteration count and divide by the time. A 1024x1024 picture passes 1.048576.
void ReportPixels(benchmark::State& state, double pixelsPerIteration) {
    state.counters["Mpixel/s"] = benchmark::Counter(pixelsPerIteration / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// The timed loop shared by most benchmarks here. Allocation and picture making belong in the
// caller, before this call, so that only the conversion is measured.
void Convert(benchmark::State& state, Image& destination, Image& source, DWORD filter) {
    for (auto _ : state) {
        SurfaceRegion to = destination.Region();
        const HRESULT hr = ConvertAndFilter(to, source.Region(), filter);
        if (hr != D3D_OK) {
            state.SkipWithError("conversion failed");
            // After SkipWithError the loop must be left by hand; the library does not end it.
            return;
        }
        benchmark::DoNotOptimize(destination.bytes.data());
    }
}

void X8R8G8B8ToR5G6B5Dithered(benchmark::State& state) {
    Image source = PhotographLike(1024, 1024);
    // Only the label changes: both formats take 4 bytes a pixel, so the pitch and the bytes stay
    // valid and the alpha byte becomes filler.
    source.format = D3DFMT_X8R8G8B8;
    // The pitch is 1024 pixels of 2 bytes.
    Image destination(D3DFMT_R5G6B5, 1024, 1024, 2048);
    Convert(state, destination, source, ImageFilter::Triangle | ImageFilter::Dither);
    ReportPixels(state, 1024.0 * 1024.0);
}
BENCHMARK(X8R8G8B8ToR5G6B5Dithered)->Unit(benchmark::kMillisecond);

void Triangle1024To512(benchmark::State& state) {
    Image source = PhotographLike(1024, 1024);
    Image destination(D3DFMT_A8R8G8B8, 512, 512, 2048);
    Convert(state, destination, source, ImageFilter::Triangle);
    ReportPixels(state, 1024.0 * 1024.0);  // of source
}
BENCHMARK(Triangle1024To512)->Unit(benchmark::kMillisecond);

// Shrinking by larger factors, as a mip chain made from the full picture does: each destination
// pixel gathers more source columns.
void Triangle2048ToSide(benchmark::State& state) {
    // Side 1024 halves each axis, while side 1 gathers all 2048 columns and rows into one pixel.
    const auto side = static_cast<UINT>(state.range(0));
    Image source = PhotographLike(2048, 2048);
    Image destination(D3DFMT_A8R8G8B8, side, side, side * 4);
    Convert(state, destination, source, ImageFilter::Triangle);
    ReportPixels(state, 2048.0 * 2048.0);  // of source
}
BENCHMARK(Triangle2048ToSide)->Arg(1024)->Arg(256)->Arg(16)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the portable kernels, which builds without the wide ones (32-bit Windows) use.
void Triangle2048ToSidePortable(benchmark::State& state) {
    UseWideTriangleKernels(false);
    Triangle2048ToSide(state);
    // The switch outlives this call, so without this line later benchmarks in the process would
    // run the portable kernels too. A failed conversion also comes back through here, since
    // Convert returns normally.
    UseWideTriangleKernels(true);
}
BENCHMARK(Triangle2048ToSidePortable)->Arg(1024)->Arg(16)->Arg(1)->Unit(benchmark::kMillisecond);

// Level from level down to 1x1, as mip generation does; throughput of source bytes read.
void BoxMipChain2048(benchmark::State& state) {
    std::vector<Image> levels;
    levels.push_back(PhotographLike(2048, 2048));
    double sourceBytes = 0;
    // Makes 1024, 512 and so on down to 1, eleven levels below the full picture. Halving 1 gives
    // 0, which ends the loop.
    for (UINT size = 1024; size >= 1; size /= 2) {
        // Each level reads one twice its side: 16777216 bytes for level 1024, 16 for level 1, and
        // 22369616 for the chain.
        sourceBytes += 4.0 * (2.0 * size) * (2.0 * size);
        levels.emplace_back(D3DFMT_A8R8G8B8, size, size, size * 4);
    }
    for (auto _ : state) {
        // Ascending order matters, as each level is the source of the next.
        for (std::size_t i = 1; i < levels.size(); ++i) {
            SurfaceRegion to = levels[i].Region();
            if (ConvertAndFilter(to, levels[i - 1].Region(), ImageFilter::Box) != D3D_OK) {
                state.SkipWithError("box failed");
                return;
            }
        }
        benchmark::DoNotOptimize(levels.back().bytes.data());
    }
    state.counters["GB/s"] = benchmark::Counter(sourceBytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BoxMipChain2048)->Unit(benchmark::kMillisecond);

void DxtEncode(benchmark::State& state, D3DFORMAT format, UINT blockBytes) {
    Image source = PhotographLike(1024, 1024);
    // 1024 pixels make 256 blocks across, so a row of blocks takes 2048 bytes for DXT1 and 4096
    // for DXT5.
    Image destination(format, 1024, 1024, 256 * blockBytes);
    // Cuts the buffer to 256 rows of blocks, 524288 bytes for DXT1, where the constructor had
    // counted 1024 rows.
    destination.bytes.resize(std::size_t{256} * blockBytes * 256);
    Convert(state, destination, source, ImageFilter::Point);
    ReportPixels(state, 1024.0 * 1024.0);
}

void DxtDecode(benchmark::State& state, D3DFORMAT format, UINT blockBytes) {
    Image photograph = PhotographLike(1024, 1024);
    Image blocks(format, 1024, 1024, 256 * blockBytes);
    blocks.bytes.resize(std::size_t{256} * blockBytes * 256);
    SurfaceRegion encoded = blocks.Region();
    // Encoded once, ahead of the timed loop, so that the figure covers decoding alone.
    ConvertAndFilter(encoded, photograph.Region(), ImageFilter::Point);
    Image destination(D3DFMT_A8R8G8B8, 1024, 1024, 4096);
    Convert(state, destination, blocks, ImageFilter::Point);
    ReportPixels(state, 1024.0 * 1024.0);
}

void Dxt1Encode(benchmark::State& state) { DxtEncode(state, D3DFMT_DXT1, 8); }
void Dxt5Encode(benchmark::State& state) { DxtEncode(state, D3DFMT_DXT5, 16); }
void Dxt1Decode(benchmark::State& state) { DxtDecode(state, D3DFMT_DXT1, 8); }
void Dxt5Decode(benchmark::State& state) { DxtDecode(state, D3DFMT_DXT5, 16); }
BENCHMARK(Dxt1Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Dxt5Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Dxt1Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Dxt5Decode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
