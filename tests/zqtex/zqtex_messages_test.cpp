// What zqtex says, run as a child process: why a file is refused, what the loader changed,
// which outputs cannot come back, the help and usage lines, info's facts and the batch form.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/texture/case_name.h"
#include "tests/texture/codec_writers.h"
#include "tests/texture/image_bytes.h"
#include "tests/zqtex/zqtex_fixture.h"

namespace {

// Pins down the exact words zqtex prints, mostly through table-driven tests built on the Zqtex
// fixture. A row holds a function that makes the input bytes, or a set of options, together with
// the text expected back; the test body writes the file, runs the program as a child process and
// compares status, text and the files left behind. Small builders make damaged, unusual or minimal
// images. Later tests check the JSON form against the plain text and run several inputs into one
// folder. Standard error is captured apart wherever the stream itself matters.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// Matches a whole line, not a part of one. The newline put in front lets the first line match too,
// and the last line counts only if it ends in a newline.
bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Takes a copy, so the caller's bytes stay whole. The size must be below the full length, as a
// larger one would append zeros instead of cutting.
Bytes Truncated(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Starts from a valid picture and lets the caller spoil one field, so that field is the only
// reason for a refusal. The 48 pixel bytes are 4 rows of 4 pixels at 3 bytes, 12 a row, which
// needs no padding.
Bytes Bitmap(std::function<void(DibFields&)> change) {
    DibFields fields;
    fields.width = 4;
    fields.height = 4;
    fields.bits = 24;
    change(fields);
    return MakeBmpFile(MakeDib(fields, Bytes(48, 0x33)));
}

// 8 x 8 pixels make 64 samples per component. The component count picks the kind: 1 is greyscale,
// 3 is colour, and 4 gives the CMYK file the loader refuses.
Bytes JpegOf(int components) {
    return EncodeJpeg(8, 8, components, Bytes(size_t{64} * static_cast<size_t>(components), 90));
}

// ---- Refusals: one message per reason, the same from info and from convert.

struct RefusalCase {
    const char* name;
    // A function and not the bytes themselves, so an image is built only when its own test runs.
    std::function<Bytes()> make;
    // What follows "zqtex: 'FILE': "; a function of the file's bytes where offsets matter.
    std::function<std::string(const Bytes&)> message;
};

class ZqtexRefusal : public Zqtex, public testing::WithParamInterface<RefusalCase> {};

TEST_P(ZqtexRefusal, NamesTheContainerAndWhatStoppedTheReader) {
    const std::string file = Path("refused.bin");
    const Bytes bytes = GetParam().make();
    WriteFile(file, bytes);
    // Built from the same bytes that were written, so a message that quotes the file's length
    // cannot drift from the input.
    const std::string expected = "zqtex: '" + file + "': " + GetParam().message(bytes);
    // Both commands meet the same file, so a difference in wording between info and convert fails
    // here.
    for (const std::string& command :
         {"info " + Quote(file), "convert " + Quote(file) + " -o " + Quote(Path("o.dds"))}) {
        const Outcome outcome = RunZqtex(command);
        // rfind with position 0 is a test for a prefix. An expected text that ends in a newline,
        // together with the single line demanded below, amounts to full equality.
        EXPECT_EQ(outcome.status, 1) << command;
        // libpng and libjpeg word their own faults: those cases give the start of the line.
        EXPECT_EQ(outcome.output.rfind(expected, 0), 0u) << command << "\n" << outcome.output;
        EXPECT_EQ(LineCount(outcome.output), 1u) << outcome.output;
    }
    // A refused input must not leave an empty or partial output behind.
    EXPECT_FALSE(std::filesystem::exists(Path("o.dds")));
}

// Ignores the file's bytes; it gives a fixed text the same type as CutShort, so both fit in the
// table.
std::function<std::string(const Bytes&)> Says(const std::string& text) {
    return [text](const Bytes&) { return text; };
}

// "cut short at byte <size of the file>", with the bytes the headers need when they tell.
std::function<std::string(const Bytes&)> CutShort(const std::string& container, size_t needed = 0) {
    // A needed size of 0 leaves out the part in brackets, as for PNG and JPEG here. The BMP row,
    // cut to 80 bytes, expects "a BMP file cut short at byte 80 (its headers need at least 102
    // bytes)".
    return [container, needed](const Bytes& bytes) {
        std::string text = "a " + container + " file cut short at byte " + std::to_string(bytes.size());
        return needed == 0 ? text : text + " (its headers need at least " + std::to_string(needed) + " bytes)";
    };
}

// 3 + 4 + 4 = 11 bytes, the number the PpmCutShort row adds to the 48 bytes of 4 x 4 pixels.
// Changing this text means changing that sum.
const Bytes PpmHeader = FromString("P6\n4 4\n255\n");

// The needed sizes are written as header plus pixels so that they can be followed: 14 + 40 + 48
// for BMP, 128 + 8 for DDS, 18 + 48 for TGA.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ZqtexRefusal,
    testing::Values(
        RefusalCase{"NoKnownContainer", [] { return Bytes(64, 0x42); },
                    Says("not an image of a known kind (BMP, TGA, PPM, DDS, JPEG or PNG)\n")},
        RefusalCase{"PngCutShort", [] { return Truncated(Picture(16, 16), 60); }, CutShort("PNG")},
        RefusalCase{"JpegCutShort", [] { return Truncated(JpegOf(3), 200); }, CutShort("JPEG")},
        RefusalCase{"BmpCutShort", [] { return Truncated(Bitmap([](DibFields&) {}), 80); },
                    CutShort("BMP", 14 + 40 + 48)},
        RefusalCase{"DdsCutShort", [] { return MakeDds(DdsFields{}, 5); }, CutShort("DDS", 128 + 8)},
        RefusalCase{"DdsHeaderCutShort", [] { return Truncated(MakeDds(DdsFields{}, 8), 100); }, CutShort("DDS", 128)},
        RefusalCase{"TgaCutShort",
                    [] {
                        TgaFields fields;
                        fields.width = 4;
                        fields.height = 4;
                        // 10 of the 48 bytes that 4 x 4 pixels of 3 bytes take, so the header is
                        // complete and only the pixels run out.
                        return MakeTga(fields, Bytes(10, 0));
                    },
                    CutShort("TGA", 18 + 48)},
        RefusalCase{"PpmCutShort",
                    [] {
                        Bytes bytes = PpmHeader;
                        // Works on a copy of the shared header. With 10 pixel bytes the file ends
                        // at byte 21, while its header asks for 59.
                        bytes.resize(bytes.size() + 10, 7);
                        return bytes;
                    },
                    CutShort("PPM", 11 + 48)},
        RefusalCase{"CmykJpeg", [] { return JpegOf(4); },
                    Says("a kind of JPEG that the loader does not read: CMYK colour\n")},
        RefusalCase{"SixteenBitPpm",
                    [] {
                        Bytes bytes = FromString("P6\n1 1\n65535\n");
                        // One pixel of three 2-byte samples is 6 bytes, so the file is complete
                        // and its depth is the only ground for refusing it.
                        bytes.resize(bytes.size() + 6, 0);
                        return bytes;
                    },
                    Says("a kind of PPM that the loader does not read: 16-bit samples (maximum value 65535)\n")},
        RefusalCase{"GreymapPgm", [] { return FromString("P5\n1 1\n255\n\x10"); },
                    Says("a kind of PPM that the loader does not read: a binary greymap (P5, PGM); only P3 and P6 "
                         "colour pixmaps are read\n")},
        RefusalCase{"Os2Bitmap", [] { return Bitmap([](DibFields& f) { f.headerSize = 12; }); },
                    Says("a kind of BMP that the loader does not read: an OS/2 bitmap (12-byte header)\n")},
        RefusalCase{"JpegInsideABitmap", [] { return Bitmap([](DibFields& f) { f.compression = 4; }); },
                    Says("a kind of BMP that the loader does not read: pixels compressed as JPEG\n")},
        RefusalCase{"TwentyFourBitDds",
                    [] {
                        DdsFields fields;
                        // This value comes back in the expected message as "flags 00000040", so
                        // the two have to be changed together.
                        fields.flags = 0x40;
                        fields.fourCc = "";
                        fields.bitCount = 24;
                        return MakeDds(fields, 48);
                    },
                    Says("a kind of DDS that the loader does not read: 24-bit RGB pixels (flags 00000040, masks "
                         "00000000 00000000 00000000 00000000)\n")},
        RefusalCase{"PartialCube",
                    [] {
                        DdsFields fields;
                        // 0x200 marks a cube map and the other two bits name one face each, hence
                        // "2 of 6 faces" in the message.
                        fields.caps2 = 0x200 | 0x400 | 0x800;
                        return MakeDds(fields, 16);
                    },
                    Says("a kind of DDS that the loader does not read: a partial cube map (2 of 6 faces)\n")},
        RefusalCase{"BitmapOfTwoPlanes", [] { return Bitmap([](DibFields& f) { f.planes = 2; }); },
                    Says("a damaged BMP file: 2 colour planes (a bitmap has 1)\n")},
        RefusalCase{"TgaRunPastTheLastPixel",
                    [] {
                        TgaFields fields;
                        fields.imageType = 10;
                        fields.width = 2;
                        // In 0x83 the high bit marks a run and the low bits hold the length less
                        // one, so it repeats one colour 4 times in a picture too small for it.
                        return MakeTga(fields, Bytes{0x83, 1, 2, 3});
                    },
                    Says("a damaged TGA file: a run-length packet past the last pixel\n")},
        RefusalCase{"PngWithABadChecksum",
                    [] {
                        Bytes bytes = Picture(4, 4);
                        // Offset 29 follows 8 signature bytes, 4 of length, 4 of type and 13 of
                        // header data. The fields themselves stay valid, so only the checksum can
                        // be blamed.
                        bytes[29] ^= 0xFF;  // the header chunk's CRC
                        return bytes;
                    },
                    Says("a damaged PNG file: ")},
        RefusalCase{"PpmBeyondTheLimits", [] { return FromString("P6\n70000 1\n255\n"); },
                    Says("the PPM picture is 70000 x 1 pixels, beyond the limit of 65536 pixels a side")}),
    CaseName());

// ---- Files that cannot be read or written: the system's reason, before any work.

struct FileCase {
    const char* name;
    std::string arguments;  // {in}, {out}, {dir} as in Expand
    // Runs before the command and gets the test's folder, where it can set up the obstacle the row
    // is about.
    std::function<void(const std::string& dir)> prepare;
    // Here {dir} is replaced by the bare path, unlike in Expand, because the message carries its
    // own quotes.
    const char* message;  // the whole line after "zqtex: "; {dir} stands for the folder
};

class ZqtexFiles : public Zqtex, public testing::WithParamInterface<FileCase> {};

TEST_P(ZqtexFiles, GiveTheSystemsReason) {
    GetParam().prepare(folder_);
    // The folder is known only at run time, so the rows hold tokens and the real paths go in here.
    const Outcome outcome = RunZqtex(Expand(GetParam().arguments, input_, Path("out.dds"), folder_));
    std::string expected = std::string("zqtex: ") + GetParam().message + "\n";
    // 5 is the length of "{dir}". The loop replaces each occurrence and ends once none is left.
    for (size_t at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}")) {
        expected.replace(at, 5, folder_);
    }
    EXPECT_EQ(outcome.status, 1);
    // Full equality: the reason must be the only thing printed on either stream.
    EXPECT_EQ(outcome.output, expected);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dds")));
}

