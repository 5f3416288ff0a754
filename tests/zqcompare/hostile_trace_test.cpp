// zqcompare on traces it should not trust: refused before anything is drawn, with the record
// and why; frames handed on one at a time; a memory limit on what a trace's objects may take
// that --max-memory raises; only the frames --frames names compared, and the golden frames listed.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

#include "apps/zqcompare/software_replay.h"
#include "tests/platform_d3d8/trace_builder.h"

namespace {

using zq::d3d8::testing::TraceBuilder;

// 20 triangles of stride 1000 said, 60 bytes held.
TraceBuilder ShortUserVertices() {
    // A triangle list takes three vertices a triangle, so the call asks for 20 * 3 * 1000 = 60000
    // bytes.
    return TraceBuilder().Scene().Call("DrawPrimitiveUP", {D3DPT_TRIANGLELIST, 20, 1000},
                                       std::vector<BYTE>(60, BYTE{0}));
}

// Three cleared frames with a 48 MB vertex buffer alive throughout.
TraceBuilder ThreeFramesAndABigBuffer() {
    TraceBuilder trace;
    // The buffer's 48 MB lies between the limits used below: 40 MB must refuse it and 64 MB must
    // let it through.
    trace.Call("CreateDevice", {1, 32, 24, D3DFMT_X8R8G8B8})
        .Call("CreateVertexBuffer", {2, 48u << 20, 0, 0, D3DPOOL_SYSTEMMEM});
    for (const D3DCOLOR colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
        // Each frame is one flat colour, red, green, then blue, so a single pixel tells which
        // frame it is.
        trace.Call("Clear", {D3DCLEAR_TARGET, colour, 0, 0}).Call("Present", {});
    }
    return trace;
}

class HostileTrace : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(directory_); }
    void TearDown() override { std::filesystem::remove_all(directory_); }

    // EXPECT rather than ASSERT, which can't be used in a function that returns a value. The path
    // comes back even when writing failed.
    std::string Write(const TraceBuilder& trace, const std::string& name) {
        const std::string path = directory_ + "/" + name;
        EXPECT_TRUE(trace.WriteTo(path));
        return path;
    }

    // Runs zqcompare; its standard output and error together, and its exit status.
    static std::string Run(const std::string& arguments, int* status) {
        const std::string command = std::string(ZQCOMPARE_PATH) + " " + arguments + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 256> chunk{};
        // fgets takes at most 255 characters at a time, so a long line arrives in pieces and is
        // joined again here.
        while (pipe != nullptr && std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) {
            output += chunk.data();
        }
        // Without a pipe the -1 doesn't read as a normal exit, so the status handed back is -1
        // too.
        const int result = pipe != nullptr ? ::pclose(pipe) : -1;
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return output;
    }

    // The process id keeps test processes that run at the same time out of each other's folder,
    // which TearDown deletes whole.
    const std::string directory_ =
        (std::filesystem::temp_directory_path() / ("zqcompare_hostile_" + std::to_string(::getpid()))).string();
};

TEST_F(HostileTrace, ReplayRefusesItWithTheRecordAndWhy) {
    const std::string path = Write(ShortUserVertices(), "short.trace");
    std::vector<RgbaImage> frames;
    std::string error;
    // Calls the replay directly, without the command line, to see that no frame comes out along
    // with the error.
    EXPECT_FALSE(ReplayOnSoftwareDevice(path, &frames, &error));
    EXPECT_TRUE(frames.empty());
    // Position 0 means the message has to begin with this text, not merely contain it.
    EXPECT_EQ(error.find("refused " + path + ": record 6 (DrawPrimitiveUP): holds 60 bytes of vertices"), 0u) << error;
}

TEST_F(HostileTrace, ReplayRefusesABackBufferNoWindowHolds) {
    // 4097 is one past the largest side, tried on each side with a usable 16 on the other. The
    // last pair falls below the smallest.
    for (const auto& [width, height] : {std::pair<DWORD, DWORD>{4097, 16}, {16, 4097}, {0, 0}}) {
        const std::string path = Write(
            TraceBuilder().Call("CreateDevice", {1, width, height, D3DFMT_X8R8G8B8}).Call("Present", {}), "wide.trace");
        std::vector<RgbaImage> frames;
        std::string error;
        EXPECT_FALSE(ReplayOnSoftwareDevice(path, &frames, &error));
        EXPECT_NE(error.find("no device of a usable size (1 to 4096 a side)"), std::string::npos) << error;
    }
}

TEST_F(HostileTrace, FramesAreHandedOnOneAtATimeUntilTheSinkStops) {
    const std::string path = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    std::vector<uint8_t> reds;
    std::string error;
    const bool replayed = ReplayOnSoftwareDevice(
        path, std::uint64_t{64} << 20,
        [&reds](const RgbaImage& frame, std::string* why) {
            reds.push_back(frame.pixels[0]);
            // Returning false ends the replay, and the text left in why becomes the caller's error
            // unchanged.
            if (reds.size() == 2) {
                *why = "enough";
                return false;
            }
            return true;
        },
        &error);
    EXPECT_FALSE(replayed);
    EXPECT_EQ(error, "enough");
    // The first byte of a pixel is red: 0xFF in the red frame, 0 in the green one. A third entry
    // would mean the replay went on after the sink had stopped it.
    EXPECT_EQ(reds, (std::vector<uint8_t>{0xFF, 0x00}));
}

