// zqtex as a user runs it: a child process with arguments, its output files and exit status.
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/hostile_images.h"
#include "tests/texture/image_bytes.h"
#include "texture/decoded_image.h"

namespace {

// Runs the zqtex binary as a child process and judges it by exit status, printed text and the
// files it writes. The Zqtex fixture gives each test a fresh temporary folder holding a 64 x 16
// PNG. RunZqtex then passes a command line to the shell and brings back an Outcome. Written
// textures are checked by a second zqtex run with "info", or by decoding the file inside the test.
// The two parameterised suites build on the same fixture: one for options that shape the texture,
// one for mistakes that must leave the folder as it was.
struct Outcome {
    // Stays -1 when the pipe can't be opened. No test expects -1, so such a run can't pass for a
    // real result.
    int status = -1;
    std::string output;  // stdout and stderr together
};

// The command goes through the shell, which is what makes 2>&1 work. Arguments are pasted in as
// they are, so callers put single quotes round each path.
Outcome RunZqtex(const std::string& arguments) {
    Outcome outcome;
    const std::string command = std::string("'") + ZQTEX_PATH + "' " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    char buffer[4096];
    size_t count = 0;
    // Read to the end before pclose: a child that fills the pipe would wait for a reader. The
    // count is passed to append because fread puts no terminating null in the buffer.
    while ((count = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        outcome.output.append(buffer, count);
    }
    const int status = pclose(pipe);
    // pclose gives a wait status, not the exit code, so it has to be unpacked. A command ended by
    // a signal has no exit code and is reported as -1.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// A failed ASSERT returns from this helper only, so the calling test is marked failed but carries
// on. An existing file of that name is replaced.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Gives bare names, not paths, and an empty list when the folder can't be opened. Hidden files are
// included, so a leftover temporary file shows whatever it is called.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(folder.c_str())) {
        while (dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
    }
    // readdir promises no order, and the failure tests compare the whole list with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// An RGBA picture whose top-left texel is (1, 2, 3, 255) and the rest a gradient.
Bytes Picture(uint32_t width, uint32_t height) {
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The corner alone has blue 3 where the other texels have 128, so a colour key of its
            // value matches one texel. In the 64 x 16 input the gradient runs to red 63 * 4 = 252
            // and green 15 * 4 = 60, which fits a byte without wrapping.
            const bool corner = x == 0 && y == 0;
            fields.rows.insert(fields.rows.end(),
                               {static_cast<uint8_t>(corner ? 1 : x * 4), static_cast<uint8_t>(corner ? 2 : y * 4),
                                static_cast<uint8_t>(corner ? 3 : 128), 255});
        }
    }
    return EncodePng(fields);
}

class Zqtex : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char folder[] = "/tmp/zqtex-test-XXXXXX";
        // When this fails gtest skips the test body but still calls TearDown. folder_ is then
        // empty, opendir fails on it and nothing is unlinked.
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        input_ = Path("input.png");
        WriteFile(input_, Picture(64, 16));
    }
    void TearDown() override {
        // rmdir removes only an empty folder, so the files go first. FilesIn has finished reading
        // the folder before the first unlink changes it.
        for (const std::string& name : FilesIn(folder_)) {
            unlink(Path(name).c_str());
        }
        rmdir(folder_.c_str());
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::string input_;
};

TEST_F(Zqtex, InfoDescribesTheImage) {
    const Outcome outcome = RunZqtex("info '" + input_ + "'");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "width: 64\nheight: 16\ndepth: 1\nmip levels: 1\nformat: A8R8G8B8\n");
}

