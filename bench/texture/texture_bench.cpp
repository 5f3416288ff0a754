// Texture creation from the module's pictures, and DecodeImage on large PNG and JPEG files
// against a bare decode of the same file with the library alone.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "apps/zqtex/headless_device.h"
#include "resources/module_pictures.h"
#include "resources/resource_ids.h"
#include "tests/texture/codec_writers.h"
#include "texture/bitmap_resource.h"
#include "texture/decoded_image.h"
#include "texture/texture_from_memory.h"

namespace {

// The side of the square test pictures. The file writers, the row spacing of the bare decoders and
// the byte counts all rely on it, so the decodes stay comparable when it changes.
constexpr uint32_t Side = 1024;

// A photo-like picture: smooth gradients with some fine detail, so both codecs work for it.
Bytes LargeSamples(int components) {
    // Samples are interleaved, all components of a pixel together, with rows packed from the top.
    Bytes samples(static_cast<size_t>(Side) * Side * static_cast<size_t>(components));
    size_t i = 0;
    for (uint32_t y = 0; y < Side; ++y) {
        for (uint32_t x = 0; x < Side; ++x) {
            for (int c = 0; c < components; ++c) {
                // The sum wraps at 256, which puts sharp edges between the gradients. For x 512, y
                // 300, component 1 it is 128 + 100 + 70 + 300 = 598, stored as 86.
                samples[i++] =
                    static_cast<uint8_t>((x / 4 + y / 3 + static_cast<uint32_t>(c) * 70 + ((x * y) >> 9)) & 0xFF);
            }
        }
    }
    return samples;
}

// Encoded on the first call and kept, so both PNG benchmarks decode the same bytes. They call it
// before their loops, which keeps the encoding out of the timing.
const Bytes& LargePng() {
    static const Bytes File = [] {
        PngFields fields;
        fields.width = Side;
        fields.height = Side;
        fields.colourType = PNG_COLOR_TYPE_RGB;
        fields.rows = LargeSamples(3);
        return EncodePng(fields);
    }();
    return File;
}

const Bytes& LargeJpeg() {
    static const Bytes File = EncodeJpeg(Side, Side, 3, LargeSamples(3), 90);
    return File;
}

void DecodeWithDecodeImage(benchmark::State& state, const Bytes& file) {
    for (auto _ : state) {
        // Declared inside the loop so that making and destroying the image is timed, as the bare
        // decoders time their own buffers.
        DecodedImage image;
        const HRESULT result = DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), nullptr);
        if (FAILED(result)) {
            state.SkipWithError("DecodeImage failed");
            break;
        }
        benchmark::DoNotOptimize(image.Pixels);
    }
    // Counts decoded bytes at 4 a pixel, 4194304 for each iteration, not the size of the
    // compressed file. The bare decoders use the same figure, so the rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

void BM_DecodeImagePng(benchmark::State& state) { DecodeWithDecodeImage(state, LargePng()); }

void BM_DecodeImageJpeg(benchmark::State& state) { DecodeWithDecodeImage(state, LargeJpeg()); }

// A cursor over bytes it does not own; next and left move together, so next + left stays the end
// of the file.
struct Reader {
    const uint8_t* next;
    size_t left;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->left) {
        // libpng expects exactly length bytes and has no way to be told of fewer. png_error does
        // not return: it jumps to the setjmp in BM_BareLibpng, so the copy below never runs past
        // the end.
        png_error(png, "short");
    }
    std::memcpy(out, reader->next, length);
    reader->next += length;
    reader->left -= length;
}

