// Files written by ImageMagick decode through zqtex to the pixels ImageMagick itself reads from
// them: exactly for the lossless containers; within 2 per channel for JPEG; within 1 for the
// DXT block formats, whose two interpolated colours round differently from decoder to decoder.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/image_bytes.h"

namespace {

// Checks one decoder against another: each table row makes ImageMagick write a test picture in one
// file layout, then has zqtex and ImageMagick both decode that same file, and compares the two
// pixel buffers byte by byte. The fixture supplies a temporary folder for the four files in
// between. A row's check reads the written file's header first, so a layout ImageMagick did not
// produce is skipped and not counted as a pass. Differences are taken on the bits a channel has in
// the file, and the largest one must stay within the row's tolerance.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Returns the raw result of std::system, so callers may only compare it with 0. The redirection is
// added at the end of the line and silences a single command, which is what the callers pass.
int RunQuietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// An RGBA test picture with gradients in every channel, and alpha from clear to opaque.
Bytes SourcePicture(uint32_t width, uint32_t height) {
    // The rows are raw RGBA bytes, top row first, four pushes per pixel in the order red, green,
    // blue, alpha.
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Red runs from 0 in the first column to 255 in the last: at width 37, x = 36 gives 36
            // * 255 / 36 = 255. Both sides must be at least 2, or the division is by zero.
            fields.rows.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
            fields.rows.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
            // Blue wraps modulo 256 instead of rising smoothly, so neighbouring pixels differ
            // strongly: (1, 0) gives 37, (0, 1) gives 91, and (7, 0) gives 259, which becomes 3.
            fields.rows.push_back(static_cast<uint8_t>((x * 37 + y * 91) & 0xFF));
            // Alpha grows along the diagonal. At 37 x 23 the divisor is 58, so the top-left pixel
            // is 0 and the bottom-right one, with x + y = 36 + 22, is 255.
            fields.rows.push_back(static_cast<uint8_t>(((x + y) * 255) / (width + height - 2)));
        }
    }
    return EncodePng(fields);
}

// What ImageMagick must have written; a check returns "" when the file is as asked.
using WrittenCheck = std::function<std::string(const Bytes&)>;

