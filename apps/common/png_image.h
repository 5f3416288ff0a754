// Reading and writing 8-bit RGBA PNG files, for the programs and the tests that compare frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom, R G B A
};

// Converts a frame of 32-bit X8R8G8B8 or A8R8G8B8 pixels (as a device presents it) to RGBA;
// opaque alpha for X8R8G8B8.
RgbaImage RgbaFromArgbFrame(const void* pixels, int pitch, int width, int height, bool keepAlpha);

enum class PngCompression {
    Small,  // the encoder's usual effort
    Fast,   // several times faster, files about a third larger: for many frames in a row
};

// Writes the image; on failure returns false and says why in *error. Writes to a temporary file
// next to the target and renames it, so no partial file is ever left under the target's name.
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error,
              PngCompression compression = PngCompression::Small);

// Reads any PNG, converted to 8-bit RGBA.
bool ReadPng(const std::string& path, RgbaImage* image, std::string* error);