TEST_F(Zqtex, PictureBeyondTheLimitsIsNamedWithTheLimitAndTheOptionsRaiseIt) {
    const std::string wide = Path("wide.bmp");
    // 100000 is over the side limit of 65536, while the area is only 100000 * 2 = 200000 pixels.
    WriteFile(wide, EndingRunLengthBitmap(100000, 2, true));
    // Both commands must refuse the picture in the same words and accept it with the same option.
    for (const std::string& command : {"info '" + wide + "'", "convert '" + wide + "' -o '" + Path("w.dds") + "'"}) {
        const Outcome refused = RunZqtex(command);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.output.find("100000 x 2 pixels"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("65536 pixels a side"), std::string::npos) << refused.output;
        EXPECT_NE(refused.output.find("--max-image-side"), std::string::npos) << refused.output;
        EXPECT_EQ(RunZqtex(command + " --max-image-side 100000").status, 0);
    }
    const Outcome info = RunZqtex("info '" + wide + "' --max-image-side 100000");
    EXPECT_NE(info.output.find("width: 100000"), std::string::npos) << info.output;
    // With the side limit raised, only the area can refuse the picture: 199999 is one less than
    // its 200000 pixels.
    const Outcome area = RunZqtex("info '" + wide + "' --max-image-side 100000 --max-image-pixels 199999");
    EXPECT_EQ(area.status, 1);
    EXPECT_NE(area.output.find("199999 pixels in all"), std::string::npos) << area.output;
    EXPECT_EQ(RunZqtex("info '" + wide + "' --width 3").status, 2);  // info takes image options only
}

TEST_F(Zqtex, DdsOutputHoldsEveryLevelInTheTexturesFormat) {
    const std::string dds = Path("out.dds");
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + dds + "' --format DXT1").status, 0);
    // A full chain halves each side down to 1, and the shorter side waits at 1: 64x16, 32x8, 16x4,
    // 8x2, 4x1, 2x1, 1x1, which is seven levels.
    EXPECT_EQ(RunZqtex("info '" + dds + "'").output, "width: 64\nheight: 16\ndepth: 1\nmip levels: 7\nformat: DXT1\n");

    // The levels read back through the loader match the texture's own levels, shown as PNG.
    const std::string argb = Path("argb.dds");
    // Uncompressed at four bytes a texel, so the loop below can index the decoded level directly.
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + argb + "' --format A8R8G8B8").status, 0);
    const Bytes file = ReadFile(argb);
    DecodedImage image;
    ImageInfo info = {};
    ASSERT_EQ(DecodeImage(&image, file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
    EXPECT_EQ(info.MipLevels, 7u);
    // Levels hang in a chain from the largest. Two steps on is level 2, with sides 64 / 4 = 16 and
    // 16 / 4 = 4.
    const DecodedImage* level2 = image.NextLevel->NextLevel;
    const std::string png = Path("level2.png");
    ASSERT_EQ(RunZqtex("convert '" + input_ + "' -o '" + png + "' --format A8R8G8B8 --level 2").status, 0);
    RgbaImage shown;
    std::string error;
    ASSERT_TRUE(ReadPng(png, &shown, &error)) << error;
    ASSERT_EQ(shown.width, 16);
    ASSERT_EQ(shown.height, 4);
    for (int i = 0; i < 16 * 4; ++i) {
        // A8R8G8B8 lies in memory as blue, green, red, alpha, while RgbaImage starts with red.
        // Bytes 0 and 2 therefore change places in the comparison.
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
    // Index 0 is the default quality and index 1 is best, here and in the two arrays below.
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
        // Equal sizes keep the index below inside the original as well.
        ASSERT_EQ(shown.pixels.size(), original.pixels.size());
        for (size_t i = 0; i < shown.pixels.size(); ++i) {
            // Widened before subtracting, as the difference can be negative. The largest possible
            // sum, 64 * 16 * 3 * 255 * 255, is about 200 million and fits even a 32-bit long.
            const long d = long(shown.pixels[i]) - long(original.pixels[i]);
            // Every fourth byte is alpha and stays out of the sum, so the error measures colour
            // alone.
            squaredError[q] += i % 4 == 3 ? 0 : d * d;
        }
        shownPixels[q] = shown.pixels;
    }
    // Differing pixels show that the option changes the encoding at all; the next check shows that
    // the change is for the better.
    EXPECT_NE(shownPixels[0], shownPixels[1]);
    EXPECT_LT(squaredError[1], squaredError[0]);
}

struct DeviceCase {
    const char* name;
    std::string options;
    const char* info;  // expected "info" of the DDS written with these options
};

class ZqtexDevice : public Zqtex, public testing::WithParamInterface<DeviceCase> {};

TEST_P(ZqtexDevice, OptionsShapeTheTexture) {
    const std::string dds = Path("out.dds");
    const Outcome converted = RunZqtex("convert '" + input_ + "' -o '" + dds + "' " + GetParam().options);
    // Stops here on failure, since info on a missing DDS would only add a second, misleading
    // message.
    ASSERT_EQ(converted.status, 0) << converted.output;
    EXPECT_EQ(RunZqtex("info '" + dds + "'").output, GetParam().info);
}

// Each result follows from the 64 x 16 input. Square takes the shorter side, 16, and has 5 levels.
// An aspect of 2 brings 4:1 down to 32 x 16. Powers of two round 50 up to 64 and 20 up to 32. Of
// the two formats offered, A4R4G4B4 wins although it is listed second: the input has alpha and
// R5G6B5 has none.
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

TEST_F(Zqtex, ColourKeyMakesTheMatchingTexelClear) {
    const std::string png = Path("keyed.png");
    // The key is written alpha, red, green, blue, so it names the corner texel (1, 2, 3, 255) that
    // Picture plants.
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
    // 2 when the command line itself is wrong, 1 when it reads well but can't be carried out.
    int status;
    const char* message;  // part of what zqtex says
};

class ZqtexFailure : public Zqtex, public testing::WithParamInterface<FailureCase> {};

// Each value goes in with its own quotes, and the shell joins quoted and plain text into one word:
// {dir}/noise.bin becomes '/tmp/...'/noise.bin. The search restarts from the front after each
// replacement, so a value must not contain its own token or the loop would never end.
std::string Expand(std::string text, const std::string& in, const std::string& out, const std::string& dir) {
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}, {"{dir}", dir}}) {
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token)) {
            text.replace(at, token.size(), "'" + value + "'");
        }
    }
    return text;
}

