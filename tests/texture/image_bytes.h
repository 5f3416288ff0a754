// Small image files built in memory for the reader tests: each helper writes exactly the
// header fields a test names and leaves the rest plain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLe32(Bytes& out, uint32_t value) {
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

inline void SetLe32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

struct DibFields {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 8;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    uint32_t headerSize = 40;
    uint16_t planes = 1;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (headers of 108 bytes and more)
    uint32_t tableEntries = 0;         // colour table entries actually written
};

// A headerless bitmap: information header, colour table (entry i = blue i, green 2i, red 3i),
// then the given pixel bytes.
inline Bytes MakeDib(const DibFields& fields, const Bytes& pixels) {
    Bytes out;
    PutLe32(out, fields.headerSize);
    PutLe32(out, static_cast<uint32_t>(fields.width));
    PutLe32(out, static_cast<uint32_t>(fields.height));
    PutLe16(out, fields.planes);
    PutLe16(out, fields.bits);
    PutLe32(out, fields.compression);
    PutLe32(out, static_cast<uint32_t>(pixels.size()));
    PutLe32(out, 2835);
    PutLe32(out, 2835);
    PutLe32(out, fields.coloursUsed);
    PutLe32(out, 0);
    for (uint32_t mask : fields.masks) {
        if (out.size() < fields.headerSize) {
            PutLe32(out, mask);
        }
    }
    out.resize(fields.headerSize, 0);
    for (uint32_t i = 0; i < fields.tableEntries; ++i) {
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(2 * i));
        out.push_back(static_cast<uint8_t>(3 * i));
        out.push_back(0);
    }
    Append(out, pixels);
    return out;
}

// pixelOffset: the file header's offset of the pixels from the start of the file.
inline Bytes MakeBmpFile(const Bytes& dib, uint32_t pixelOffset = 0) {
    Bytes out = {'B', 'M'};
    PutLe32(out, static_cast<uint32_t>(dib.size() + 14));
    PutLe32(out, 0);
    PutLe32(out, pixelOffset);
    Append(out, dib);
    return out;
}

struct TgaFields {
    uint8_t idLength = 0;
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
};

// Header, idLength bytes of ID, then `rest` (colour map and pixels).
inline Bytes MakeTga(const TgaFields& fields, const Bytes& rest) {
    Bytes out = {fields.idLength, fields.mapType, fields.imageType};
    PutLe16(out, fields.mapFirst);
    PutLe16(out, fields.mapLength);
    out.push_back(fields.mapEntryBits);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, fields.width);
    PutLe16(out, fields.height);
    out.push_back(fields.depth);
    out.push_back(fields.descriptor);
    out.resize(out.size() + fields.idLength, 'i');
    Append(out, rest);
    return out;
}

struct DdsFields {
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t mipCount = 0;
    uint32_t flags = 0x4;  // four-character code
    std::string fourCc = "DXT1";
    uint32_t bitCount = 0;
    uint32_t greenMask = 0;
    uint32_t alphaMask = 0;
    uint32_t caps2 = 0;
};

// The 128-byte header followed by `payload` bytes counting up from 0.
inline Bytes MakeDds(const DdsFields& fields, size_t payload) {
    Bytes out(128, 0);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    SetLe32(out, 4, 124);
    SetLe32(out, 12, fields.height);
    SetLe32(out, 16, fields.width);
    SetLe32(out, 28, fields.mipCount);
    SetLe32(out, 80, fields.flags);
    uint32_t code = 0;
    for (size_t i = 0; i < 4 && i < fields.fourCc.size(); ++i) {
        code |= static_cast<uint32_t>(static_cast<uint8_t>(fields.fourCc[i])) << (8 * i);
    }
    SetLe32(out, 84, fields.fourCc.empty() ? 0 : code);
    SetLe32(out, 88, fields.bitCount);
    SetLe32(out, 96, fields.greenMask);
    SetLe32(out, 104, fields.alphaMask);
    SetLe32(out, 112, fields.caps2);
    for (size_t i = 0; i < payload; ++i) {
        out.push_back(static_cast<uint8_t>(i));
    }
    return out;
}

inline Bytes FromString(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The whole file, or nothing if it cannot be read.
inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t count = 0;
        while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + count);
        }
        std::fclose(file);
    }
    return bytes;
}