// libpng alone, asked for the same 32-bit blue-green-red-filler rows.
void BM_BareLibpng(benchmark::State& state) {
    const Bytes& file = LargePng();
    for (auto _ : state) {
        // A fresh output buffer each time, as every decode needs one.
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(Side) * Side * 4]);
        // png_read_image wants one pointer per row, here 4096 bytes apart in the single buffer.
        std::vector<png_bytep> rows(Side);
        for (uint32_t y = 0; y < Side; ++y) {
            rows[y] = pixels.get() + static_cast<size_t>(y) * Side * 4;
        }
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Returns 0 when first passed and nonzero when libpng jumps back after an error. The
        // buffer and row table are made above it, so the jump skips no destructor of theirs.
        if (setjmp(png_jmpbuf(png)) != 0) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        Reader reader = {file.data(), file.size()};
        png_set_read_fn(png, &reader, ReadPngBytes);
        png_read_info(png, info);
        // The file holds three bytes a pixel in red, green, blue order; these two calls swap them
        // and append 0xFF, giving the 4 bytes the rows are spaced for.
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        // Must follow the transformation requests and precede the reading, so that libpng applies
        // them to the rows.
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// libjpeg alone: its own memory source, asked for the same 32-bit blue-green-red-filler rows.
void BM_BareLibjpeg(benchmark::State& state) {
    const Bytes& file = LargeJpeg();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(Side) * Side * 4]);
        jpeg_decompress_struct decompressor;
        jpeg_error_mgr errors;
        // The error manager has to be in place before the decompressor is created, since creation
        // can already report errors. The standard one ends the process on a fatal error, so this
        // loop has no skip branch.
        decompressor.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&decompressor);
        jpeg_mem_src(&decompressor, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&decompressor, TRUE);
        // Set between the two calls because reading the header fills in a default colour space and
        // starting the decompression fixes the choice. This value is a libjpeg-turbo extension.
        decompressor.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&decompressor);
        while (decompressor.output_scanline < decompressor.output_height) {
            // output_scanline is the next row to be written, and jpeg_read_scanlines advances it,
            // so the address is worked out anew each time.
            JSAMPROW row = pixels.get() + static_cast<size_t>(decompressor.output_scanline) * Side * 4;
            jpeg_read_scanlines(&decompressor, &row, 1);
        }
        // Valid only once every scanline has been read, which the loop above ensures.
        jpeg_finish_decompress(&decompressor);
        jpeg_destroy_decompress(&decompressor);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

// Decode, fit, convert and every mip level of one module picture, as an effect creates it.
void BM_CreateModuleTexture(benchmark::State& state) {
    // Static, so one device serves the runs for all the pictures and its creation is not timed.
    static HeadlessDevice device;
    // Runs once, registering the pictures before any lookup below. A failure is remembered too:
    // every later run is skipped without another attempt.
    static const bool Ready = [] {
        std::string error;
        RegisterModulePictures(nullptr);
        return device.Create(DeviceLimits{}, &error);
    }();
    if (!Ready) {
        state.SkipWithError("no device");
        return;
    }
    const auto id = static_cast<uint16_t>(state.range(0));
    const HMODULE module = GetModuleHandleA(ModuleFileName);
    const void* targa = nullptr;
    DWORD targaSize = 0;
    // The flower is a Targa file under its own resource type, so its bytes are found here, before
    // timing. The other pictures are passed by id, and their lookup is part of the timed call.
    if (id == IDT_AFTERIMAGE_FLOWER) {
        HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), ZQ_TGA_RESOURCE_TYPE);
        targa = LockResource(LoadResource(module, resource));
        targaSize = SizeofResource(module, resource);
    }
    for (auto _ : state) {
        IDirect3DTexture8* texture = nullptr;
        const HRESULT result = id == IDT_AFTERIMAGE_FLOWER
                                   ? CreateTextureFromImageMemory(device.Device(), targa, targaSize, &texture)
                                   : CreateTextureFromBitmapResource(device.Device(), module, MAKEINTRESOURCEA(id),
                                                                     &texture);
        if (FAILED(result)) {
            state.SkipWithError("texture creation failed");
            break;
        }
        // Released within each iteration, so textures do not pile up on the shared device; the
        // release counts towards the time.
        texture->Release();
    }
}

}  // namespace

BENCHMARK(BM_DecodeImagePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImageJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateModuleTexture)
    ->Arg(IDB_PARTICLE_BRIGHT)
    ->Arg(IDB_PARTICLE_DIM)
    ->Arg(IDB_CURTAIN_NEBULA)
    ->Arg(IDB_CURTAIN_AURORA)
    ->Arg(IDB_AFTERIMAGE_EMBLEM)
    ->Arg(IDT_AFTERIMAGE_FLOWER)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