TEST_F(HostileTrace, CompareRefusesATraceOverTheLimitUnlessItIsRaised) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    int status = 0;
    // The arguments are the trace, the folder with the other side's frames, and the folder for
    // results. Here one folder serves as both.
    std::string output = Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory 40", &status);
    EXPECT_EQ(status, 1);
    // The total is 49 MB, more than the buffer's own 48, so the limit covers the trace's objects
    // together and not just the largest.
    EXPECT_NE(output.find("record 2 (CreateVertexBuffer): its objects would take 49 MB at once, over the limit "
                          "of 40 MB"),
              std::string::npos)
        << output;
    // Raised, the trace replays and the comparison goes on to the frames the other side wrote,
    // which are not there.
    output = Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory 64 --scale 2", &status);
    // The status is 1 again but for another reason, so the two checks on the text tell a missing
    // frame from a refusal.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output.find("refused"), std::string::npos) << output;
    EXPECT_NE(output.find("frame000.ppm"), std::string::npos) << output;
}

TEST_F(HostileTrace, CompareWantsAMemoryLimitInMegabytes) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    // Zero, a negative, a word and a number too large are all command line mistakes, with status 2
    // instead of the 1 of a refused trace.
    for (const char* limit : {"0", "-5", "many", "99999999"}) {
        int status = 0;
        const std::string output =
            Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory " + limit, &status);
        EXPECT_EQ(status, 2) << limit;
        EXPECT_NE(output.find("--max-memory MB"), std::string::npos) << output;
    }
}

TEST_F(HostileTrace, CompareSetsOnlyTheFramesNamedAgainstTheirs) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    // Only the other side's frame 1 is there: the trace's second frame, cleared to green.
    {
        // The inner block closes the file, and so flushes it, before zqcompare reads it. The size
        // has to match the trace's 32 x 24 back buffer.
        std::ofstream ppm(directory_ + "/frame001.ppm", std::ios::binary);
        ppm << "P6\n32 24\n255\n";
        for (int p = 0; p < 32 * 24; ++p) {
            // The length is given because the pixel starts with a zero byte; as a plain string it
            // would count as empty.
            ppm.write("\x00\xff\x00", 3);
        }
    }
    const std::string outDir = directory_ + "/out";
    std::filesystem::create_directories(outDir);
    int status = 0;
    // Frames 0 and 2 have no file in the folder, so success shows that they aren't looked for.
    std::string output = Run("compare " + trace + " " + directory_ + " " + outDir + " --max-memory 64 --frames 1",
                             &status);
    EXPECT_EQ(status, 0) << output;
    std::ifstream figures(outDir + "/figures.txt");
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(figures, line)) {
        lines.push_back(line);
    }
    // One line for the one frame compared: its number, then four figures that are all zero because
    // both sides are the same green.
    EXPECT_EQ(lines, std::vector<std::string>{"1 0.000 0.000 0.000 0.000"});
    EXPECT_TRUE(std::filesystem::exists(outDir + "/difference001.png"));
    EXPECT_FALSE(std::filesystem::exists(outDir + "/difference000.png"));

    // A frame the trace never presents is a failure, not a shorter table.
    output = Run("compare " + trace + " " + directory_ + " " + outDir + " --max-memory 64 --frames 1,3", &status);
    EXPECT_EQ(status, 1);
    // Frames count from 0, so this trace has 0, 1 and 2. Frame 1 still compares well, but the
    // missing 3 fails the run.
    EXPECT_NE(output.find("fewer frames than --frames names"), std::string::npos) << output;
}

// compare.sh passes what golden-frames prints to --frames: the golden tests' frames, cut after
// --last as record-golden cuts its trace.
TEST_F(HostileTrace, GoldenFramesNamesTheHeldFramesUpToTheLast) {
    struct GoldenFramesCase {
        const char* arguments;
        int status;
        const char* output;
    };
    // --last is inclusive: 30 keeps frame 30, while 29 cuts the list back to 10. A null output
    // means that only the status is checked.
    const GoldenFramesCase cases[] = {
        {"golden-frames 3", 0, "0,1,10,30,59\n"},
        {"golden-frames 3 --last 30", 0, "0,1,10,30\n"},
        {"golden-frames 3 --last 29", 0, "0,1,10\n"},
        {"golden-frames 0 --last 0", 0, "0\n"},
        {"golden-frames 7", 2, nullptr},
        {"golden-frames 3 --last", 2, nullptr},
        {"golden-frames 3 --last -1", 2, nullptr},
    };
    for (const GoldenFramesCase& c : cases) {
        int status = 0;
        const std::string output = Run(c.arguments, &status);
        EXPECT_EQ(status, c.status) << c.arguments << ": " << output;
        if (c.output != nullptr) {
            EXPECT_EQ(output, c.output) << c.arguments;
        }
    }
}

TEST_F(HostileTrace, CompareWantsAscendingFrameNumbers) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    // The escaped quotes make the shell pass an empty argument; without them the option would have
    // no value at all. The others are a repeat, a descending pair, a trailing comma, a negative, a
    // word, and 1000, which needs more than the three digits of names such as frame001.ppm.
    for (const char* frames : {"\"\"", "1,1", "2,1", "1,", "-1", "x", "1000"}) {
        int status = 0;
        const std::string output = Run("compare " + trace + " " + directory_ + " " + directory_ + " --frames " + frames,
                                       &status);
        EXPECT_EQ(status, 2) << frames;
        EXPECT_NE(output.find("--frames F,F,..."), std::string::npos) << output;
    }
}

}  // namespace