// For rows whose fault needs no preparation, such as a file that does not exist.
void Nothing(const std::string&) {}

// The expected texts hold the C library's English wording of the errors, so these rows depend on
// the messages of the environment they run in.
INSTANTIATE_TEST_SUITE_P(Reasons, ZqtexFiles,
                         testing::Values(FileCase{"MissingInput", "info {dir}/none.png", Nothing,
                                                  "cannot open '{dir}/none.png': No such file or directory"},
                                         FileCase{"FolderAsInput", "convert {dir}/sub -o {out}",
                                                  [](const std::string& dir) { mkdir((dir + "/sub").c_str(), 0755); },
                                                  "cannot read '{dir}/sub': Is a directory"},
                                         FileCase{"EmptyInput", "info {dir}/empty.png",
                                                  [](const std::string& dir) { WriteFile(dir + "/empty.png", {}); },
                                                  "'{dir}/empty.png' is empty"},
                                         // The output is judged first: the missing input is never opened.
                                         FileCase{"OutputInAMissingFolder",
                                                  "convert {dir}/none.png -o {dir}/none/out.dds", Nothing,
                                                  "cannot write '{dir}/none/out.dds': No such file or directory"}),
                         CaseName());

// Root passes every permission check, so the unreadable file is opened as the user nobody.
TEST_F(Zqtex, UnreadableInputAndUnwritableOutputSayPermissionDenied) {
    const std::string locked = Path("locked.png");
    WriteFile(locked, Picture(4, 4));
    // The file has to be written first, as mode 0 takes away the owner's right to open it again.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    std::string prefix;
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "running as root without setpriv: no way to be refused a file";
        }
        // Put in front of the command, this gives the child user and group 65534 and drops the
        // supplementary groups. For other users the prefix stays empty and zqtex runs as the
        // tester.
        prefix = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const Outcome open = RunCommand(prefix + "'" + ZQTEX_PATH + "' info " + Quote(locked) + " 2>&1");
    // A shell reports 126 for a program it may not execute and 127 for one it cannot find. Either
    // means that zqtex itself never ran, for instance because its build folder is closed to that
    // user.
    if (open.status == 126 || open.status == 127) {
        GTEST_SKIP() << "zqtex cannot be run as nobody here: " << open.output;
    }
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.output, "zqtex: cannot open '" + locked + "': Permission denied\n");
    // The test's folder is its owner's alone (or read-only for the owner when not root).
    if (prefix.empty()) {
        // 0500 lets the owner list and enter the folder but create nothing in it. As root this is
        // not needed, since mkdtemp made the folder with mode 0700 and the child is another user.
        ASSERT_EQ(chmod(folder_.c_str(), 0500), 0);
    }
    const std::string out = Path("out.dds");
    // /dev/null holds no image, so the expected message also shows that the output is judged
    // before the input's contents.
    const Outcome write = RunCommand(prefix + "'" + ZQTEX_PATH + "' convert /dev/null -o " + Quote(out) + " 2>&1");
    // Gives the owner write permission back before TearDown, which could not delete the folder's
    // files otherwise.
    chmod(folder_.c_str(), 0700);
    EXPECT_EQ(write.status, 1);
    EXPECT_EQ(write.output, "zqtex: cannot write '" + out + "': Permission denied\n");
}

