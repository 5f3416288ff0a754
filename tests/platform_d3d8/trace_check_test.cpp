// A trace is hostile input: one damaged or lying record and the whole trace is refused when it
// is opened, with the record's number and why, before anything of it reaches a device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8/trace_replay.h"
#include "tests/platform_d3d8/bad_traces.h"
#include "tests/platform_d3d8/trace_builder.h"

namespace zq::d3d8::testing {
namespace {

class BadTraceRefused : public ::testing::TestWithParam<BadTrace> {};

TEST_P(BadTraceRefused, NamesTheRecordAndWhy) {
    const std::vector<BYTE> bytes = GetParam().build().Bytes();
    TraceReplayer replayer;
    EXPECT_FALSE(replayer.OpenBytes(bytes.data(), bytes.size()));
    EXPECT_NE(std::string(replayer.RefusalReason()).find(GetParam().expected), std::string::npos)
        << replayer.RefusalReason();
    EXPECT_TRUE(replayer.Calls().empty());
    EXPECT_EQ(replayer.FrameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadTraceRefused, ::testing::ValuesIn(BadTraces()),
                         [](const ::testing::TestParamInfo<BadTrace>& param) { return param.param.name; });

// What a recorder does write is taken: the checks must not refuse good traces.
struct GoodTrace {
    const char* name;
    std::function<TraceBuilder()> build;
};

const GoodTrace GoodTraces[] = {
    {"WritesThatFitExactly",
     [] {
         return TraceBuilder()
             .Scene()
             .Call("Unlock", {2, 48, 16}, Vertices(16))
             .Call("UnlockRect", {3, 2, 1, 1, 2, 2}, Vertices(4))
             .Call("DrawPrimitiveUP", {D3DPT_LINESTRIP, 2, 16}, Vertices(48))
             .Call("DrawPrimitiveUP", {D3DPT_TRIANGLELIST, 0, 16}, {})
             .Call("SetStreamSource", {0, 2, 16})
             .Call("DrawPrimitive", {D3DPT_TRIANGLELIST, 1, 1})
             .Call("SetStreamSource", {0, 0, 0})
             .Call("SetTexture", {0, 3})
             .Call("Clear", {D3DCLEAR_TARGET, 0, 0, 0, 0, 0, 4, 4})
             .Call("EndScene", {})
             .Call("Present", {});
     }},
    // A DXT level's rectangle covers whole blocks: a 2x2 rectangle of level 0 takes a block.
    {"CompressedRectInWholeBlocks",
     [] {
         return TraceBuilder()
             .Call("CreateTexture", {5, 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED})
             .Call("UnlockRect", {5, 0, 4, 4, 6, 6}, Vertices(8));
     }},
    // A buffer still bound to the stream keeps its vertices after the trace lets it go.
    {"DrawFromAReleasedButBoundBuffer",
     [] {
         return TraceBuilder()
             .Scene()
             .Call("SetStreamSource", {0, 2, 16})
             .Call("Release", {2})
             .Call("DrawPrimitive", {D3DPT_LINELIST, 0, 2});
     }},
    // A call that failed when it was recorded is never replayed, whatever it says.
    {"FailedCallsAreNotChecked",
     [] {
         return TraceBuilder().Scene().Call("DrawPrimitiveUP", {D3DPT_TRIANGLELIST, 20, 1000}, Vertices(60),
                                            D3DERR_INVALIDCALL);
     }},
    // Released objects give their memory back: 64 textures of 32 MB made one after another.
    {"ReleasedObjectsGiveTheirMemoryBack",
     [] {
         TraceBuilder trace;
         trace.Call("CreateDevice", {1, 64, 48, D3DFMT_X8R8G8B8});
         for (DWORD id = 10; id < 74; ++id) {
             trace.Call("CreateTexture", {id, 2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED})
                 .Call("Release", {id});
         }
         return trace;
     }},
};

class GoodTraceTaken : public ::testing::TestWithParam<GoodTrace> {};

TEST_P(GoodTraceTaken, Opens) {
    const std::vector<BYTE> bytes = GetParam().build().Bytes();
    TraceReplayer replayer;
    EXPECT_TRUE(replayer.OpenBytes(bytes.data(), bytes.size())) << replayer.RefusalReason();
    EXPECT_STREQ(replayer.RefusalReason(), "");
    EXPECT_FALSE(replayer.Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Traces, GoodTraceTaken, ::testing::ValuesIn(GoodTraces),
                         [](const ::testing::TestParamInfo<GoodTrace>& param) { return param.param.name; });

TEST(TraceMemoryLimit, CanBeRaisedAndLowered) {
    const std::vector<BYTE> bytes =
        TraceBuilder().Call("CreateVertexBuffer", {2, 3u << 20, 0, 0, D3DPOOL_MANAGED}).Bytes();
    TraceReplayer replayer;
    replayer.SetMemoryLimit(2u << 20);
    EXPECT_FALSE(replayer.OpenBytes(bytes.data(), bytes.size()));
    EXPECT_NE(std::string(replayer.RefusalReason()).find("3 MB at once, over the limit of 2 MB"), std::string::npos)
        << replayer.RefusalReason();
    replayer.SetMemoryLimit(3u << 20);
    EXPECT_TRUE(replayer.OpenBytes(bytes.data(), bytes.size())) << replayer.RefusalReason();
}

TEST(TraceOpen, AMissingFileIsRefusedWithAReason) {
    TraceReplayer replayer;
    EXPECT_FALSE(replayer.Open("/nonexistent-directory/missing.trace"));
    EXPECT_STRNE(replayer.RefusalReason(), "");
}

}  // namespace
}  // namespace zq::d3d8::testing
