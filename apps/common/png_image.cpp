/*
 * Turns presented 32-bit frames into RGBA bytes and moves RGBA pictures to and from PNG through
 * libpng's simplified API. WritePng encodes the whole picture in memory and hands just a finished
 * encoding to WriteFileAtomically, so a failed encode leaves the target path alone. Reading and
 * writing both use PNG_FORMAT_RGBA with packed rows, the layout RgbaImage holds.
 */
#include "apps/common/png_image.h"

#include "apps/common/atomic_file.h"

#include <png.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

RgbaImage RgbaFromArgbFrame(const void* pixels, int pitch, int width, int height, bool keepAlpha) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const auto* source = static_cast<const uint8_t*>(pixels);
    for (int y = 0; y < height; ++y) {
        // The pitch counts bytes and may exceed width * 4; the signed offset also lets a negative
        // pitch walk upwards through memory.
        const uint8_t* row = source + static_cast<std::ptrdiff_t>(y) * pitch;
        uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            uint32_t argb = 0;
            // memcpy reads the pixel without asking for an aligned row. 0x80112233 becomes 11 22
            // 33, then 80 with keepAlpha or FF without.
            std::memcpy(&argb, row + 4 * x, sizeof argb);
            out[4 * x + 0] = static_cast<uint8_t>(argb >> 16);
            out[4 * x + 1] = static_cast<uint8_t>(argb >> 8);
            out[4 * x + 2] = static_cast<uint8_t>(argb);
            out[4 * x + 3] = keepAlpha ? static_cast<uint8_t>(argb >> 24) : uint8_t{255};
        }
    }
    return image;
}

bool WritePng(const std::string& path, const RgbaImage& image, std::string* error, PngCompression compression) {
    // libpng is not told the vector's length, so a wrong size would make it read past the end.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        *error = "image has no pixels or a wrong size";
        return false;
    }
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    if (compression == PngCompression::Fast) {
        png.flags |= PNG_IMAGE_FLAG_FAST;
    }
    // A buffer of the largest size the encoding can take, so the picture is encoded only once; it
    // is left uninitialised, as the encoder writes what is used.
    png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::unique_ptr<unsigned char[]> encoded(new (std::nothrow) unsigned char[bytes]);
    if (encoded == nullptr) {
        *error = "cannot encode " + path + ": not enough memory";
        return false;
    }
    // `bytes` goes in as the buffer's capacity and comes back as the length used; the row stride
    // of 0 means packed rows.
    if (!png_image_write_to_memory(&png, encoded.get(), &bytes, 0, image.pixels.data(), 0, nullptr)) {
        *error = "cannot encode " + path + ": " + png.message;
        return false;
    }
    return WriteFileAtomically(path, encoded.get(), bytes, error);
}

bool ReadPng(const std::string& path, RgbaImage* image, std::string* error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = "cannot read " + path + ": " + png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    // PNG_IMAGE_SIZE depends on the format, so the format is set first. From here a failure leaves
    // *image already resized.
    image->pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
        *error = "cannot decode " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}