// ---- Help for each command.

TEST_F(Zqtex, EachCommandHasItsOwnHelp) {
    const Outcome overview = RunZqtex("--help");
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.output.find("zqtex info FILE"), std::string::npos);
    EXPECT_NE(overview.output.find("zqtex convert FILE"), std::string::npos);

    // The second form puts -h after a valid file: help must win over showing that file's facts.
    for (const std::string& command : {std::string("info --help"), "info " + Quote(input_) + " -h"}) {
        const Outcome info = RunZqtex(command);
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.output.rfind("usage: zqtex info FILE", 0), 0u) << info.output;
        EXPECT_NE(info.output.find("--json"), std::string::npos);
        EXPECT_NE(info.output.find("--max-image-side"), std::string::npos);
        EXPECT_EQ(info.output.find("--format"), std::string::npos);  // convert's options stay out
    }
    const Outcome convert = RunZqtex("convert --help");
    EXPECT_EQ(convert.status, 0);
    EXPECT_EQ(convert.output.rfind("usage: zqtex convert FILE", 0), 0u) << convert.output;
    // The list is a sample of convert's options and not the full help text, so adding an option
    // does not break the test.
    for (const char* option : {"--format NAME", "--to dds|png", "--jobs N", "--max-size N", "--max-image-pixels"}) {
        EXPECT_NE(convert.output.find(option), std::string::npos) << option;
    }
    // Mirrors the check above: info's own option must not appear under convert.
    EXPECT_EQ(convert.output.find("--json"), std::string::npos);
}

