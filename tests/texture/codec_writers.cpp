/*
 * Encodes PNG and JPEG pictures into byte vectors by driving libpng and libjpeg directly. PNG
 * output reaches the vector through a write callback, while libjpeg fills a buffer that it
 * allocates itself and that is copied out once compression has finished. Both encoders expect
 * unpadded rows from top to bottom, and the uniform picture is just row data handed on to the PNG
 * encoder.
 */
#include "tests/texture/codec_writers.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace {

void AppendToBytes(png_structp png, png_bytep data, size_t length) {
    // The io pointer is the vector given to png_set_write_fn, so that vector must stay alive until
    // writing ends.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

Bytes EncodePng(const PngFields& fields) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the write struct is freed
    // before the exception leaves.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("the test's PNG could not be written");
    }
    png_set_write_fn(png, &out, AppendToBytes, NoFlush);
    png_set_IHDR(png, info, fields.width, fields.height, fields.bitDepth, fields.colourType,
                 fields.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Trailing bytes that do not make a whole entry are dropped: 7 bytes give two entries.
    for (size_t i = 0; i + 2 < fields.paletteRgb.size(); i += 3) {
        palette.push_back({fields.paletteRgb[i], fields.paletteRgb[i + 1], fields.paletteRgb[i + 2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!fields.paletteAlphas.empty()) {
        png_set_tRNS(png, info, fields.paletteAlphas.data(), static_cast<int>(fields.paletteAlphas.size()), nullptr);
    } else if (fields.hasTransparentColour) {
        png_color_16 colour = {};
        // Element 0 serves both grey and red; the colour type decides which of them libpng writes.
        colour.gray = fields.transparent[0];
        colour.red = fields.transparent[0];
        colour.green = fields.transparent[1];
        colour.blue = fields.transparent[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (fields.gamma > 0) {
        png_set_gAMA(png, info, fields.gamma);
    }
    png_write_info(png, info);
    // The stride comes from the data, so packed and 16-bit depths need no case of their own: 20
    // bytes over 2 rows give 10 each.
    const size_t rowBytes = fields.rows.size() / fields.height;
    std::vector<png_bytep> rows(fields.height);
    for (uint32_t y = 0; y < fields.height; ++y) {
        rows[y] = const_cast<png_bytep>(fields.rows.data() + y * rowBytes);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples, int quality) {
    jpeg_compress_struct compressor;
    jpeg_error_mgr errors;
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = width;
    compressor.image_height = height;
    compressor.input_components = components;
    compressor.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so it is set first; they also reset the quality, so
    // that follows.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, quality, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(compressor.next_scanline) * width *
                                                                 static_cast<size_t>(components));
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    // Finishing flushes the last bytes and settles `size`, so the copy cannot come earlier.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return out;
}

Bytes UniformPng(uint32_t width, uint32_t height, int colourType, unsigned channels, uint8_t value) {
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colourType = colourType;
    fields.rows.assign(size_t{width} * height * channels, value);
    return EncodePng(fields);
}
