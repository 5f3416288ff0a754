// PNG and JPEG files written in memory with the same libraries the readers use, so each test
// can make exactly the variant (colour type, depth, chunks) it is about.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/texture/image_bytes.h"

struct PngFields {
    uint32_t width = 1;
    uint32_t height = 1;
    int colourType = 0;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    Bytes rows;                       // the rows as PNG stores them (packed samples, 16-bit big-endian), no filter byte
    std::vector<uint8_t> paletteRgb;  // three bytes per entry
    std::vector<uint8_t> paletteAlphas;
    bool hasTransparentColour = false;
    uint16_t transparent[3] = {0, 0, 0};  // grey in [0], or red, green, blue
    double gamma = 0;                     // 0: no gAMA chunk
    bool interlaced = false;
};

Bytes EncodePng(const PngFields& fields);

// 8-bit samples all `value`; `channels` is the samples per pixel of `colourType`.
Bytes UniformPng(uint32_t width, uint32_t height, int colourType, unsigned channels, uint8_t value);

// components 1 (grey), 3 (RGB) or 4 (CMYK); samples row by row.
Bytes EncodeJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples, int quality = 95);