// Reads four bytes, lowest first, without checking the size: each caller tests the file's length
// before it asks.
uint32_t Le32(const Bytes& b, size_t at) {
    // The top byte is widened to uint32_t before its shift, because a byte of 0x80 or more shifted
    // by 24 as an int would reach the sign bit.
    return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The returned check captures its arguments by value, so it stays valid after this function
// returns and can be kept in the case table.
WrittenCheck Bmp(uint16_t bits, uint32_t compression) {
    return [=](const Bytes& b) -> std::string {
        // 54 bytes are the 14-byte file header and the 40-byte info header; the bit count sits at
        // offset 28 and the compression at 30. The size is tested first, so the reads after it
        // stay inside the file. Only the low byte of the bit count is compared, which is enough
        // for depths up to 32.
        if (b.size() < 54 || b[28] != bits || Le32(b, 30) != compression) {
            return "a BMP of " + std::to_string(bits) + " bits with compression " + std::to_string(compression);
        }
        return "";
    };
}

// The three values are the header's image type, bits per pixel and origin bits. Types 9, 10 and 11
// in the table are the run-length forms of 1, 2 and 3.
WrittenCheck Tga(uint8_t type, uint8_t depth, uint8_t origin) {
    return [=](const Bytes& b) -> std::string {
        // The mask 0x30 keeps only the origin bits of the descriptor: 0x20 for the top and 0x10
        // for the right. Its low four bits, the number of alpha bits, are not judged, so a
        // descriptor of 0x28 passes for an origin of 0x20.
        if (b.size() < 18 || b[2] != type || b[16] != depth || (b[17] & 0x30) != origin) {
            return "a Targa image of type " + std::to_string(type) + ", depth " + std::to_string(depth) +
                   " and origin bits " + std::to_string(origin);
        }
        return "";
    };
}

WrittenCheck Png(uint8_t colourType, uint8_t depth) {
    return [=](const Bytes& b) -> std::string {
        // The offsets follow from the layout of a PNG: 8 signature bytes, 4 of chunk length, 4 of
        // chunk type, then width and height of 4 each make 24. The bit depth is byte 24 and the
        // colour type byte 25.
        if (b.size() < 26 || b[25] != colourType || b[24] != depth) {
            return "a PNG of colour type " + std::to_string(colourType) + " and bit depth " + std::to_string(depth);
        }
        return "";
    };
}

WrittenCheck Prefix(const std::string& head) {
    return [=](const Bytes& b) -> std::string {
        // The size test comes first because std::equal reads as many bytes from the file as the
        // prefix has. The cast matters for the JPEG prefix: where char is signed, 0xFF would be -1
        // and never equal the byte 255.
        const bool match = b.size() >= head.size() &&
                           std::equal(head.begin(), head.end(), b.begin(),
                                      [](char x, uint8_t y) { return static_cast<uint8_t>(x) == y; });
        return match ? "" : "a file of the expected signature";
    };
}

WrittenCheck DdsCode(const std::string& code, uint32_t flags) {
    return [=](const Bytes& b) -> std::string {
        // 128 bytes are the 4-byte magic and the 124-byte header, with the pixel format flags at
        // offset 80 and the four-character code at 84. When no code is given, the flags alone
        // decide.
        const bool match = b.size() >= 128 && Le32(b, 80) == flags &&
                           (code.empty() || std::string(b.begin() + 84, b.begin() + 88) == code);
        return match ? "" : "a DDS file of " + (code.empty() ? std::string("uncompressed pixels") : code);
    };
}

// One row of the table. The test body takes the format prefix and the options from writeOptions,
// and the braces in the table fill the fields in this order, so a new field without a default has
// to be added to all rows.
struct DifferentialCase {
    const char* name;
    std::string writeOptions;  // ImageMagick options and output prefix, e.g. "-compress none BMP3"
    const char* extension;
    WrittenCheck check;
    // The largest difference allowed, measured after both values are reduced to channelBits, so
    // for a 5-bit channel a tolerance of 1 would mean one stored step.
    int tolerance;      // per channel
    bool compareAlpha;  // false where the container carries no alpha
    // Neither default side is a multiple of 4, so a BMP of 24 bits needs padded rows: 37 * 3 = 111
    // bytes are stored as 112. The DDS rows override the size with 32 x 16.
    uint32_t width = 37;
    uint32_t height = 23;
    // Bits each channel has in the file (red, green, blue, alpha). Narrow channels are compared
    // on their stored values: ImageMagick widens them by shifting or bit replication, the pixel
    // codecs by rounding v x 255 / max, so the widened bytes may differ while the values agree.
    int channelBits[4] = {8, 8, 8, 8};
};

// Works on its own copy, so a row can set the channel widths without also spelling out the width
// and height that come before them. Rows that do not compare alpha pass 8 for it, which has no
// effect.
DifferentialCase WithBits(DifferentialCase c, int red, int green, int blue, int alpha) {
    c.channelBits[0] = red;
    c.channelBits[1] = green;
    c.channelBits[2] = blue;
    c.channelBits[3] = alpha;
    return c;
}

class ImageMagickDifferential : public testing::TestWithParam<DifferentialCase> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, then with an
        // empty folder_.
        if (access(ZQ_IMAGEMAGICK_CONVERT, X_OK) != 0) {
            GTEST_SKIP() << "ImageMagick's convert is not installed at " << ZQ_IMAGEMAGICK_CONVERT;
        }
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal. The unique name lets tests run side by side.
        char folder[] = "/tmp/zqtex-differential-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }
    void TearDown() override {
        // folder_ is set only after mkdtemp has succeeded, so the recursive delete gets no path
        // the fixture did not make.
        if (!folder_.empty()) {
            RunQuietly("rm -rf " + Quote(folder_));
        }
    }
    std::string folder_;
};

