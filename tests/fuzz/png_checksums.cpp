/*
 * Walks a PNG's chunks in place, starting after the signature, and recomputes each CRC until fewer
 * than 12 bytes remain or a length runs past the end. Only the CRC fields change, so mutated
 * lengths, types and data reach the reader as they are.
 */
#include "tests/fuzz/png_checksums.h"

#include <cstring>

#include <zlib.h>

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadBe32(const uint8_t* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

void WriteBe32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    }
}

}  // namespace

void MendPngChecksums(uint8_t* bytes, size_t size) {
    if (size < sizeof(Signature) || std::memcmp(bytes, Signature, sizeof(Signature)) != 0) {
        return;
    }
    // Each chunk: length, type, data, CRC over type and data.
    size_t position = sizeof(Signature);
    while (size - position >= 12) {
        const uint32_t length = ReadBe32(bytes + position);
        // The loop condition keeps this subtraction from wrapping; position + length + 12 could
        // overflow instead.
        if (length > size - position - 12) {
            return;
        }
        const uint8_t* typeAndData = bytes + position + 4;
        const auto crc = static_cast<uint32_t>(crc32(0, typeAndData, static_cast<uInt>(length + 4)));
        WriteBe32(bytes + position + 8 + length, crc);
        position += size_t{length} + 12;
    }
}