TEST_P(ZqtexFailure, SaysWhyAndLeavesTheOutputAlone) {
    const std::string out = Path("existing.dds");
    // The output exists beforehand, so a run that opens or truncates it before finding the mistake
    // is caught.
    WriteFile(out, {'o', 'l', 'd'});
    // Only one case reads this file, but it is written for all of them so that the folder listing
    // is the same each time.
    WriteFile(Path("noise.bin"), Bytes(64, 0x42));
    const Outcome outcome = RunZqtex(Expand(GetParam().arguments, input_, out, folder_));
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_NE(outcome.output.find(GetParam().message), std::string::npos) << outcome.output;
    EXPECT_EQ(ReadFile(out), (Bytes{'o', 'l', 'd'}));
    // No temporary file is left behind.
    EXPECT_EQ(FilesIn(folder_), (std::vector<std::string>{"existing.dds", "input.png", "noise.bin"}));
}

// Level 9 is missing because the input's chain has levels 0 to 6. That case and the .gif one name
// a new output file, which would show up as an extra name in the folder listing.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, ZqtexFailure,
    testing::Values(FailureCase{"UnknownCommand", "shrink {in}", 2, "unknown command"},
                    FailureCase{"UnknownOption", "convert {in} -o {out} --sharpen", 2, "unknown option '--sharpen'"},
                    FailureCase{"MissingOutput", "convert {in}", 2, "needs an output file"},
                    FailureCase{"OptionWithoutValue", "convert {in} -o {out} --width", 2, "--width needs a value"},
                    FailureCase{"BadNumber", "convert {in} -o {out} --mips two", 2, "--mips needs a number"},
                    FailureCase{"UnknownFormat", "convert {in} -o {out} --format RGB9", 2, "unknown format 'RGB9'"},
                    FailureCase{"UnknownFilter", "convert {in} -o {out} --filter cubic", 2, "unknown filter 'cubic'"},
                    FailureCase{"UnknownDxtQuality", "convert {in} -o {out} --dxt-quality high", 2,
                                "--dxt-quality is default or best, not 'high'"},
                    FailureCase{"MissingInput", "convert /nonexistent/x.png -o {out}", 1, "cannot open"},
                    FailureCase{"NotAnImage", "convert {dir}/noise.bin -o {out}", 1, "not an image"},
                    FailureCase{"OutputKind", "convert {in} -o {dir}/out.gif", 1, "must end in .dds or .png"},
                    FailureCase{"NoUsableFormat", "convert {in} -o {out} --formats V8U8", 1, "no texture format"},
                    FailureCase{"MissingLevel", "convert {in} -o {out}.png --level 9", 1, "--level 9 does not exist"},
                    FailureCase{"NoPalettisedTexture", "convert {in} -o {out} --format P8 --formats P8", 1,
                                "no texture format"}),
    CaseName());

}  // namespace
