// Small files that describe huge pictures: every reader weighs the header's size against the
// record's limits before it takes memory, so such files are refused at once, and pictures
// within the limits still decode.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/resource.h>

#include <string>

#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/hostile_images.h"
#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

// The process's peak resident memory so far; each test runs in a process of its own.
long PeakMegabytes() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

HRESULT Decode(DecodedImage& image, const Bytes& bytes) {
    return DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr);
}

Bytes RunLengthGreyTga(uint32_t width, uint32_t height) {
    TgaFields fields;
    fields.imageType = 11;
    fields.depth = 8;
    fields.width = static_cast<uint16_t>(width);
    fields.height = static_cast<uint16_t>(height);
    Bytes packets;
    for (uint64_t left = uint64_t{width} * height; left > 0;) {
        const uint64_t count = left < 128 ? left : 128;
        packets.push_back(static_cast<uint8_t>(0x80 | (count - 1)));
        packets.push_back(0x40);
        left -= count;
    }
    return MakeTga(fields, packets);
}

Bytes RawPpm(uint32_t width, uint32_t height) {
    Bytes out = FromString("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
    out.resize(out.size() + size_t{width} * height * 3, 0x40);
    return out;
}

Bytes Dxt1Dds(uint32_t width, uint32_t height) {
    DdsFields fields;
    fields.width = width;
    fields.height = height;
    return MakeDds(fields, size_t{(width + 3) / 4} * ((height + 3) / 4) * 8);
}

Bytes GreyPng(uint32_t width, uint32_t height) {
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colourType = PNG_COLOR_TYPE_GRAY;
    fields.rows.assign(size_t{width} * height, 0x40);
    return EncodePng(fields);
}

Bytes BmpFile(uint32_t width, uint32_t height) {
    return EndingRunLengthBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), true);
}
Bytes Dib(uint32_t width, uint32_t height) {
    return EndingRunLengthBitmap(static_cast<int32_t>(width), static_cast<int32_t>(height), false);
}
Bytes Jpeg(uint32_t width, uint32_t height) {
    return EndOfBandRunJpeg(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
}

struct KindCase {
    const char* name;
    Bytes (*make)(uint32_t width, uint32_t height);
};

// Each kind at the limits' edge: a side of at most 512 and at most 65536 pixels in all.
class ReaderLimits : public testing::TestWithParam<KindCase> {
protected:
    static DecodedImage::PictureSize Refusal(const Bytes& bytes) {
        DecodedImage image;
        image.Limits = {512, 65536};
        EXPECT_EQ(Decode(image, bytes), E_UNRECOGNISED_IMAGE);
        return image.Oversized;
    }
};

TEST_P(ReaderLimits, DecodeUpToTheLimitsAndRefuseBeyondThemFromTheHeader) {
    DecodedImage image;
    image.Limits = {512, 65536};
    ASSERT_EQ(Decode(image, GetParam().make(256, 256)), S_OK);
    EXPECT_EQ(image.Rect.right, 256);
    EXPECT_EQ(image.Rect.bottom, 256);
    EXPECT_EQ(image.Oversized.Width, 0u);

    const DecodedImage::PictureSize area = Refusal(GetParam().make(264, 256));
    EXPECT_EQ(area.Width, 264u);
    EXPECT_EQ(area.Height, 256u);
    const DecodedImage::PictureSize side = Refusal(GetParam().make(1, 520));
    EXPECT_EQ(side.Width, 1u);
    EXPECT_EQ(side.Height, 520u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReaderLimits,
                         testing::Values(KindCase{"BmpFile", BmpFile}, KindCase{"Dib", Dib},
                                         KindCase{"Tga", RunLengthGreyTga}, KindCase{"Ppm", RawPpm},
                                         KindCase{"Dds", Dxt1Dds}, KindCase{"Jpeg", Jpeg}, KindCase{"Png", GreyPng}),
                         CaseName());

// With the default limits: refused before any memory is taken for them, or, within the
// limits, decoded in memory that follows the picture.
struct HostileCase {
    const char* name;
    Bytes bytes;
    bool decodes;
    long megabytes;  // at most this much more peak memory
};

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, IsRefusedOrDecodedWithinTheLimits) {
    const HostileCase& c = GetParam();
    const long before = PeakMegabytes();
    DecodedImage image;
    ASSERT_EQ(Decode(image, c.bytes), c.decodes ? S_OK : E_UNRECOGNISED_IMAGE);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's shadow memory grows with every allocation: the bound holds for the
    // ordinary build, which the normal test run checks.
    static_cast<void>(before);
#else
    EXPECT_LE(PeakMegabytes() - before, c.megabytes);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFile,
    testing::Values(HostileCase{"RunLengthBmp65535Square", EndingRunLengthBitmap(65535, 65535, true), false, 16},
                    HostileCase{"RunLengthDibVeryWide", EndingRunLengthBitmap(536870912, 7, false), false, 16},
                    HostileCase{"RunLengthBmpOneRow", EndingRunLengthBitmap(100000000, 1, true), false, 16},
                    HostileCase{"RunLengthBmpAtTheLimit", EndingRunLengthBitmap(8192, 8192, true), true, 80},
                    HostileCase{"EndOfBandRunJpeg65500Square", EndOfBandRunJpeg(65500, 65500), false, 16},
                    HostileCase{"EndOfBandRunJpegAtTheLimit", EndOfBandRunJpeg(8192, 8192), true, 256},
                    HostileCase{"EndOfBandRunJpegOfTenThousandScans", EndOfBandRunJpeg(8192, 8192, 10000), false, 256},
                    HostileCase{"PngTextChunkClaimingAGigabyte", PngWithHugeTextChunk(0x40000000u), false, 16}),
    CaseName());

TEST(HostileFile, RefusalNamesTheFirstSizeThatBrokeTheLimits) {
    DecodedImage image;
    const Bytes bytes = EndingRunLengthBitmap(100000, 3, true);
    ASSERT_EQ(Decode(image, bytes), E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(image.Oversized.Width, 100000u);
    EXPECT_EQ(image.Oversized.Height, 3u);
    image.Limits.MaxSide = 100000;
    image.Oversized = {0, 0};
    ASSERT_EQ(Decode(image, bytes), S_OK);  // raised limits let it through
}

// Every progressive scan is a pass over the picture: a picture at a sixteenth of the pixel
// limit may have 16 x 100 of them, grey or colour alike.
TEST(HostileFile, ProgressiveScansAreBoundedInPassesAtTheSizeLimit) {
    for (const uint8_t components : {1, 3}) {
        for (const uint32_t scans : {1600u, 1601u}) {
            DecodedImage image;
            image.Limits.MaxPixels = 16 * 256 * 256;
            EXPECT_EQ(Decode(image, EndOfBandRunJpeg(256, 256, scans, components)),
                      scans <= 1600 ? S_OK : E_UNRECOGNISED_IMAGE)
                << scans << " scans of " << int{components} << " components";
            if (scans == 1600) {
                EXPECT_EQ(image.Format, components == 1 ? D3DFMT_L8 : D3DFMT_X8R8G8B8);
            }
        }
    }
    DecodedImage image;
    image.Limits.MaxPixels = 256 * 256;  // at the limit itself: at least 100
    EXPECT_EQ(Decode(image, EndOfBandRunJpeg(256, 256, 100)), S_OK);
}

TEST(HostileFile, PngTextChunksAreSkippedWithoutChangingThePixels) {
    const Bytes plain = GreyPng(4, 2);
    // A text chunk of a real length spliced in after the header chunk.
    const Bytes text = PngWithHugeTextChunk(13);
    Bytes withText(plain.begin(), plain.begin() + 33);
    withText.insert(withText.end(), text.begin() + 33, text.end());
    Append(withText, {0, 0, 0, 0});  // a wrong check value in an ancillary chunk is only a warning
    withText.insert(withText.end(), plain.begin() + 33, plain.end());
    DecodedImage expected;
    DecodedImage image;
    ASSERT_EQ(Decode(expected, plain), S_OK);
    ASSERT_EQ(Decode(image, withText), S_OK);
    EXPECT_EQ(Bytes(image.Pixels, image.Pixels + 8), Bytes(expected.Pixels, expected.Pixels + 8));
}

}  // namespace
