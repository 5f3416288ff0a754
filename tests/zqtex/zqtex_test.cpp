// zqtex as a user runs it: what it makes of images and options.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/hostile_images.h"
#include "tests/texture/image_bytes.h"
#include "tests/zqtex/zqtex_fixture.h"
#include "texture/decoded_image.h"

namespace {

// The fixture's input is a 64 x 16 picture with one level. The sizes and level counts expected
// further down all start from these figures.
TEST_F(Zqtex, InfoDescribesTheImage) {
    const Outcome outcome = RunZqtex("info '" + input_ + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(LoaderLines(outcome.output), "width: 64\nheight: 16\ndepth: 1\nmip levels: 1\nformat: A8R8G8B8\n");
}

// The picture is 100000 wide but only 2 high, so it breaks the limit on a side. Both info and
// convert have to refuse it with status 1, and the message must give the picture's size, the limit
// and the option that lifts it.
TEST_F(Zqtex, PictureBeyondTheLimitsIsNamedWithTheLimitAndTheOptionsRaiseIt) {
    const std::string wide = Path("wide.bmp");
    WriteFile(wide, EndingRunLengthBitmap(100000, 2, true));
    for (const std::string& command : {"info '" + wide + "'", "convert '" + wide + "' -o '" + Path("w.dds") + "'"}) {
        const Outcome refused = RunZqtex(command);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("100000 x 2 pixels"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("65536 pixels a side"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("--max-image-side"), std::string::npos) << refused.output;
        // The raised limit equals the width exactly, so this also pins the limit as inclusive: a
        // side of 100000 passes under a maximum of 100000.
        EXPECT_EQ(RunZqtex(command + " --max-image-side 100000").status, 0);
    }
    const Outcome info = RunZqtex("info '" + wide + "' --max-image-side 100000");
    EXPECT_NE(info.output.find("width: 100000"), std::string::npos) << info.output;
    // The picture has 100000 * 2 = 200000 pixels, one more than allowed here. The side limit is
    // raised as well, since otherwise it could be the one to refuse and the area limit would go
    // untested.
    const Outcome area = RunZqtex("info '" + wide + "' --max-image-side 100000 --max-image-pixels 199999");
    EXPECT_EQ(area.status, 1);
    EXPECT_NE(area.output.find("199999 pixels in all"), std::string::npos) << area.output;
    EXPECT_EQ(RunZqtex("info '" + wide + "' --width 3").status, 2);  // info takes image options only
}

// With no level count given, the chain runs down to 1 x 1. The longer side decides its length: 64,
// 32, 16, 8, 4, 2, 1 makes 7 levels, with the shorter side staying at 1 once it gets there.
TEST_F(Zqtex, DdsOutputHoldsEveryLevelInTheTexturesFormat) {
    const std::string dds = Path("out.dds");
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + dds + "' --format DXT1").status, 0);
    EXPECT_EQ(LoaderLines(RunZqtex("info '" + dds + "'").output),
              "width: 64\nheight: 16\ndepth: 1\nmip levels: 7\nformat: DXT1\n");

    // The levels read back through the loader match the texture's own levels, shown as PNG.
    const std::string argb = Path("argb.dds");
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + argb + "' --format A8R8G8B8").status, 0);
    const Bytes file = ReadFile(argb);
    DecodedImage image;
    ImageInfo info = {};
    ASSERT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
    EXPECT_EQ(info.MipLevels, 7u);
    // The decoded image is itself level 0, so two steps along the chain reach level 2, which
    // measures 64 / 4 = 16 by 16 / 4 = 4.
    const DecodedImage* level2 = image.NextLevel->NextLevel;
    const std::string png = Path("level2.png");
    // The PNG comes from a second conversion of the same input with the same format, so its level
    // 2 should equal the stored one byte for byte.
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + png + "' --format A8R8G8B8 --level 2").status, 0);
    RgbaImage shown;
    std::string error;
    ASSERT_TRUE(ReadPng(png, &shown, &error)) << error;
    // The loop below indexes 16 * 4 texels of four bytes, so a wrong size has to stop the test
    // here.
    ASSERT_EQ(shown.width, 16);
    ASSERT_EQ(shown.height, 4);
    for (int i = 0; i < 16 * 4; ++i) {
        // A8R8G8B8 lies in memory as blue, green, red, alpha, while the PNG reader gives red,
        // green, blue, alpha. Red and blue therefore swap places in the comparisons. The plain 4 *
        // i offset relies on the rows being packed, 16 * 4 = 64 bytes each.
        const BYTE* bgra = level2->Pixels + 4 * i;
        ASSERT_EQ(shown.pixels[4 * i], bgra[2]) << i;
        ASSERT_EQ(shown.pixels[4 * i + 1], bgra[1]) << i;
        ASSERT_EQ(shown.pixels[4 * i + 2], bgra[0]) << i;
        ASSERT_EQ(shown.pixels[4 * i + 3], bgra[3]) << i;
    }
}

