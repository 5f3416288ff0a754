// Small files that describe huge pictures, one per kind of reader abuse: the tests feed them
// to the readers and the loader, and bench/texture/hostile_files.sh writes them out to time
// zqtex on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/texture/image_bytes.h"

// A run-length (RLE8) bitmap of one colour whose stream ends at once; with a file header
// when `file` is set, else headerless.
Bytes EndingRunLengthBitmap(int32_t width, int32_t height, bool file);

// A progressive JPEG of AC scans only, each of them end-of-band runs over every block: grey,
// or of three components (a colour picture) that the scans take in turn.
Bytes EndOfBandRunJpeg(uint16_t width, uint16_t height, uint32_t scans = 1, uint8_t components = 1);

// A 1x1 grey PNG followed by a text chunk that claims `claimedLength` bytes and ends at once.
Bytes PngWithHugeTextChunk(uint32_t claimedLength);

// An RGBA PNG of transparent black, which deflate shrinks about a thousand times.
Bytes BlankRgbaPng(uint32_t width, uint32_t height);

struct HostileFile {
    std::string name;  // also the file name the bench writes
    Bytes bytes;
};

// One of each kind at the sizes that once took gigabytes, and the largest pictures within
// the default limits.
std::vector<HostileFile> HostileFiles();