// ---- Requests the loader changed, told on standard error; the texture is still written.

struct ChangeCase {
    const char* name;
    // Needed for the colour key rows, where the note depends on whether the image has an alpha
    // channel at all.
    bool opaqueInput;  // an RGB picture instead of the RGBA one
    std::string options;
    // The expected line without its prefix and newline, which the test adds. An empty text demands
    // that standard error stay empty.
    const char* said;  // the line after "zqtex: 'IN': ", or "" when nothing changed
};

class ZqtexChanges : public Zqtex, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ZqtexChanges, AreToldOnStandardError) {
    std::string input = input_;
    if (GetParam().opaqueInput) {
        input = Path("opaque.png");
        // Has the same 64 x 16 size as the fixture's picture, so the channel layout is the
        // difference that matters to the loader.
        WriteFile(input, UniformPng(64, 16, PNG_COLOR_TYPE_RGB, 3, 0x60));
    }
    const std::string out = Path("out.dds");
    // The streams are kept apart to prove that the notice goes to standard error and that standard
    // output stays empty.
    const Outcome outcome = RunZqtexApart("convert " + Quote(input) + " -o " + Quote(out) + " " + GetParam().options,
                                          Path("stderr.txt"));
    // A changed request is not a failure: the status stays 0 and the texture exists.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
    const std::string said = GetParam().said;
    EXPECT_EQ(outcome.error, said.empty() ? "" : "zqtex: '" + input + "': " + said + "\n");
    EXPECT_TRUE(std::filesystem::exists(out));
}