TEST_P(ImageMagickDifferential, DecodesToTheSamePixels) {
    const DifferentialCase& c = GetParam();
    const std::string source = folder_ + "/source.png";
    const std::string written = folder_ + "/written." + c.extension;
    const std::string decoded = folder_ + "/decoded.png";
    const std::string reference = folder_ + "/reference.rgba";
    const Bytes picture = SourcePicture(c.width, c.height);
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before convert reads it.
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));

    const std::string convert = ZQ_IMAGEMAGICK_CONVERT;
    // The last word is the format: "-alpha off -compress none BMP3" splits into "BMP3" and "-alpha
    // off -compress none ". For a lone "TGA" nothing is found, npos + 1 wraps to 0, and the whole
    // string is the prefix with no options.
    const std::string prefix = c.writeOptions.substr(c.writeOptions.find_last_of(' ') + 1);
    const std::string options = c.writeOptions.substr(0, c.writeOptions.size() - prefix.size());
    // The prefix before the colon forces the output format whatever the extension says, which is
    // how BMP3 and BMP differ though both write written.bmp.
    if (RunQuietly(convert + " " + Quote(source) + " " + options + prefix + ":" + Quote(written)) != 0) {
        GTEST_SKIP() << "ImageMagick cannot write this case: " << c.writeOptions;
    }
    // Runs before any decoding. Without it a build of ImageMagick that silently chose another
    // layout would let the case pass while testing something else.
    const std::string mismatch = c.check(ReadFile(written));
    if (!mismatch.empty()) {
        GTEST_SKIP() << "ImageMagick does not write " << mismatch << " (asked with: " << c.writeOptions << ")";
    }

    // One level, no dithering: the texture holds the decoded pixels as they are.
    ASSERT_EQ(RunQuietly(Quote(ZQTEX_PATH) + " convert " + Quote(written) + " -o " + Quote(decoded) +
                         " --mips 1 --filter point"),
              0)
        << "zqtex could not convert " << written;
    // -auto-orient turns the picture upright as its stored origin asks, which the Targa rows with
    // other origins need. The rgba: output is bare bytes without a header, four per pixel, the
    // same layout as the pixels read from decoded.png.
    ASSERT_EQ(RunQuietly(convert + " " + Quote(written) + " -auto-orient -depth 8 rgba:" + Quote(reference)), 0);

    RgbaImage ours;
    std::string error;
    ASSERT_TRUE(ReadPng(decoded, &ours, &error)) << error;
    const Bytes theirs = ReadFile(reference);
    ASSERT_EQ(ours.width, static_cast<int>(c.width));
    ASSERT_EQ(ours.height, static_cast<int>(c.height));
    // Equal sizes keep the loop below inside both buffers, since it indexes them with one counter.
    ASSERT_EQ(theirs.size(), ours.pixels.size());
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        if (!c.compareAlpha && i % 4 == 3) {
            continue;
        }
        // A 5-bit channel drops 3 bits. The stored value 3 may widen to 24 by shifting or to 25 by
        // rounding 3 * 255 / 31; both shifted right by 3 give 3 again, so the difference is 0.
        // Full 8-bit channels drop nothing.
        const int drop = 8 - c.channelBits[i % 4];
        const int difference = std::abs((ours.pixels[i] >> drop) - (theirs[i] >> drop));
        // The strict comparison keeps the first place where the largest difference occurs, and
        // that place is the one reported.
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, c.tolerance) << "pixel " << worstAt / 4 << " channel " << worstAt % 4 << ": zqtex "
                                  << int{ours.pixels[worstAt]} << ", ImageMagick " << int{theirs[worstAt]};
}

// Ends in a space because rows append further options or the format word directly.
const std::string Grey = "-colorspace Gray -alpha off ";

// The extra options must be empty or end in a space, and the format stays the last word because
// the test body splits there. PngOf(2, 8, "-alpha off ") gives "-alpha off -define
// png:color-type=2 -define png:bit-depth=8 PNG".
std::string PngOf(int colourType, int depth, const std::string& extra) {
    return extra + "-define png:color-type=" + std::to_string(colourType) +
           " -define png:bit-depth=" + std::to_string(depth) + " PNG";
}

