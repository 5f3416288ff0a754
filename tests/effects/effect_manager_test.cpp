#include "effects/effect_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tests/effects/recording_device.h"
#include "effects/vertex_types.h"

namespace {

using Methods = std::vector<std::string>;

class EffectManagerTest : public testing::Test {
protected:
    bool Start(EffectKind kind) {
        return manager.StartEffect(&direct3d, &device, window, "effect", kind, 264, 512);
    }

    // Whether the frame ended on the screen.
    bool DrawFrame(const std::vector<BYTE>& data) {
        const size_t before = device.CallsOf("Present").size();
        manager.UpdateEffect(data.data(), second.data());
        EXPECT_EQ(manager.RenderEffect(40), 0);
        return device.CallsOf("Present").size() > before;
    }

    InertDirect3D direct3d;
    RecordingDevice device;
    HWND window = nullptr;
    std::vector<BYTE> silence = std::vector<BYTE>(264, 0);
    std::vector<BYTE> loud = std::vector<BYTE>(264, 255);
    std::vector<BYTE> second = std::vector<BYTE>(512, 7);
    EffectManager manager;
};

TEST_F(EffectManagerTest, KindZeroDrawsTheFramesItIsGiven) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
    EXPECT_TRUE(DrawFrame(loud));
    const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device);
    ASSERT_EQ(line.size(), 264u);
    EXPECT_NEAR(line[100].y, 8.0f, 1e-6f);
    EXPECT_TRUE(DrawFrame(silence));
    EXPECT_EQ(LastUpload<ColoredVertex>(device)[100].y, -2.0f);
}

TEST_F(EffectManagerTest, KindsWithoutAnEffectCreateNothingAndReportFailure) {
    // 1 to 6 have no effect in this build; the rest are no effect at all.
    for (const EffectKind kind : {1, 2, 3, 4, 5, 6, 7, -1, -2, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Start(kind));
        EXPECT_FALSE(DrawFrame(loud));
        manager.ReleaseCurrentEffect();
        EXPECT_EQ(device.Methods(), Methods{});
    }
}

TEST_F(EffectManagerTest, StartingAgainAfterAStopMakesAFreshEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_TRUE(DrawFrame(loud));
    manager.ReleaseCurrentEffect();
    EXPECT_EQ(device.LiveVertexBuffers(), 0);

    device.ForgetCalls();
    ASSERT_TRUE(Start(SpinningLineKind));
    // A new object sets its states and makes its buffer anew.
    EXPECT_EQ(device.Methods(), (Methods{"SetRenderState", "CreateVertexBuffer"}));
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
    // Nor does it remember the old one's line: before new data it draws silence.
    EXPECT_EQ(manager.RenderEffect(40), 0);
    const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device);
    ASSERT_EQ(line.size(), 264u);
    EXPECT_EQ(line[100].y, -2.0f);
}

TEST_F(EffectManagerTest, StartingTheRunningKindAgainKeepsItsEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    device.ForgetCalls();
    EXPECT_TRUE(Start(SpinningLineKind));
    EXPECT_EQ(device.Methods(), Methods{});
    EXPECT_EQ(device.LiveVertexBuffers(), 1);
}

TEST_F(EffectManagerTest, AfterAStopFramesReachNothing) {
    ASSERT_TRUE(Start(SpinningLineKind));
    manager.ReleaseCurrentEffect();
    EXPECT_EQ(device.Methods(), (Methods{"SetRenderState", "CreateVertexBuffer", "SetRenderState",
                                         "VertexBuffer::Release"}));
    EXPECT_EQ(device.CallsOf("SetRenderState").back().args, (std::vector<DWORD>{D3DRS_LIGHTING, TRUE}));

    device.ForgetCalls();
    EXPECT_FALSE(DrawFrame(loud));
    manager.ReleaseCurrentEffect();
    EXPECT_EQ(device.Methods(), Methods{});
}

TEST_F(EffectManagerTest, StartingAnotherKindReleasesTheRunningEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_FALSE(Start(7));
    EXPECT_EQ(device.LiveVertexBuffers(), 0);
    EXPECT_EQ(device.CallsOf("SetRenderState").back().args, (std::vector<DWORD>{D3DRS_LIGHTING, TRUE}));
    EXPECT_FALSE(DrawFrame(loud));
}

TEST_F(EffectManagerTest, DestroyingTheManagerReleasesTheEffect) {
    {
        EffectManager scoped;
        ASSERT_TRUE(scoped.StartEffect(&direct3d, &device, window, "effect", SpinningLineKind, 264, 0));
        EXPECT_EQ(device.LiveVertexBuffers(), 1);
    }
    EXPECT_EQ(device.LiveVertexBuffers(), 0);
    EXPECT_EQ(device.Methods().back(), "VertexBuffer::Release");
}

TEST_F(EffectManagerTest, AFailedCreateReportsFailureAndDrawsNothing) {
    device.FailCall("CreateVertexBuffer");
    EXPECT_FALSE(Start(SpinningLineKind));
    device.ForgetCalls();
    EXPECT_FALSE(DrawFrame(loud));
    manager.ReleaseCurrentEffect();  // not created: nothing to undo
    EXPECT_EQ(device.Methods(), Methods{});

    device.StopFailing("CreateVertexBuffer");
    EXPECT_TRUE(Start(SpinningLineKind));
    EXPECT_TRUE(DrawFrame(loud));
}

TEST_F(EffectManagerTest, MissingDeviceOrDirect3DObjectFailsTheStart) {
    EXPECT_FALSE(manager.StartEffect(&direct3d, nullptr, window, "effect", SpinningLineKind, 264, 0));
    EXPECT_FALSE(manager.StartEffect(nullptr, &device, window, "effect", SpinningLineKind, 264, 0));
    EXPECT_EQ(manager.RenderEffect(0), 0);
    EXPECT_EQ(device.Methods(), Methods{});
}

} // namespace