// The numbers follow from the 64 x 16 input. Its full chain is 64, 32, 16, 8, 4, 2, 1 on the
// longer side, 7 levels, so --mips 7 passes silently and --mips 20 is cut. For DXT1 a height of 30
// rises to 32, the next multiple of 4; for powers of two, 50 x 20 rises to 64 x 32. In the last
// row the picture is opaque throughout but has an alpha channel, and that alone suppresses the
// colour key note.
INSTANTIATE_TEST_SUITE_P(
    Requests, ZqtexChanges,
    testing::Values(
        ChangeCase{"NothingChanged", false, "--format A8R8G8B8 --mips 7", ""},
        ChangeCase{"PaletteFormat", false, "--format P8",
                   "P8 asked, X8R8G8B8 made: the loader makes colour textures of palettised requests unless the "
                   "caller takes the palette"},
        ChangeCase{"FormatTheDeviceLacks", false, "--format A8R8G8B8 --formats R5G6B5,A4R4G4B4",
                   "A8R8G8B8 asked, A4R4G4B4 made: the device does not offer it (--formats)"},
        ChangeCase{"DxtBlocks", false, "--format DXT1 --width 40 --height 30",
                   "40x30 stretched to 40x32: DXT1 is stored in blocks of 4x4"},
        ChangeCase{"LargestSide", false, "--width 50 --height 20 --max-size 32",
                   "50x20 fitted to 32x20: the device's largest side is 32 (--max-size)"},
        ChangeCase{"SquareOnly", false, "--square",
                   "64x16 fitted to 16x16: the device takes square textures only (--square)"},
        ChangeCase{"PowersOfTwo", false, "--pow2 --width 50 --height 20",
                   "50x20 stretched to 64x32: the device takes powers of two only (--pow2)"},
        ChangeCase{"MoreLevelsThanTheChain", false, "--mips 20",
                   "20 mip levels asked, 7 made: the full chain of the texture"},
        ChangeCase{"LevelsWithoutMipmaps", false, "--mips 3 --no-mipmaps",
                   "3 mip levels asked, 1 made: the device has no mipmaps (--no-mipmaps)"},
        ChangeCase{"KeyWithoutAlphaOnAnOpaqueImage", true, "--colorkey 0xFF0000",
                   "the colour key 0x00FF0000 matches nothing: the image has no alpha, so every pixel reads alpha FF "
                   "(0xFFFF0000 would match)"},
        ChangeCase{"OpaqueKeyOnAnOpaqueImage", true, "--colorkey 0xFFFF0000", ""},
        ChangeCase{"KeyWithoutAlphaOnAnImageWithAlpha", false, "--colorkey 0x00FF0000", ""}),
    CaseName());

// ---- DDS outputs the loader's own reader cannot take back are written with a warning.

struct DdsCase {
    const char* format;
    // One flag drives both the expected warning and the expected result of info, so the warning
    // cannot disagree unnoticed with what the reader does.
    bool readsBack;
};

class ZqtexDdsReadBack : public Zqtex, public testing::WithParamInterface<DdsCase> {};

TEST_P(ZqtexDdsReadBack, WarningMatchesWhatInfoReadsBack) {
    const std::string out = Path("out.dds");
    const Outcome outcome = RunZqtexApart(
        "convert " + Quote(input_) + " -o " + Quote(out) + " --format " + GetParam().format, Path("stderr.txt"));
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    // The format name in the warning is the one asked for, which also shows that the format was
    // written as requested and not replaced.
    const std::string warning = "zqtex: warning: '" + out + "' holds " + GetParam().format +
                                " pixels, which the loader's DDS reader does not read back\n";
    EXPECT_EQ(outcome.error, GetParam().readsBack ? "" : warning);
    // Reads back the very file just written, so the test covers writer and reader together.
    const Outcome info = RunZqtex("info " + Quote(out));
    EXPECT_EQ(info.status, GetParam().readsBack ? 0 : 1) << info.output;
    if (!GetParam().readsBack) {
        // A status of 1 could also come from a damaged file; this makes sure that the format is
        // what was refused.
        EXPECT_NE(info.output.find("a kind of DDS that the loader does not read"), std::string::npos) << info.output;
    }
}

// The format doubles as the test name, which works because googletest accepts names of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Formats, ZqtexDdsReadBack,
                         testing::Values(DdsCase{"L8", false}, DdsCase{"A8L8", false}, DdsCase{"R8G8B8", false},
                                         DdsCase{"X4R4G4B4", false}, DdsCase{"R3G3B2", false}, DdsCase{"A8", false},
                                         DdsCase{"UYVY", false}, DdsCase{"YUY2", false}, DdsCase{"A8R8G8B8", true},
                                         DdsCase{"X1R5G5B5", true}, DdsCase{"R5G6B5", true}, DdsCase{"DXT5", true}),
                         [](const testing::TestParamInfo<DdsCase>& param) { return std::string(param.param.format); });

// ---- info: how the container stores the picture, as lines and as JSON.

struct FactsCase {
    const char* name;
    std::function<Bytes()> make;
    // A selection of the lines info prints, in no required order. Each must match a whole line, so
    // "bits per pixel: 4" would not be satisfied by 48.
    std::vector<std::string> lines;
};

class ZqtexFacts : public Zqtex, public testing::WithParamInterface<FactsCase> {};

TEST_P(ZqtexFacts, InfoTellsTheStoredFacts) {
    const std::string file = Path("image.bin");
    const Bytes bytes = GetParam().make();
    WriteFile(file, bytes);
    const Outcome outcome = RunZqtexApart("info " + Quote(file), Path("stderr.txt"));
    ASSERT_EQ(outcome.status, 0) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(HasLine(outcome.output, "file: " + file)) << outcome.output;
    // Compared with the length of the bytes in memory, so the size reported is that of the file
    // and not of the decoded pixels.
    EXPECT_TRUE(HasLine(outcome.output, "file size: " + std::to_string(bytes.size()))) << outcome.output;
    for (const std::string& line : GetParam().lines) {
        EXPECT_TRUE(HasLine(outcome.output, line)) << line << "\n" << outcome.output;
    }
}