// In each row the check repeats in header values what the options ask for, so the two must be
// changed together. The DDS sides are multiples of 4, which leaves no partly filled block. In the
// row with a mip chain only the top level is compared, as zqtex is asked for one level and the
// decoded size must equal the source's.
INSTANTIATE_TEST_SUITE_P(
    Files, ImageMagickDifferential,
    testing::Values(
        DifferentialCase{"Bmp1Bit", "-monochrome BMP3", "bmp", Bmp(1, 0), 0, false},
        DifferentialCase{"Bmp4Bit", "-colors 16 -type Palette -compress none BMP3", "bmp", Bmp(4, 0), 0, false},
        DifferentialCase{"Bmp4BitRle", "-colors 16 -type Palette -compress RLE BMP3", "bmp", Bmp(4, 2), 0, false},
        DifferentialCase{"Bmp8Bit", "-colors 200 -type Palette -compress none BMP3", "bmp", Bmp(8, 0), 0, false},
        DifferentialCase{"Bmp8BitRle", "-colors 200 -type Palette -compress RLE BMP3", "bmp", Bmp(8, 1), 0, false},
        DifferentialCase{"Bmp16BitRgb", "-alpha off -compress none BMP3", "bmp", Bmp(16, 0), 0, false},
        WithBits({"Bmp16BitFieldsRgb555", "-alpha off -define bmp:subtype=RGB555 BMP", "bmp", Bmp(16, 3), 0, false}, 5,
                 5, 5, 8),
        WithBits({"Bmp16BitFieldsRgb565", "-alpha off -define bmp:subtype=RGB565 BMP", "bmp", Bmp(16, 3), 0, false}, 5,
                 6, 5, 8),
        WithBits({"Bmp16BitFieldsArgb1555", "-define bmp:subtype=ARGB1555 BMP", "bmp", Bmp(16, 3), 0, true}, 5, 5, 5,
                 1),
        WithBits({"Bmp16BitFieldsArgb4444", "-define bmp:subtype=ARGB4444 BMP", "bmp", Bmp(16, 3), 0, true}, 4, 4, 4,
                 4),
        DifferentialCase{"Bmp24Bit", "-alpha off BMP3", "bmp", Bmp(24, 0), 0, false},
        DifferentialCase{"Bmp32Bit", "-define bmp3:alpha=true BMP3", "bmp", Bmp(32, 0), 0, false},
        DifferentialCase{"Bmp32BitFieldsArgb", "BMP", "bmp", Bmp(32, 3), 0, true},
        DifferentialCase{"TgaTrueColour24", "-alpha off TGA", "tga", Tga(2, 24, 0x00), 0, false},
        DifferentialCase{"TgaTrueColour32", "TGA", "tga", Tga(2, 32, 0x00), 0, true},
        DifferentialCase{"TgaTrueColour32TopLeft", "-orient TopLeft TGA", "tga", Tga(2, 32, 0x20), 0, true},
        DifferentialCase{"TgaTrueColour32TopRight", "-orient TopRight TGA", "tga", Tga(2, 32, 0x30), 0, true},
        DifferentialCase{"TgaTrueColour32BottomRight", "-orient BottomRight TGA", "tga", Tga(2, 32, 0x10), 0, true},
        DifferentialCase{"TgaRunLength24", "-alpha off -compress RLE TGA", "tga", Tga(10, 24, 0x00), 0, false},
        DifferentialCase{"TgaRunLength32", "-compress RLE TGA", "tga", Tga(10, 32, 0x00), 0, true},
        DifferentialCase{"TgaRunLength32TopLeft", "-compress RLE -orient TopLeft TGA", "tga", Tga(10, 32, 0x20), 0,
                         true},
        DifferentialCase{"TgaColourMapped", "-colors 100 -type Palette -alpha off TGA", "tga", Tga(1, 8, 0x00), 0,
                         false},
        DifferentialCase{"TgaColourMappedRunLength", "-colors 100 -type Palette -alpha off -compress RLE TGA", "tga",
                         Tga(9, 8, 0x00), 0, false},
        DifferentialCase{"TgaGrey", Grey + "TGA", "tga", Tga(3, 8, 0x00), 0, false},
        DifferentialCase{"TgaGreyRunLength", Grey + "-compress RLE TGA", "tga", Tga(11, 8, 0x00), 0, false},
        WithBits({"TgaHighColour16", "-depth 5 -define tga:bits-per-pixel=16 TGA", "tga", Tga(2, 16, 0x00), 0, true}, 5,
                 5, 5, 1),
        DifferentialCase{"PpmText", "-alpha off -compress none PPM", "ppm", Prefix("P3"), 0, false},
        DifferentialCase{"PpmRaw", "-alpha off PPM", "ppm", Prefix("P6"), 0, false},
        DifferentialCase{"DdsDxt1", "-define dds:compression=dxt1 -define dds:mipmaps=0 DDS", "dds",
                         DdsCode("DXT1", 0x4), 1, false, 32, 16},
        DifferentialCase{"DdsDxt3", "-define dds:compression=dxt3 -define dds:mipmaps=0 DDS", "dds",
                         DdsCode("DXT3", 0x4), 1, true, 32, 16},
        DifferentialCase{"DdsDxt5", "-define dds:compression=dxt5 -define dds:mipmaps=0 DDS", "dds",
                         DdsCode("DXT5", 0x4), 1, true, 32, 16},
        DifferentialCase{"DdsArgb", "-define dds:compression=none -define dds:mipmaps=0 DDS", "dds", DdsCode("", 0x41),
                         0, true, 32, 16},
        DifferentialCase{"DdsWithMipChain", "-define dds:compression=none -define dds:mipmaps=3 DDS", "dds",
                         DdsCode("", 0x41), 0, true, 32, 16},
        DifferentialCase{"PngGrey1", PngOf(0, 1, Grey), "png", Png(0, 1), 0, false},
        DifferentialCase{"PngGrey2", PngOf(0, 2, Grey), "png", Png(0, 2), 0, false},
        DifferentialCase{"PngGrey4", PngOf(0, 4, Grey), "png", Png(0, 4), 0, false},
        DifferentialCase{"PngGrey8", PngOf(0, 8, Grey), "png", Png(0, 8), 0, false},
        DifferentialCase{"PngGrey16", PngOf(0, 16, Grey), "png", Png(0, 16), 0, false},
        DifferentialCase{"PngRgb8", PngOf(2, 8, "-alpha off "), "png", Png(2, 8), 0, false},
        DifferentialCase{"PngRgb16", PngOf(2, 16, "-alpha off "), "png", Png(2, 16), 0, false},
        DifferentialCase{
            "PngPalette1",
            "-alpha off -colors 2 -type Palette -define png:bit-depth=1 -define png:exclude-chunk=bKGD PNG", "png",
            Png(3, 1), 0, false},
        DifferentialCase{
            "PngPalette2",
            "-alpha off -colors 4 -type Palette -define png:bit-depth=2 -define png:exclude-chunk=bKGD PNG", "png",
            Png(3, 2), 0, false},
        DifferentialCase{
            "PngPalette4",
            "-alpha off -colors 16 -type Palette -define png:bit-depth=4 -define png:exclude-chunk=bKGD PNG", "png",
            Png(3, 4), 0, false},
        DifferentialCase{"PngPalette8", PngOf(3, 8, "-colors 200 "), "png", Png(3, 8), 0, true},
        DifferentialCase{"PngGreyAlpha8", PngOf(4, 8, "-colorspace Gray "), "png", Png(4, 8), 0, true},
        DifferentialCase{"PngGreyAlpha16", PngOf(4, 16, "-colorspace Gray "), "png", Png(4, 16), 0, true},
        DifferentialCase{"PngRgba8", PngOf(6, 8, ""), "png", Png(6, 8), 0, true},
        DifferentialCase{"PngRgba16", PngOf(6, 16, ""), "png", Png(6, 16), 0, true},
        DifferentialCase{"PngInterlaced", "-interlace PNG " + PngOf(6, 8, ""), "png", Png(6, 8), 0, true},
        // Both sides decode with libjpeg, but need not use the same upsampling and DCT method.
        DifferentialCase{"JpegGrey", Grey + "-quality 90 JPG", "jpg", Prefix("\xFF\xD8"), 2, false},
        DifferentialCase{"JpegColour", "-alpha off -quality 90 JPG", "jpg", Prefix("\xFF\xD8"), 2, false}),
    CaseName());

}  // namespace
