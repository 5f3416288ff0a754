/*
 * Feeds small PPM files, built in memory, to DecodedImage::ReadPpm and checks the result code and
 * the decoded pixels. One parameterised suite covers accepted and refused files. For an accepted
 * file it rebuilds 32-bit values from the decoder's bytes and compares them with the expected
 * list; for a refused one it stops at the result code. A second suite takes headers that promise
 * more than the data holds and checks that no pixel buffer is left behind.
 */
#include <gtest/gtest.h>

#include "tests/texture/case_name.h"

#include <cstring>

#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

struct PpmCase {
    const char* name;
    // The complete file, header included, as it is handed to the decoder.
    Bytes file;
    HRESULT result;
    // Left empty in the refused cases, where the pixels are not looked at.
    std::vector<uint32_t> pixels;  // X8R8G8B8 values, top row first
};

// The header must end with its own whitespace after the maximum, because nothing is put between it
// and the samples.
Bytes Raw(const std::string& header, const Bytes& samples) {
    Bytes out = FromString(header);
    Append(out, samples);
    return out;
}

class PpmRead : public testing::TestWithParam<PpmCase> {};

TEST_P(PpmRead, Decodes) {
    const PpmCase& c = GetParam();
    DecodedImage image;
    ASSERT_EQ(image.ReadPpm(c.file.data(), static_cast<UINT>(c.file.size())), c.result);
    // A refused file has no picture to describe, so the checks below apply to successes only.
    if (FAILED(c.result)) {
        return;
    }
    EXPECT_EQ(image.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(image.Pitch, static_cast<UINT>(image.Rect.right) * 4);
    std::vector<uint32_t> pixels(c.pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const BYTE* p = image.Pixels + 4 * i;
        // Bytes lie in memory as blue, green, red, alpha. The top byte is cast before its shift
        // because 0xFF << 24 does not fit in a signed int.
        pixels[i] = static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
    }
    EXPECT_EQ(pixels, c.pixels);
}

// Samples scale to 0..255 by value * 255 / maximum, rounded down: 7 of 15 gives 119 (0x77), and
// 32768 of 65535 gives 127.5, stored as 0x7F. A sample above the maximum counts as the maximum, so
// 200 of 100 gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Files, PpmRead,
    testing::Values(
        PpmCase{"RawFullRange", Raw("P6 2 1 255\n", {1, 2, 3, 250, 251, 252}), S_OK, {0xFF010203, 0xFFFAFBFC}},
        PpmCase{"RawMaximum15", Raw("P6\n1 1\n15\n", {15, 7, 0}), S_OK, {0xFFFF7700}},
        PpmCase{"RawCarriageReturnLineFeed", Raw("P6 1 1 255\r\n", {9, 8, 7}), S_OK, {0xFF090807}},
        PpmCase{"RawExtraBytesIgnored", Raw("P6 1 1 255 ", {9, 8, 7, 1, 1}), S_OK, {0xFF090807}},
        PpmCase{"TextMaximum65535", FromString("P3 1 1 65535 65535 0 32768"), S_OK, {0xFFFF007F}},
        PpmCase{"TextCommentBetweenTokens", FromString("P3 1 # width\n1 # height\n 255 4 5 6\n"), S_OK, {0xFF040506}},
        PpmCase{"TextSurplusSamplesIgnored", FromString("P3 1 1 255 4 5 6 7 8 9 x"), S_OK, {0xFF040506}},
        PpmCase{"TextSampleAboveMaximumIsHeld", FromString("P3 1 1 100 200 50 100"), S_OK, {0xFFFF7FFF}},
        PpmCase{"CommentSignRightAfterDigits", FromString("P3 1#c\n 1 255 1 1 1"), E_FAIL, {}},
        PpmCase{"LetterInsideANumber", FromString("P3 1 1 2x5 1 1 1"), E_FAIL, {}},
        PpmCase{"ZeroWidth", FromString("P3 0 1 255 1 1 1"), E_FAIL, {}},
        PpmCase{"ZeroHeight", FromString("P3 1 0 255 1 1 1"), E_FAIL, {}},
        PpmCase{"ZeroMaximum", FromString("P3 1 1 0 1 1 1"), E_FAIL, {}},
        PpmCase{"RawMaximumAbove255", Raw("P6 1 1 256 ", {1, 2, 3}), E_FAIL, {}},
        PpmCase{"RawSamplesCutShort", Raw("P6 2 1 255 ", {1, 2, 3, 4, 5}), E_FAIL, {}},
        PpmCase{"RawEndsAfterTheMaximum", FromString("P6 1 1 255"), E_FAIL, {}},
        PpmCase{"TextSamplesCutShort", FromString("P3 2 1 255 1 2 3 4 5"), E_FAIL, {}},
        PpmCase{"UnterminatedComment", FromString("P3 1 1 # no end"), E_FAIL, {}},
        PpmCase{"NumberPastThirtyTwoBits", FromString("P3 99999999999 1 255 1 1 1"), E_FAIL, {}},
        PpmCase{"SizeOverflowsThirtyTwoBits", FromString("P3 65536 65536 255 1 1 1"), E_FAIL, {}},
        PpmCase{"OtherMagic", FromString("P5 1 1 255 1"), E_FAIL, {}},
        PpmCase{"OnlyOneByte", FromString("P"), E_FAIL, {}}),
    CaseName());

// A few header bytes must not buy a picture-sized buffer: data too short for the picture is
// refused before one is taken.
class PpmTooShort : public testing::TestWithParam<PpmCase> {};

TEST_P(PpmTooShort, FailsWithoutTakingABuffer) {
    const PpmCase& c = GetParam();
    DecodedImage image;
    EXPECT_EQ(image.ReadPpm(c.file.data(), static_cast<UINT>(c.file.size())), E_FAIL);
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_FALSE(image.OwnsPixels);
}

// A raw 4000x4000 picture needs 48,000,000 sample bytes, and the first case supplies three.
INSTANTIATE_TEST_SUITE_P(
    Files, PpmTooShort,
    testing::Values(PpmCase{"Raw", Raw("P6 4000 4000 255\n", {1, 2, 3}), E_FAIL, {}},
                    PpmCase{"Text", FromString("P3 4000 4000 255 1 2 3 4 5 6"), E_FAIL, {}},
                    // Five bytes cannot hold one text pixel: each sample needs a separator too.
                    PpmCase{"TextOneByteShortOfAPixel", FromString("P3 1 1 255 1 23"), E_FAIL, {}}),
    CaseName());

}  // namespace
