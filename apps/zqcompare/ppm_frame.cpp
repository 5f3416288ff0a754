/*
 * Reads a binary PPM with 8-bit channels into an opaque RGBA image. ReadField takes width, height
 * and maximum in that order from one stream, and the last call leaves it at the first pixel byte.
 * A rejected header leaves the image untouched, but a file cut short leaves it resized and partly
 * filled.
 */
#include "apps/zqcompare/ppm_frame.h"

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int MaxSide = 8192;

// Reads a decimal field after white space; -1 when there is none or it is too large.
int ReadField(std::FILE* file) {
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) {
        c = std::fgetc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        return -1;
    }
    int value = 0;
    while (c != EOF && std::isdigit(c)) {
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value at or below 8192 * 10 + 9, so it cannot overflow.
        if (value > MaxSide) {
            return -1;
        }
        c = std::fgetc(file);
    }
    // Skipping further white space here would lose pixel data, since a first byte of 10 or 32
    // looks the same.
    return c != EOF && std::isspace(c) ? value : -1;  // one white space ends the header
}

}  // namespace

bool ReadPpmFrame(const std::string& path, RgbaImage* image, std::string* error) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    char magic[2] = {};
    if (std::fread(magic, 1, 2, file.get()) != 2 || magic[0] != 'P' || magic[1] != '6') {
        *error = path + " is not a binary PPM";
        return false;
    }
    const int width = ReadField(file.get());
    const int height = ReadField(file.get());
    const int maximum = ReadField(file.get());
    // A failed field is -1, so these tests catch it too.
    if (width <= 0 || height <= 0 || maximum != 255) {
        *error = path + ": not an 8-bit PPM of a usable size";
        return false;
    }
    image->width = width;
    image->height = height;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Rows overwrite only red, green and blue, so this fill supplies the alpha.
    image->pixels.assign(pixels * 4, 255);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        if (std::fread(row.data(), 1, row.size(), file.get()) != row.size()) {
            *error = path + " is cut short";
            return false;
        }
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            std::copy_n(&row[3 * x], 3, &image->pixels[4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + x)]);
        }
    }
    return true;
}