// --dxt-quality best stores other DXT blocks, which decode closer to the picture.
TEST_F(Zqtex, BestDxtQualityDecodesCloser) {
    RgbaImage original;
    std::string error;
    ASSERT_TRUE(ReadPng(input_, &original, &error)) << error;
    // Slot 0 belongs to "default" and slot 1 to "best". The largest possible sum, 64 * 16 texels *
    // 3 channels * 255 * 255 = 199756800, fits even a 32-bit long.
    long squaredError[2] = {0, 0};
    std::vector<uint8_t> shownPixels[2];
    const char* qualities[2] = {"default", "best"};
    for (int q = 0; q < 2; ++q) {
        const std::string png = Path(std::string(qualities[q]) + ".png");
        const Outcome outcome =
            RunZqtex("convert '" + input_ + "' -o '" + png + "' --format DXT1 --dxt-quality " + qualities[q]);
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        RgbaImage shown;
        ASSERT_TRUE(ReadPng(png, &shown, &error)) << error;
        // One index walks both pictures, so they must hold the same number of bytes.
        ASSERT_EQ(shown.pixels.size(), original.pixels.size());
        for (size_t i = 0; i < shown.pixels.size(); ++i) {
            const long d = long(shown.pixels[i]) - long(original.pixels[i]);
            // Every fourth byte is alpha and is left out, so only the colour error is compared.
            squaredError[q] += i % 4 == 3 ? 0 : d * d;
        }
        shownPixels[q] = shown.pixels;
    }
    EXPECT_NE(shownPixels[0], shownPixels[1]);
    // The comparison is strict: a tie between the two qualities fails too.
    EXPECT_LT(squaredError[1], squaredError[0]);
}

struct DeviceCase {
    const char* name;
    // Pasted unquoted at the end of the command line, so one case can pass several options and
    // their values.
    std::string options;
    const char* info;  // expected "info" of the DDS written with these options
};

// Zqtex already is a gtest fixture, so the parameter comes from WithParamInterface. TestWithParam
// would bring in a second testing::Test base.
class ZqtexDevice : public Zqtex, public testing::WithParamInterface<DeviceCase> {};

TEST_P(ZqtexDevice, OptionsShapeTheTexture) {
    const std::string dds = Path("out.dds");
    const Outcome converted = RunZqtex("convert '" + input_ + "' -o '" + dds + "' " + GetParam().options);
    // Stops here if the conversion failed, since info would then have no fresh DDS to describe.
    ASSERT_EQ(converted.status, 0) << converted.output;
    EXPECT_EQ(LoaderLines(RunZqtex("info '" + dds + "'").output), GetParam().info);
}

// Expected values follow from the 64 x 16 input. --square shrinks the long side to 16, giving 5
// levels (16, 8, 4, 2, 1). --max-aspect 2 cuts the 4:1 shape to 32 x 16. --pow2 rounds 50 x 20 up
// to 64 x 32, and --mips 2 stops the chain early. In FormatSet the second format listed wins:
// A4R4G4B4 keeps an alpha channel like the A8R8G8B8 source, which R5G6B5 lacks, so list order does
// not decide.
INSTANTIATE_TEST_SUITE_P(
    Options, ZqtexDevice,
    testing::Values(
        DeviceCase{"SquareOnly", "--square", "width: 16\nheight: 16\ndepth: 1\nmip levels: 5\nformat: A8R8G8B8\n"},
        DeviceCase{"MaximumSize", "--max-size 8", "width: 8\nheight: 8\ndepth: 1\nmip levels: 4\nformat: A8R8G8B8\n"},
        DeviceCase{"MaximumAspect", "--max-aspect 2",
                   "width: 32\nheight: 16\ndepth: 1\nmip levels: 6\nformat: A8R8G8B8\n"},
        DeviceCase{"NoMipmaps", "--no-mipmaps", "width: 64\nheight: 16\ndepth: 1\nmip levels: 1\nformat: A8R8G8B8\n"},
        DeviceCase{"PowerOfTwo", "--pow2 --width 50 --height 20 --mips 2",
                   "width: 64\nheight: 32\ndepth: 1\nmip levels: 2\nformat: A8R8G8B8\n"},
        DeviceCase{"FormatSet", "--formats R5G6B5,A4R4G4B4",
                   "width: 64\nheight: 16\ndepth: 1\nmip levels: 7\nformat: A4R4G4B4\n"},
        DeviceCase{"FiltersAndFormat", "--format X8R8G8B8 --filter box,dither --mip-filter triangle,clamp",
                   "width: 64\nheight: 16\ndepth: 1\nmip levels: 7\nformat: X8R8G8B8\n"}),
    CaseName());

// The key reads as alpha 255, red 1, green 2, blue 3, and matches the first texel. Writing a PNG
// lets the test read the resulting alpha directly: byte 3 belongs to the first texel and byte 4 +
// 3 = 7 to the second, which must stay opaque.
TEST_F(Zqtex, ColourKeyMakesTheMatchingTexelClear) {
    const std::string png = Path("keyed.png");
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + png + "' --colorkey 0xFF010203").status, 0);
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(png, &image, &error)) << error;
    EXPECT_EQ(image.pixels[3], 0);        // the keyed corner
    EXPECT_EQ(image.pixels[4 + 3], 255);  // its neighbour
}