// Three pixels use the three palette entries once each: red, green and blue.
Bytes PalettePng() {
    PngFields fields;
    fields.width = 3;
    fields.height = 1;
    fields.colourType = PNG_COLOR_TYPE_PALETTE;
    fields.rows = {0, 1, 2};
    fields.paletteRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // One alpha for three colours: PNG lets this list be shorter than the palette and treats the
    // remaining entries as opaque. The single 0 is enough for "transparency: yes".
    fields.paletteAlphas = {0};
    fields.interlaced = true;
    return EncodePng(fields);
}

Bytes SixteenBitPng() {
    PngFields fields;
    fields.width = 2;
    fields.height = 1;
    fields.colourType = PNG_COLOR_TYPE_RGB;
    fields.bitDepth = 16;
    // 2 pixels of 3 samples at 2 bytes each are 12 bytes, which is where the 48 bits per pixel in
    // the table come from.
    fields.rows = Bytes(12, 0x80);
    return EncodePng(fields);
}

Bytes RunLengthBitmap() {
    DibFields fields;
    fields.width = 2;
    fields.height = 2;
    fields.compression = 1;
    // The count in the header and the number of entries written are separate fields, and both are
    // 2 so that the file is consistent with itself.
    fields.coloursUsed = 2;
    fields.tableEntries = 2;
    // Four pairs of run-length codes: 2 pixels of index 0, end of line, 2 pixels of index 1, end
    // of bitmap. They fill the 2 x 2 picture exactly.
    return MakeBmpFile(MakeDib(fields, Bytes{2, 0, 0, 0, 2, 1, 0, 1}));
}

Bytes TopDownRunLengthTga() {
    TgaFields fields;
    fields.imageType = 10;
    fields.width = 2;
    fields.depth = 32;
    // 0x20 puts the first row at the top, and the low bits give 8 bits of alpha. They lead to
    // "orientation: top-down" and "transparency: yes" in the table.
    fields.descriptor = 0x28;
    // 0x81 is a run of 2 pixels, the picture's width, followed by the one 4-byte colour they
    // share.
    return MakeTga(fields, Bytes{0x81, 1, 2, 3, 4});
}

Bytes CubeDds() {
    DdsFields fields;
    // 0xFC00 sets the six face bits, 0x400 to 0x8000, beside the cube map bit 0x200. PartialCube
    // above sets only two of them and is refused.
    fields.caps2 = 0x200 | 0xFC00;
    // One 8-byte DXT1 block for each of the six faces.
    return MakeDds(fields, 6 * 8);
}

// The format line tells what the loader makes of the picture, while the other lines describe the
// file: the 16-bit PNG is stored with 48 bits per pixel yet is listed as X8R8G8B8.
INSTANTIATE_TEST_SUITE_P(
    Containers, ZqtexFacts,
    testing::Values(
        FactsCase{"SixteenBitPng",
                  SixteenBitPng,
                  {"container: PNG", "colour type: RGB", "bits per sample: 16", "bits per pixel: 48",
                   "transparency: no", "compression: deflate", "interlaced: no", "format: X8R8G8B8"}},
        FactsCase{"InterlacedPaletteWithTransparency",
                  PalettePng,
                  {"container: PNG", "colour type: palette", "palette entries: 3", "transparency: yes",
                   "interlaced: yes", "format: P8"}},
        FactsCase{"RunLengthBitmap",
                  RunLengthBitmap,
                  {"container: BMP", "colour type: palette", "palette entries: 2", "bits per pixel: 8",
                   "compression: RLE8", "orientation: bottom-up", "transparency: no"}},
        FactsCase{"TopDownTga",
                  TopDownRunLengthTga,
                  {"container: TGA", "colour type: RGBA", "bits per pixel: 32", "transparency: yes",
                   "compression: run-length", "orientation: top-down"}},
        FactsCase{"GreyJpeg",
                  [] { return JpegOf(1); },
                  {"container: JPEG", "colour type: greyscale", "bits per sample: 8", "compression: baseline DCT",
                   "interlaced: no", "format: L8"}},
        FactsCase{"TextPpm",
                  [] { return FromString("P3\n1 1\n255\n1 2 3\n"); },
                  {"container: PPM", "colour type: RGB", "bits per sample: 8", "compression: none (text samples)"}},
        FactsCase{"CubeDds", CubeDds, {"container: DDS", "cube faces: 6", "compression: DXT1", "format: DXT1"}},
        FactsCase{"HeaderlessBitmap",
                  [] {
                      DibFields fields;
                      fields.bits = 24;
                      // MakeDib alone, without the MakeBmpFile that Bitmap wraps round it, so the
                      // bytes start directly with the info header.
                      return MakeDib(fields, Bytes(4, 0));
                  },
                  {"container: headerless bitmap", "colour type: RGB", "bits per pixel: 24",
                   "orientation: bottom-up"}}),
    CaseName());

