// zqcompare on traces it should not trust: refused before anything is drawn, with the record
// and why; frames handed on one at a time; a memory limit on what a trace's objects may take
// that --max-memory raises.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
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
    return TraceBuilder().Scene().Call("DrawPrimitiveUP", {D3DPT_TRIANGLELIST, 20, 1000},
                                       std::vector<BYTE>(60, BYTE{0}));
}

// Three cleared frames with a 48 MB vertex buffer alive throughout.
TraceBuilder ThreeFramesAndABigBuffer() {
    TraceBuilder trace;
    trace.Call("CreateDevice", {1, 32, 24, D3DFMT_X8R8G8B8})
        .Call("CreateVertexBuffer", {2, 48u << 20, 0, 0, D3DPOOL_SYSTEMMEM});
    for (const D3DCOLOR colour : {0xFF0000u, 0x00FF00u, 0x0000FFu})
        trace.Call("Clear", {D3DCLEAR_TARGET, colour, 0, 0}).Call("Present", {});
    return trace;
}

class HostileTrace : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(directory_); }
    void TearDown() override { std::filesystem::remove_all(directory_); }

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
        while (pipe != nullptr && std::fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr)
            output += chunk.data();
        const int result = pipe != nullptr ? ::pclose(pipe) : -1;
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return output;
    }

    const std::string directory_ =
        (std::filesystem::temp_directory_path() / ("zqcompare_hostile_" + std::to_string(::getpid()))).string();
};

TEST_F(HostileTrace, ReplayRefusesItWithTheRecordAndWhy) {
    const std::string path = Write(ShortUserVertices(), "short.trace");
    std::vector<RgbaImage> frames;
    std::string error;
    EXPECT_FALSE(ReplayOnSoftwareDevice(path, &frames, &error));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(error.find("refused " + path + ": record 6 (DrawPrimitiveUP): holds 60 bytes of vertices"), 0u) << error;
}

TEST_F(HostileTrace, ReplayRefusesABackBufferNoWindowHolds) {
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
            if (reds.size() == 2) {
                *why = "enough";
                return false;
            }
            return true;
        },
        &error);
    EXPECT_FALSE(replayed);
    EXPECT_EQ(error, "enough");
    EXPECT_EQ(reds, (std::vector<uint8_t>{0xFF, 0x00}));
}

TEST_F(HostileTrace, CompareRefusesATraceOverTheLimitUnlessItIsRaised) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    int status = 0;
    std::string output = Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory 40", &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("record 2 (CreateVertexBuffer): its objects would take 49 MB at once, over the limit "
                          "of 40 MB"),
              std::string::npos)
        << output;
    // Raised, the trace replays and the comparison goes on to the frames the other side wrote,
    // which are not there.
    output = Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory 64 --scale 2", &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output.find("refused"), std::string::npos) << output;
    EXPECT_NE(output.find("frame000.ppm"), std::string::npos) << output;
}

TEST_F(HostileTrace, CompareWantsAMemoryLimitInMegabytes) {
    const std::string trace = Write(ThreeFramesAndABigBuffer(), "frames.trace");
    for (const char* limit : {"0", "-5", "many", "99999999"}) {
        int status = 0;
        const std::string output =
            Run("compare " + trace + " " + directory_ + " " + directory_ + " --max-memory " + limit, &status);
        EXPECT_EQ(status, 2) << limit;
        EXPECT_NE(output.find("--max-memory MB"), std::string::npos) << output;
    }
}

}  // namespace
