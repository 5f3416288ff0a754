// The reason the readers leave beside E_UNRECOGNISED_IMAGE, and the facts of an accepted file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/texture/case_name.h"
#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

// Each row holds a builder instead of ready bytes, so a file is made only when its own test runs.
// Which of the last two fields counts depends on the class: a CutShort row is judged by its sizes,
// all other rows by their text.
struct RefusalCase {
    const char* name;
    std::function<Bytes()> make;
    ImageContainer container;
    RefusalClass kind;
    uint64_t needed;   // CutShort: the size the headers imply (0: unknown); At is always the data's size
    const char* what;  // Unsupported, Damaged: the start of the text
};

class ReaderRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ReaderRefusal, TravelsBesideTheResultCode) {
    const Bytes bytes = GetParam().make();
    DecodedImage image;
    EXPECT_EQ(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr), E_UNRECOGNISED_IMAGE);
    const ImageRefusal& refusal = image.Refusal;
    EXPECT_EQ(refusal.Container, GetParam().container) << ContainerName(refusal.Container);
    EXPECT_EQ(refusal.Class, GetParam().kind);
    if (GetParam().kind == RefusalClass::CutShort) {
        // The reader must report where the data stopped as well as how much it wanted, so the
        // difference tells how many bytes are missing.
        EXPECT_EQ(refusal.At, bytes.size());
        EXPECT_EQ(refusal.Needed, GetParam().needed);
    } else {
        // A search that may start only at position 0 is a starts-with test, so a row can give just
        // the beginning of a longer message. The empty text of NoContainer matches whatever was
        // left there, which leaves that row checking the container and the class.
        EXPECT_EQ(std::string(refusal.What).rfind(GetParam().what, 0), 0u) << refusal.What;
    }
}

// A 4x2 bitmap of 8-bit pixels with a two-entry colour table: 14 + 40 + 8 + 8 bytes.
Bytes SmallBitmap(uint32_t compression, const Bytes& pixels) {
    // Eight bits per pixel come from the default of DibFields. A width of 4 fills a row to its
    // four-byte boundary, so two rows take exactly 8 bytes with no padding.
    DibFields fields;
    fields.width = 4;
    fields.height = 2;
    fields.compression = compression;
    // The first value is what the header claims and the second is what MakeDib writes, so they
    // must agree or the pixels would not start where the header says.
    fields.coloursUsed = 2;
    fields.tableEntries = 2;
    return MakeBmpFile(MakeDib(fields, pixels));
}