// A missing jq makes the shell return 127, so one comparison covers both an absent and a broken
// jq.
bool HaveJq() { return RunCommand("jq --version >/dev/null 2>&1").status == 0; }

// The JSON object holds the text's fields under snake-case names, booleans for yes and no.
TEST_F(Zqtex, JsonHoldsTheSameFieldsAsTheText) {
    if (!HaveJq()) {
        GTEST_SKIP() << "jq (Debian package jq) is needed to read the JSON back";
    }
    const std::string file = Path("bitmap.bmp");
    // This bitmap has a line whose value is "no", which the conversion of booleans below needs.
    WriteFile(file, RunLengthBitmap());
    const Outcome text = RunZqtex("info " + Quote(file));
    ASSERT_EQ(text.status, 0);
    std::string expected;
    std::istringstream lines(text.output);
    // Turns each "name: value" line into the form jq prints: "file size: 90" becomes
    // "file_size=90". Only the first ": " splits the line, so a value may contain one itself.
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        std::string name = line.substr(0, colon);
        std::replace(name.begin(), name.end(), ' ', '_');
        std::string value = line.substr(colon + 2);
        // Only these two exact words change; numbers and names are kept as they are.
        value = value == "yes" ? "true" : value == "no" ? "false" : value;
        expected += name + "=" + value + "\n";
    }
    const Outcome json = RunCommand(std::string("'") + ZQTEX_PATH + "' info --json " + Quote(file) +
                                    " | jq -r 'to_entries[] | \"\\(.key)=\\(.value)\"'");
    // A pipeline's status is that of its last command, so this is jq's verdict that the JSON could
    // be read. A failure of zqtex itself shows in the comparison below.
    EXPECT_EQ(json.status, 0);
    // Comparing the whole text also checks the order of the fields and that neither form has one
    // the other lacks.
    EXPECT_EQ(json.output, expected);
    EXPECT_NE(json.output.find("transparency=false\n"), std::string::npos);
}

TEST_F(Zqtex, JsonEscapesAFileNameOfAnyBytes) {
    if (!HaveJq()) {
        GTEST_SKIP() << "jq (Debian package jq) is needed to read the JSON back";
    }
    // Combines characters that JSON must escape (quote, backslash, tab, newline) with a lone byte
    // 0xE9. It has no single quote, because Quote wraps the path in those without escaping.
    const std::string name = Path("a \"quoted\"\\ name\twith\nlines and \xE9.png");
    WriteFile(name, Picture(2, 2));
    // With -j jq prints raw text without a closing newline, so the newline inside the name is the
    // only one expected. The width after the bar shows that the object goes on correctly after the
    // name.
    const Outcome json =
        RunCommand(std::string("'") + ZQTEX_PATH + "' info --json " + Quote(name) + " | jq -j '.file, \"|\", .width'");
    EXPECT_EQ(json.status, 0);
    // The byte that is not UTF-8 becomes U+FFFD.
    EXPECT_EQ(json.output, Path("a \"quoted\"\\ name\twith\nlines and \xEF\xBF\xBD.png") + "|2");
}

// ---- The batch form: many inputs into one folder.

class ZqtexBatch : public Zqtex {
protected:
    void SetUp() override {
        // Has to come first: it makes the folder that Path and the files below rely on, and writes
        // input.png, the first of the three inputs.
        Zqtex::SetUp();
        WriteFile(Path("small.png"), Picture(32, 8));
        WriteFile(Path("grey.jpg"), JpegOf(1));
        ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    }
    // Two PNG files and one JPEG with three different stems, so the outputs cannot collide once
    // the extensions are replaced.
    std::string Inputs() const {
        return Quote(input_) + " " + Quote(Path("small.png")) + " " + Quote(Path("grey.jpg"));
    }
};

