/*
 * Encodes small PNG and JPEG files in memory, runs them through the two readers of DecodedImage
 * and compares result code, format, pitch, palette and pixel bytes with values worked out by hand.
 * Tables of cases cover the PNG colour types, palette gamma and damaged JPEG scans, while single
 * tests cover interlacing, palettes, foreign containers and data cut at many lengths. Every read
 * starts from a fresh DecodedImage, so no result can come from an earlier one.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include <png.h>
#include <zlib.h>

#include <cstdlib>

#include "tests/texture/codec_writers.h"
#include "texture/decoded_image.h"

namespace {

// Callers may pass a temporary: the pixels are examined after it is gone, so the image must not
// point into the file's bytes.
HRESULT ReadPng(DecodedImage& image, const Bytes& bytes) {
    return image.ReadPng(bytes.data(), static_cast<UINT>(bytes.size()));
}

HRESULT ReadJpeg(DecodedImage& image, const Bytes& bytes) {
    return image.ReadJpeg(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Rows are found by the pitch, not by the width, and copied out so that a mismatch prints both
// byte lists. The count must stay within the row.
Bytes Row(const DecodedImage& image, UINT y, size_t count) {
    const BYTE* row = image.Pixels + static_cast<size_t>(y) * image.Pitch;
    return Bytes(row, row + count);
}

struct PngCase {
    const char* name;
    PngFields fields;
    D3DFORMAT format;
    UINT pitch;
    Bytes firstRow;  // the decoded bytes of row 0
};

// The rows are packed as PNG stores them, so four 2-bit pixels share a byte. The height keeps its
// default, and tests with more than one row set it afterwards.
PngFields Png(uint32_t width, int colourType, int depth, Bytes rows) {
    PngFields fields;
    fields.width = width;
    fields.colourType = colourType;
    fields.bitDepth = depth;
    fields.rows = std::move(rows);
    return fields;
}

// A grey image uses only the first value, and its caller passes 0 for the other two. The values
// are samples as stored in the file, before any conversion.
PngFields WithTransparentColour(PngFields fields, uint16_t a, uint16_t b, uint16_t c) {
    fields.hasTransparentColour = true;
    fields.transparent[0] = a;
    fields.transparent[1] = b;
    fields.transparent[2] = c;
    return fields;
}

class PngColourTypes : public testing::TestWithParam<PngCase> {};

TEST_P(PngColourTypes, DecodeToTheirFormat) {
    const PngCase& c = GetParam();
    DecodedImage image;
    ASSERT_EQ(ReadPng(image, EncodePng(c.fields)), S_OK);
    EXPECT_EQ(image.Format, c.format);
    EXPECT_EQ(image.Pitch, c.pitch);
    EXPECT_EQ(image.Rect.right, static_cast<LONG>(c.fields.width));
    EXPECT_TRUE(image.OwnsPixels);
    EXPECT_EQ(Row(image, 0, c.firstRow.size()), c.firstRow);
    // A palette must exist for P8 and only for P8. No row of this table expects P8, so here it
    // checks that the pointer stays null.
    EXPECT_EQ(image.Palette != nullptr, c.format == D3DFMT_P8);
}

// Expected bytes follow memory order, blue first. 0x1B holds the 2-bit values 0, 1, 2, 3, which
// scale by 85 to 0, 85, 170, 255. Sixteen-bit samples keep their high byte, so 0xABCD becomes
// 0xAB. Pixels equal to the transparent colour get alpha 0 and the rest 0xFF, which is why such
// files need a format with alpha.
INSTANTIATE_TEST_SUITE_P(
    Types, PngColourTypes,
    testing::Values(
        PngCase{"Grey2BitScaled", Png(4, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), D3DFMT_L8, 4, {0, 85, 170, 255}},
        PngCase{"Grey8", Png(3, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3}), D3DFMT_L8, 3, {1, 2, 3}},
        PngCase{"Grey16Stripped", Png(1, PNG_COLOR_TYPE_GRAY, 16, {0xAB, 0xCD}), D3DFMT_L8, 1, {0xAB}},
        PngCase{"GreyWithTransparentGrey",
                WithTransparentColour(Png(2, PNG_COLOR_TYPE_GRAY, 8, {7, 9}), 9, 0, 0),
                D3DFMT_A8L8,
                4,
                {7, 0xFF, 9, 0}},
        PngCase{"Rgb8", Png(1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3}), D3DFMT_X8R8G8B8, 4, {3, 2, 1, 0xFF}},
        PngCase{"Rgb16",
                Png(1, PNG_COLOR_TYPE_RGB, 16, {0x10, 1, 0x20, 2, 0x30, 3}),
                D3DFMT_X8R8G8B8,
                4,
                {0x30, 0x20, 0x10, 0xFF}},
        PngCase{"RgbWithTransparentColour",
                WithTransparentColour(Png(2, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), 4, 5, 6),
                D3DFMT_A8R8G8B8,
                8,
                {3, 2, 1, 0xFF, 6, 5, 4, 0}},
        PngCase{"GreyAlpha", Png(1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x80}), D3DFMT_A8L8, 2, {0x40, 0x80}},
        PngCase{"RgbAlpha", Png(1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4}), D3DFMT_A8R8G8B8, 4, {3, 2, 1, 4}},
        PngCase{"RgbAlpha16",
                Png(1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {1, 0, 2, 0, 3, 0, 4, 0}),
                D3DFMT_A8R8G8B8,
                4,
                {3, 2, 1, 4}}),
    CaseName());

PngFields FourBitPalette() {
    // The high half of a byte comes first: 0x12 holds pixels 1 and 2, and 0x00 holds the third
    // pixel, 0, followed by padding.
    PngFields fields = Png(3, PNG_COLOR_TYPE_PALETTE, 4, {0x12, 0x00});
    fields.paletteRgb = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    return fields;
}

TEST(PngReader, FourBitPaletteGivesOneIndexPerByteAndWhiteBeyondThePalette) {
    DecodedImage image;
    ASSERT_EQ(ReadPng(image, EncodePng(FourBitPalette())), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_P8);
    EXPECT_EQ(Row(image, 0, 3), (Bytes{1, 2, 0}));
    ASSERT_NE(image.Palette, nullptr);
    EXPECT_TRUE(image.OwnsPalette);
    EXPECT_EQ(image.Palette[2].Red, 70);
    EXPECT_EQ(image.Palette[2].Blue, 90);
    EXPECT_EQ(image.Palette[2].Alpha, 0xFF);
    // The file defines entries 0 to 2, so everything from 3 on must be the opaque white filler.
    for (UINT i = 3; i < PaletteSize; ++i) {
        const PaletteEntry& e = image.Palette[i];
        ASSERT_TRUE(e.Red == 0xFF && e.Green == 0xFF && e.Blue == 0xFF && e.Alpha == 0xFF) << i;
    }
}

TEST(PngReader, PaletteTransparencyGivesTheFirstEntriesTheirAlpha) {
    PngFields fields = Png(1, PNG_COLOR_TYPE_PALETTE, 8, {0});
    fields.paletteRgb = Bytes(5 * 3, 100);
    // Three alphas for five colours: entries 0 to 2 take theirs from the file, and entries 3 and 4
    // have none and stay opaque.
    fields.paletteAlphas = {0, 128, 255};
    DecodedImage image;
    ASSERT_EQ(ReadPng(image, EncodePng(fields)), S_OK);
    EXPECT_EQ(image.Palette[0].Alpha, 0);
    EXPECT_EQ(image.Palette[1].Alpha, 128);
    EXPECT_EQ(image.Palette[2].Alpha, 255);
    EXPECT_EQ(image.Palette[3].Alpha, 255);
    EXPECT_EQ(image.Palette[4].Red, 100);
}

// The file with one more chunk right after IHDR.
Bytes WithChunkAfterHeader(const Bytes& file, const char* type, const Bytes& body) {
    Bytes chunk;
    // PNG numbers are big-endian, hence the shifts from 24 down to 0. The length counts the body
    // alone, without type or checksum.
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<uint8_t>(body.size() >> shift));
    }
    chunk.insert(chunk.end(), type, type + 4);
    Append(chunk, body);
    // The checksum covers the type and the body but not the four length bytes, so it starts 4
    // bytes in. The inner call without data returns zlib's starting value.
    const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) {
        chunk.push_back(static_cast<uint8_t>(crc >> shift));
    }
    const size_t afterHeader = 8 + 25;  // signature, then IHDR's length, type, 13 bytes and CRC
    // The chunk has to go here because colour space chunks must stand before the palette and the
    // image data.
    Bytes out(file.begin(), file.begin() + afterHeader);
    Append(out, chunk);
    out.insert(out.end(), file.begin() + afterHeader, file.end());
    return out;
}

struct GammaCase {
    const char* name;
    // 0 means that no gamma chunk is written, as in the NoChunk case.
    double gamma;
    bool srgb;
    Bytes expectedReds;  // for palette reds 1, 64, 128, 255
};

class PngPaletteGamma : public testing::TestWithParam<GammaCase> {};

TEST_P(PngPaletteGamma, CorrectsThePaletteEntries) {
    PngFields fields = Png(1, PNG_COLOR_TYPE_PALETTE, 8, {0});
    // Only red varies, so four values sample the correction curve from almost black to full.
    fields.paletteRgb = {1, 0, 0, 64, 0, 0, 128, 0, 0, 255, 0, 0};
    fields.gamma = GetParam().gamma;
    Bytes file = EncodePng(fields);
    if (GetParam().srgb) {
        // libpng will not write an sRGB chunk beside a gAMA that contradicts it; other writers do.
        file = WithChunkAfterHeader(file, "sRGB", {0});
    }
    DecodedImage image;
    ASSERT_EQ(ReadPng(image, file), S_OK);
    const Bytes reds = {image.Palette[0].Red, image.Palette[1].Red, image.Palette[2].Red, image.Palette[3].Red};
    EXPECT_EQ(reds, GetParam().expectedReds);
}

INSTANTIATE_TEST_SUITE_P(Chunks, PngPaletteGamma,
                         testing::Values(GammaCase{"NoChunk", 0, false, {1, 64, 128, 255}},
                                         GammaCase{"Gamma045455", 0.45455, false, {1, 64, 128, 255}},
                                         GammaCase{"Gamma1", 1.0, false, {21, 136, 186, 255}},
                                         GammaCase{"SrgbOverridesGamma", 1.0, true, {1, 64, 128, 255}}),
                         CaseName());

TEST(PngReader, InterlacedImageDecodesToTheSamePixels) {
    Bytes rows;
    for (int i = 0; i < 9 * 9 * 3; ++i) {
        // There are 243 samples and 7 is odd, so no value repeats modulo 256 and a pixel put in
        // the wrong place cannot go unnoticed.
        rows.push_back(static_cast<uint8_t>(i * 7));
    }
    PngFields plain = Png(9, PNG_COLOR_TYPE_RGB, 8, rows);
    // Nine rows and columns give each of the seven interlace passes some pixels and step past the
    // 8x8 pattern into its next repeat.
    plain.height = 9;
    PngFields interlaced = plain;
    interlaced.interlaced = true;
    DecodedImage a;
    DecodedImage b;
    ASSERT_EQ(ReadPng(a, EncodePng(plain)), S_OK);
    ASSERT_EQ(ReadPng(b, EncodePng(interlaced)), S_OK);
    // Nine pixels of four bytes make a pitch of 36 without padding, so both pictures can be
    // compared as one block.
    EXPECT_EQ(Bytes(a.Pixels, a.Pixels + 36 * 9), Bytes(b.Pixels, b.Pixels + 36 * 9));
}

TEST(PngReader, RefusesOtherBytesAndCutData) {
    Bytes rows(32 * 32 * 3);
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<uint8_t>((i * 131) ^ (i >> 3));
    }
    PngFields fields = Png(32, PNG_COLOR_TYPE_RGB, 8, rows);
    fields.height = 32;
    const Bytes file = EncodePng(fields);
    // Every cut inside the file, the image data included, is a failure.
    for (size_t length = 0; length + 12 < file.size(); length += 7) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        DecodedImage image;
        // The first round passes a null pointer with size 0, which must be refused like the other
        // cuts.
        ASSERT_EQ(image.ReadPng(cut.empty() ? nullptr : cut.data(), static_cast<UINT>(cut.size())), E_FAIL) << length;
    }
    Bytes wrongSignature = file;
    wrongSignature[1] = 'Q';
    DecodedImage image;
    EXPECT_EQ(ReadPng(image, wrongSignature), E_FAIL);
}

Bytes Gradient(uint32_t width, uint32_t height, int components) {
    Bytes samples;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Each component is offset by 60 so that swapped channels would differ. Larger
                // pictures wrap at 256, which gives them sharp edges as well as slopes.
                samples.push_back(static_cast<uint8_t>((x * 9 + y * 5 + static_cast<uint32_t>(c) * 60) & 0xFF));
            }
        }
    }
    return samples;
}

TEST(JpegReader, GreyImageGivesL8WithAnUnroundedPitch) {
    DecodedImage image;
    ASSERT_EQ(ReadJpeg(image, EncodeJpeg(13, 7, 1, Gradient(13, 7, 1))), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_L8);
    // A pitch of 13, not 16, shows that rows are not padded to four bytes; the index of the last
    // pixel below relies on it.
    EXPECT_EQ(image.Pitch, 13u);
    EXPECT_EQ(image.Rect.right, 13);
    EXPECT_EQ(image.Rect.bottom, 7);
    // Lossy, but close: the gradient's corners survive within a few steps.
    EXPECT_NEAR(image.Pixels[0], 0, 6);
    // The last pixel is column 12 of row 6, with the value 108 + 30 = 138 before compression.
    EXPECT_NEAR(image.Pixels[6 * 13 + 12], (12 * 9 + 6 * 5) & 0xFF, 6);
}

TEST(JpegReader, ColourImageGivesX8R8G8B8WithAZeroTopByte) {
    // An odd width, so that the last pixel of each row is handled on its own as well.
    Bytes samples;
    for (int i = 0; i < 15 * 16; ++i) {
        // A single flat colour keeps the compression loss small, so the narrow tolerance of 3
        // tests the channel order and not the encoder's quality.
        samples.insert(samples.end(), {200, 100, 50});
    }
    DecodedImage image;
    ASSERT_EQ(ReadJpeg(image, EncodeJpeg(15, 16, 3, samples)), S_OK);
    EXPECT_EQ(image.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(image.Pitch, 60u);
    for (int i = 0; i < 15 * 16; ++i) {
        const BYTE* p = image.Pixels + 4 * i;
        // The PNG reader fills the unused byte of this format with 0xFF, the JPEG reader with 0,
        // so the two must not be treated alike.
        ASSERT_EQ(p[3], 0) << i;
        ASSERT_NEAR(p[2], 200, 3) << i;
        ASSERT_NEAR(p[1], 100, 3) << i;
        ASSERT_NEAR(p[0], 50, 3) << i;
    }
}

TEST(JpegReader, CmykImageIsRefused) {
    DecodedImage image;
    // Four components make a CMYK file, valid as a JPEG but without a conversion here, so the
    // reader has to fail.
    EXPECT_EQ(ReadJpeg(image, EncodeJpeg(8, 8, 4, Gradient(8, 8, 4))), E_FAIL);
}

TEST(JpegReader, RefusesOtherContainersAndCutData) {
    const Bytes jpeg = EncodeJpeg(24, 24, 3, Gradient(24, 24, 3));
    const Bytes png = EncodePng(Png(1, PNG_COLOR_TYPE_GRAY, 8, {1}));
    const Bytes bmp = {'B', 'M', 60, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    for (const Bytes* other : std::initializer_list<const Bytes*>{&png, &bmp}) {
        DecodedImage image;
        EXPECT_EQ(ReadJpeg(image, *other), E_FAIL);
    }
    // Data cut short anywhere before the end marker fails instead of decoding the start again.
    for (size_t length = 1; length + 2 < jpeg.size(); length += 11) {
        const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(length));
        DecodedImage image;
        ASSERT_EQ(ReadJpeg(image, cut), E_FAIL) << length;
    }
}

// A damaged file whose scan runs into a marker is shown as far as its data goes, as other
// decoders show it: the rows before the damage are exact and the picture keeps its size.
struct DamagedScanCase {
    const char* name;
    bool cutAtTheEnd;  // else a stray marker is inserted in the middle of the scan
};

class JpegDamagedScan : public testing::TestWithParam<DamagedScanCase> {};

TEST_P(JpegDamagedScan, DecodesTheRowsBeforeTheDamage) {
    const Bytes jpeg = EncodeJpeg(64, 64, 1, Gradient(64, 64, 1));
    // The damage below is placed by counting back from the end, which works only if the file
    // really closes with the end marker FF D9.
    ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
    ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
    Bytes damaged;
    if (GetParam().cutAtTheEnd) {
        // The last 200 bytes go, the old end marker with them, and a new one is added. That marker
        // makes the difference from the cut files above, which fail: here the scan stops at a
        // proper marker and is shown.
        damaged.assign(jpeg.begin(), jpeg.end() - 200);
        Append(damaged, {0xFF, 0xD9});
    } else {
        size_t middle = jpeg.size() - 200;
        // Inside a scan, a data byte FF is followed by a 0. Splitting that pair would change the
        // data itself, so the insertion point moves on until the byte before it is not FF.
        while (jpeg[middle - 1] == 0xFF) {
            ++middle;  // not between a 0xFF and its stuffed 0
        }
        damaged.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(middle));
        Append(damaged, {0xFF, 0xD5});  // a restart marker where none belongs
        damaged.insert(damaged.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(middle), jpeg.end());
    }
    DecodedImage whole;
    DecodedImage image;
    ASSERT_EQ(ReadJpeg(whole, jpeg), S_OK);
    ASSERT_EQ(ReadJpeg(image, damaged), S_OK);
    ASSERT_EQ(image.Format, D3DFMT_L8);
    ASSERT_EQ(image.Rect.right, 64);
    ASSERT_EQ(image.Rect.bottom, 64);
    // Eight rows are one row of blocks in a grey JPEG. They lie well before the damage and must
    // match exactly, as both pictures come from the same decoder.
    EXPECT_EQ(Bytes(image.Pixels, image.Pixels + 8 * 64), Bytes(whole.Pixels, whole.Pixels + 8 * 64));
    // The whole pictures must differ, otherwise the damage never reached the pixels and the test
    // would prove nothing.
    EXPECT_NE(Bytes(image.Pixels, image.Pixels + 64 * 64), Bytes(whole.Pixels, whole.Pixels + 64 * 64));
}

INSTANTIATE_TEST_SUITE_P(Files, JpegDamagedScan,
                         testing::Values(DamagedScanCase{"StrayMarkerInTheScan", false},
                                         DamagedScanCase{"ScanCutShortBeforeTheEndMarker", true}),
                         CaseName());

}  // namespace