// The file header's size made to match a shorter file, so that the pixel rows are what is missing.
Bytes WithRowsMissing() {
    // The whole file has 70 bytes and 65 remain after the cut. The size field at offset 2, right
    // behind 'BM', is rewritten to 65, yet the expected need stays 70 because it follows from the
    // picture's dimensions.
    Bytes bytes = SmallBitmap(0, Bytes(8, 1));
    bytes.resize(bytes.size() - 5);
    SetLe32(bytes, 2, static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// A DXT1 chain of three levels (8 bytes each at 4x4, 2x2, 1x1) whose last level lacks a byte.
Bytes DdsChainCutInTheLastLevel() {
    DdsFields fields;
    // The levels need 8 + 8 + 8 = 24 bytes and 23 are written, so only the 1x1 level is
    // incomplete.
    fields.mipCount = 3;
    return MakeDds(fields, 23);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderRefusal,
    testing::Values(
        RefusalCase{"NoContainer", [] { return Bytes(64, 0x42); }, ImageContainer::Unknown, RefusalClass::None, 0, ""},
        RefusalCase{"BitmapRowsMissing", WithRowsMissing, ImageContainer::Bmp, RefusalClass::CutShort, 14 + 40 + 8 + 8,
                    ""},
        RefusalCase{"PngSignatureCutShort",
                    [] {
                        // Five of the eight signature bytes are enough to name the container.
                        // Nothing behind them can be known yet, so the need is just the full
                        // signature.
                        return Bytes{0x89, 'P', 'N', 'G', '\r'};
                    },
                    ImageContainer::Png, RefusalClass::CutShort, 8, ""},
        RefusalCase{"RunLengthStreamEnds",
                    [] {
                        // One run of four pixels of index 1 fills the first of two rows, then the
                        // data stops without an end code. The headers cannot tell how long a
                        // packed stream should be, hence a need of 0.
                        return SmallBitmap(1, Bytes{4, 1});
                    },
                    ImageContainer::Bmp, RefusalClass::CutShort, 0, ""},
        // Its first byte, 40, would make a Targa of type 0, which claims nothing.
        RefusalCase{"HeaderlessBitmapCutShort",
                    [] {
                        DibFields fields;
                        // Two pixels of three bytes make 6, padded to 8 per row; only 4 follow the
                        // 40-byte header.
                        fields.bits = 24;
                        fields.width = 2;
                        return MakeDib(fields, Bytes(4, 0));
                    },
                    ImageContainer::Dib, RefusalClass::CutShort, 40 + 8, ""},
        RefusalCase{"DdsLevelCutShort", DdsChainCutInTheLastLevel, ImageContainer::Dds, RefusalClass::CutShort,
                    128 + 24, ""},
        RefusalCase{"TgaColourMapPastTheData",
                    [] {
                        TgaFields fields;
                        fields.mapType = 1;
                        fields.imageType = 1;
                        // Sixteen entries of three bytes need 48 bytes after the 18-byte header,
                        // and 20 are there. The need ends with the colour map and leaves out the
                        // pixel that would follow.
                        fields.mapLength = 16;
                        fields.mapEntryBits = 24;
                        fields.depth = 8;
                        return MakeTga(fields, Bytes(20, 0));
                    },
                    ImageContainer::Tga, RefusalClass::CutShort, 18 + 48, ""},
        RefusalCase{"TgaOfAnUnreadDepth",
                    [] {
                        TgaFields fields;
                        fields.depth = 8;
                        return MakeTga(fields, Bytes(4, 0));
                    },
                    ImageContainer::Tga, RefusalClass::Unsupported, 0, "image type 2 with 8 bits per pixel"},
        RefusalCase{"PpmSampleNotANumber", [] { return FromString("P3\n1 1\n255\n1 x 3\n"); }, ImageContainer::Ppm,
                    RefusalClass::Damaged, 0, "a sample that is not a number"},
        RefusalCase{"DdsFourCharacterCode",
                    [] {
                        DdsFields fields;
                        // The 16 payload bytes make a full 4x4 block of this format, so the code
                        // is the cause of the refusal and not the length.
                        fields.fourCc = "ATI2";
                        return MakeDds(fields, 16);
                    },
                    ImageContainer::Dds, RefusalClass::Unsupported, 0, "pixels of the four-character code 'ATI2'"}),
    CaseName());

TEST(ReaderRefusal, ASignatureOutranksAGuessAndTheFirstSignatureStands) {
    DecodedImage image;
    image.Refuse(ImageContainer::Tga, RefusalClass::Damaged, E_FAIL, "guess %d", 1);
    EXPECT_EQ(image.Refusal.Container, ImageContainer::Tga);
    image.Refuse(ImageContainer::Png, RefusalClass::Damaged, E_FAIL, "signature %d", 1);
    image.Refuse(ImageContainer::Jpeg, RefusalClass::Damaged, E_FAIL, "signature %d", 2);
    // A headerless bitmap has no signature, so like the Targa it is a guess and must not displace
    // the PNG refusal.
    image.RefuseCutShort(ImageContainer::Dib, 10, 20);
    image.Refuse(ImageContainer::Unknown, RefusalClass::Damaged, E_FAIL, "nobody");
    EXPECT_EQ(image.Refusal.Container, ImageContainer::Png);
    EXPECT_STREQ(image.Refusal.What, "signature 1");
}

TEST(ReaderRefusal, ATooLargePictureKeepsItsSize) {
    DecodedImage image;
    // Both sides of 50 and 30 stay under 100, but 50 x 30 = 1500 exceeds 1000. No pixels follow
    // the header, so the size must be judged before the missing data is noticed.
    image.Limits = {100, 1000};
    const Bytes bytes = FromString("P6\n50 30\n255\n");
    EXPECT_EQ(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr), E_UNRECOGNISED_IMAGE);
    EXPECT_EQ(image.Refusal.Container, ImageContainer::Ppm);
    EXPECT_EQ(image.Refusal.Class, RefusalClass::TooLarge);
    EXPECT_EQ(image.Refusal.Width, 50u);
    EXPECT_EQ(image.Refusal.Height, 30u);
}

// A decoding that succeeds leaves no refusal from the readers tried before, and names its container.
TEST(ReaderRefusal, AcceptedBytesClearTheRefusalAndNameTheirContainer) {
    DecodedImage image;
    const Bytes refused = Bytes(64, 0x42);
    DecodeImage(&image, refused.data(), static_cast<UINT>(refused.size()), nullptr);
    // Bytes of no known container leave the class at None, so without this line the later check
    // for None would pass even if nothing were cleared.
    image.Refusal.Class = RefusalClass::Damaged;  // as if left from earlier
    const Bytes bitmap = SmallBitmap(0, Bytes(8, 1));
    DecodedImage accepted;
    accepted.Refusal = image.Refusal;
    ASSERT_EQ(DecodeImage(&accepted, bitmap.data(), static_cast<UINT>(bitmap.size()), nullptr), D3D_OK);
    EXPECT_EQ(accepted.Refusal.Class, RefusalClass::None);
    EXPECT_EQ(accepted.Stored.Container, ImageContainer::Bmp);
    EXPECT_STREQ(accepted.Stored.ColourType, "palette");
    EXPECT_EQ(accepted.Stored.PaletteEntries, 2u);
    // A positive height in the bitmap header means that the bottom row is stored first.
    EXPECT_STREQ(accepted.Stored.Orientation, "bottom-up");
}

}  // namespace