TEST_F(ZqtexBatch, EachInputBecomesTheFileASingleConvertWrites) {
    for (const char* kind : {"dds", "png"}) {
        // Two jobs for three files, so at least one worker takes a second file, while the results
        // must not depend on how the work is shared out.
        const Outcome batch = RunZqtexApart("convert " + Inputs() + " -o " + Quote(Path("out/")) + " --jobs 2 --to " +
                                                kind + " --format A4R4G4B4",
                                            Path("stderr.txt"));
        EXPECT_EQ(batch.status, 0) << batch.error;
        EXPECT_EQ(batch.error, "");  // no progress line without a terminal
        const std::string ext = std::string(".") + kind;
        // Names are the input's stem with the new extension, in sorted order. The assertion stops
        // the test here if a file is missing, before any contents are compared.
        ASSERT_EQ(FilesIn(Path("out")), (std::vector<std::string>{"grey" + ext, "input" + ext, "small" + ext}));
        for (const char* stem : {"input", "small", "grey"}) {
            const std::string in = Path(std::string(stem) + (std::string(stem) == "grey" ? ".jpg" : ".png"));
            // The same name is overwritten for each stem. It lies outside the out folder, so it
            // does not disturb the listing.
            const std::string single = Path(std::string("single") + ext);
            ASSERT_EQ(RunZqtex("convert " + Quote(in) + " -o " + Quote(single) + " --format A4R4G4B4").status, 0);
            // Compares the files byte by byte, not just the pixels. The single run names its
            // format by the extension, where the batch uses --to.
            EXPECT_EQ(ReadFile(Path("out/" + std::string(stem) + ext)), ReadFile(single)) << stem << ext;
        }
        // Empties the folder between the two kinds; otherwise the listing for png would still hold
        // the dds files.
        std::filesystem::remove_all(Path("out"));
        ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    }
}

TEST_F(ZqtexBatch, AFailureIsToldAndTheOtherFilesAreStillWritten) {
    // Not an image of any known kind, so it fails in the loader while the three good inputs can
    // still be converted.
    WriteFile(Path("noise.png"), Bytes(64, 0x42));
    // The folder is given without a closing slash here; as it exists, it is still taken as a
    // folder.
    const Outcome batch = RunZqtexApart("convert " + Inputs() + " " + Quote(Path("noise.png")) + " -o " +
                                            Quote(Path("out")) + " --format A8R8G8B8",
                                        Path("stderr.txt"));
    EXPECT_EQ(batch.status, 1);
    // The file's own message comes first and the count last. The total of 4 includes the files
    // that succeeded.
    EXPECT_EQ(batch.error, "zqtex: '" + Path("noise.png") +
                               "': not an image of a known kind (BMP, TGA, PPM, DDS, JPEG or PNG)\n"
                               "zqtex: 1 of 4 files failed\n");
    EXPECT_EQ(FilesIn(Path("out")), (std::vector<std::string>{"grey.dds", "input.dds", "small.dds"}));
}

TEST_F(ZqtexBatch, AMissingFolderIsMadeWhenItsParentExists) {
    // The closing slash marks the target as a folder although it does not exist yet. Without --to
    // the outputs are DDS files.
    const Outcome made = RunZqtex("convert " + Inputs() + " -o " + Quote(Path("new/")));
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(FilesIn(Path("new")), (std::vector<std::string>{"grey.dds", "input.dds", "small.dds"}));
    // Two levels are missing here: only the last folder of a path is made, not its parents.
    const Outcome missing = RunZqtex("convert " + Inputs() + " -o " + Quote(Path("none/deeper/")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output,
              "zqtex: cannot make the folder '" + Path("none/deeper/") + "': No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(Path("none")));
}

TEST_F(ZqtexBatch, AnUnwritableFolderStopsTheBatchBeforeAnyWork) {
    // A folder with the name of the first output blocks that file for root as well, where taking
    // away permissions would not.
    ASSERT_EQ(mkdir(Path("out/input.dds").c_str(), 0755), 0);
    const Outcome folder = RunZqtex("convert " + Inputs() + " -o " + Quote(Path("out/")));
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.output, "zqtex: cannot write '" + Path("out/input.dds") + "': Is a directory\n");
    // The outputs for small.png and grey.jpg could have been written, so their absence shows that
    // all targets are checked before the first conversion.
    EXPECT_EQ(FilesIn(Path("out")), std::vector<std::string>{"input.dds"});
}

TEST_F(ZqtexBatch, ATerminalSeesTheProgress) {
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script (Debian package bsdutils) is needed to give zqtex a terminal";
    }
    const std::string command = std::string("'") + ZQTEX_PATH + "' convert " + Inputs() + " -o " + Quote(Path("out/"));
    std::string quoted;
    for (char c : command) {
        // The command goes inside single quotes, where a quote cannot be escaped. Each one becomes
        // '\'', which closes the string, adds a quote and opens it again.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    // script runs the command on a pseudo-terminal, which makes zqtex show its progress. With -e
    // it passes on the command's exit status, -q drops its own messages, and the transcript goes
    // to /dev/null.
    const Outcome outcome = RunCommand("/usr/bin/script -qec '" + quoted + "' /dev/null");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // Searched for and not compared whole, as a terminal may also receive earlier progress lines
    // and control characters.
    EXPECT_NE(outcome.output.find("zqtex: 3 of 3 files done"), std::string::npos) << outcome.output;
    EXPECT_EQ(FilesIn(Path("out")), (std::vector<std::string>{"grey.dds", "input.dds", "small.dds"}));
}

}  // namespace