struct FailureCase {
    const char* name;
    std::string arguments;  // {in}, {out} and {dir}: the input, the output and the test's folder
    // 2 when the command line itself is wrong, 1 when it is well formed but a file, format or
    // level makes the work fail.
    int status;
    const char* message;  // part of what zqtex says
};

class ZqtexFailure : public Zqtex, public testing::WithParamInterface<FailureCase> {};

TEST_P(ZqtexFailure, SaysWhyAndLeavesTheOutputAlone) {
    const std::string out = Path("existing.dds");
    // The output exists beforehand with known bytes, so opening or truncating it before the
    // failure is noticed would show up below.
    WriteFile(out, {'o', 'l', 'd'});
    // Written for every case, though only NotAnImage reads it, so that the folder listing at the
    // end is the same for all.
    WriteFile(Path("noise.bin"), Bytes(64, 0x42));
    const Outcome outcome = RunZqtex(Expand(GetParam().arguments, input_, out, folder_));
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
    // One line; a mistake on the command line points to the help.
    EXPECT_EQ(LineCount(outcome.output), 1u) << outcome.output;
    // Only status 2 has to carry the pointer. Which of the three texts appears depends on how far
    // parsing got: an unknown command has no help of its own, so the general help is named.
    if (GetParam().status == 2) {
        const std::string& said = outcome.output;
        const bool pointer = said.find("(zqtex convert --help lists the options)\n") != std::string::npos ||
                             said.find("(zqtex info --help lists the options)\n") != std::string::npos ||
                             said.find("(zqtex --help lists the commands)\n") != std::string::npos;
        EXPECT_TRUE(pointer) << said;
    }
    // Covers the cases that target {out}. Those that write to another name, such as out.gif, are
    // caught by the folder listing instead.
    EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd'}));
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"existing.dds", "input.png", "noise.bin"}));
}

// TwoInputsOneName names an input.jpg that is not in the folder, yet expects status 2 and not
// "cannot open", so the name clash has to be found before the inputs are read. In MissingLevel the
// 64 x 16 input has levels 0 to 6, so 9 is past the end, and {out}.png expands to
// existing.dds.png. ZeroMaximumSize sits just below the accepted range, which starts at 1.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ZqtexFailure,
    testing::Values(
        FailureCase{"UnknownCommand", "shrink {in}", 2, "unknown command 'shrink'"},
        FailureCase{"UnknownOption", "convert {in} -o {out} --sharpen", 2, "unknown option '--sharpen'"},
        FailureCase{"MissingOutput", "convert {in}", 2, "needs an output file"},
        FailureCase{"OptionWithoutValue", "convert {in} -o {out} --width", 2, "--width needs a value"},
        FailureCase{"BadNumber", "convert {in} -o {out} --mips two", 2, "--mips needs a number"},
        FailureCase{"UnknownFormat", "convert {in} -o {out} --format RGB9", 2, "unknown format 'RGB9'"},
        FailureCase{"UnknownFilter", "convert {in} -o {out} --filter cubic", 2, "unknown filter 'cubic'"},
        FailureCase{"ZeroMaximumSize", "convert {in} -o {out} --max-size 0", 2,
                    "--max-size needs a number from 1 to 4294967295, not '0'"},
        FailureCase{"UnknownDxtQuality", "convert {in} -o {out} --dxt-quality high", 2,
                    "--dxt-quality is default or best, not 'high'"},
        FailureCase{"InfoOfTwoFiles", "info {in} {in}", 2, "info takes one file"},
        FailureCase{"InfoWithATextureOption", "info {in} --format DXT1", 2, "not '--format'"},
        FailureCase{"SeveralInputsToOneFile", "convert {in} {in} -o {out}", 2, "several inputs need a folder for -o"},
        FailureCase{"FolderOfAnUnknownKind", "convert {in} -o {dir}/ --to gif", 2, "--to takes dds or png"},
        FailureCase{"NoJobs", "convert {in} -o {dir}/ --jobs 0", 2, "--jobs needs a number from 1"},
        FailureCase{"TwoInputsOneName", "convert {in} {dir}/input.jpg -o {dir}/", 2, "two inputs would both write"},
        FailureCase{"MissingInput", "convert /nonexistent/x.png -o {out}", 1, "cannot open"},
        FailureCase{"NotAnImage", "convert {dir}/noise.bin -o {out}", 1, "not an image"},
        FailureCase{"OutputKind", "convert {in} -o {dir}/out.gif", 1, "must end in .dds or .png"},
        FailureCase{"NoUsableFormat", "convert {in} -o {out} --formats V8U8", 1, "no texture format"},
        FailureCase{"MissingLevel", "convert {in} -o {out}.png --level 9", 1, "--level 9 does not exist"},
        FailureCase{"NoPalettisedTexture", "convert {in} -o {out} --format P8 --formats P8", 1, "no texture format"}),
    CaseName());

}  // namespace
