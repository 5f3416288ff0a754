/*
 * Writes image files whose declared sizes or lengths dwarf the bytes behind them. The JPEG and PNG
 * builders lay out their markers and chunks here through big-endian writers, while the bitmap and
 * the blank RGBA picture go through shared helpers. For a JPEG scan, PutMarker writes the scan
 * header and a BitWriter then appends the coded runs to the same vector, so its last partial byte
 * must be out before another marker begins.
 */
#include "tests/texture/hostile_images.h"

#include <png.h>

#include "tests/texture/codec_writers.h"

namespace {

void PutBe16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutBe32(Bytes& out, uint32_t value) {
    PutBe16(out, value >> 16);
    PutBe16(out, value & 0xFFFF);
}

// The length field counts its own two bytes but not the marker's two, so a body may hold at most
// 65533 bytes.
void PutMarker(Bytes& out, uint8_t marker, const Bytes& body) {
    out.push_back(0xFF);
    out.push_back(marker);
    PutBe16(out, static_cast<uint32_t>(body.size() + 2));
    Append(out, body);
}

// Entropy-coded bits, most significant first, with the 0 byte that must follow every 0xFF.
class BitWriter {
public:
    explicit BitWriter(Bytes& out) : out_(out) {}
    // Sends the low `count` bits of `bits`, highest first; a partial byte waits in byte_ for later
    // calls to fill it.
    void Put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<uint8_t>((byte_ << 1) | ((bits >> i) & 1));
            if (++filled_ == 8) {
                Flush();
            }
        }
    }
    // Pads with 1 bits up to the byte boundary and adds nothing when already on it, because Flush
    // sets filled_ back to 0.
    void Finish() {
        while (filled_ != 0) {
            Put(1, 1);
        }
    }

private:
    void Flush() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) {
            out_.push_back(0);
        }
        byte_ = 0;
        filled_ = 0;
    }
    Bytes& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the
            // polynomial is mixed in without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

}  // namespace

Bytes EndingRunLengthBitmap(int32_t width, int32_t height, bool file) {
    DibFields fields;
    fields.width = width;
    fields.height = height;
    fields.bits = 8;
    fields.compression = 1;  // RLE8
    fields.coloursUsed = 1;
    fields.tableEntries = 1;
    const Bytes dib = MakeDib(fields, {0, 1});  // end of bitmap
    return file ? MakeBmpFile(dib) : dib;
}

Bytes EndOfBandRunJpeg(uint16_t width, uint16_t height, uint32_t scans, uint8_t components) {
    Bytes out = {0xFF, 0xD8};
    Bytes quantisation = {0x00};
    quantisation.resize(65, 1);
    PutMarker(out, 0xDB, quantisation);
    Bytes frame = {8};
    PutBe16(frame, height);
    PutBe16(frame, width);
    frame.push_back(components);
    for (uint8_t id = 1; id <= components; ++id) {
        Append(frame, {id, 0x11, 0});  // full size, quantisation table 0
    }
    PutMarker(out, 0xC2, frame);  // progressive
    // No DC scan: the library warns of the odd progression and decodes all the same.
    // AC table: one code of one bit for the longest end-of-band run (2^14 + 14 extra bits).
    Bytes acTable = {0x10, 1};
    // 17 bytes are the class and number byte plus 16 counts of codes per length; only length 1 has
    // a code.
    acTable.resize(17, 0);
    acTable.push_back(0xE0);
    PutMarker(out, 0xC4, acTable);
    // Partial blocks count as whole. 8192 x 8192 gives 1048576 blocks, so 33 runs of 15 bits: 495
    // bits, padded to 62 bytes before stuffing. The last run may reach past the final block.
    const uint64_t blocks = uint64_t{(width + 7u) / 8u} * ((height + 7u) / 8u);
    constexpr uint32_t LongestRun = 32767;
    for (uint32_t scan = 0; scan < scans; ++scan) {
        // An AC scan holds one component; the scans take the components in turn.
        const uint8_t component = static_cast<uint8_t>(1 + scan % components);
        PutMarker(out, 0xDA, {1, component, 0x00, 1, 63, 0x00});
        BitWriter bits(out);
        for (uint64_t covered = 0; covered < blocks; covered += LongestRun) {
            bits.Put(0, 1);
            bits.Put(LongestRun - 16384, 14);
        }
        bits.Finish();
    }
    Append(out, {0xFF, 0xD9});
    return out;
}

Bytes PngWithHugeTextChunk(uint32_t claimedLength) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header = {'I', 'H', 'D', 'R'};
    PutBe32(header, 1);
    PutBe32(header, 1);
    Append(header, {8, 0, 0, 0, 0});  // 8-bit grey
    PutBe32(out, 13);
    Append(out, header);
    // The check value covers the chunk's type and data but not its length, so the length stays out
    // of `header`.
    PutBe32(out, Crc32(header.data(), header.size()));
    PutBe32(out, claimedLength);
    Append(out, {'t', 'E', 'X', 't'});
    // These 13 bytes make a claimedLength of 13 true; no check value and no end chunk follow them.
    Append(out, {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', ' ', 'f', 'e', 'w'});
    return out;
}

Bytes BlankRgbaPng(uint32_t width, uint32_t height) {
    return UniformPng(width, height, PNG_COLOR_TYPE_RGB_ALPHA, 4, 0);
}

std::vector<HostileFile> HostileFiles() {
    return {
        {"rle8-65535x65535.bmp", EndingRunLengthBitmap(65535, 65535, true)},
        {"rle8-536870912x7.dib", EndingRunLengthBitmap(536870912, 7, false)},
        {"rle8-100000000x1.bmp", EndingRunLengthBitmap(100000000, 1, true)},
        {"rle8-8192x8192.bmp", EndingRunLengthBitmap(8192, 8192, true)},
        {"eob-runs-65500x65500.jpg", EndOfBandRunJpeg(65500, 65500)},
        {"eob-runs-8192x8192.jpg", EndOfBandRunJpeg(8192, 8192)},
        {"eob-runs-8192x8192-100-scans.jpg", EndOfBandRunJpeg(8192, 8192, 100)},  // the most let through
        {"eob-runs-8192x8192-colour-100-scans.jpg", EndOfBandRunJpeg(8192, 8192, 100, 3)},
        {"eob-runs-8192x8192-10000-scans.jpg", EndOfBandRunJpeg(8192, 8192, 10000)},
        {"text-chunk-1g.png", PngWithHugeTextChunk(0x40000000u)},
        {"zeros-8192x8192-rgba.png", BlankRgbaPng(8192, 8192)},
    };
}
