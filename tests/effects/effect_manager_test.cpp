/*
 * Checks how an EffectManager owns its one running effect: starting, feeding, drawing, replacing
 * and releasing it. The first group of tests runs kind 0 on a recording device and compares the
 * exact calls and the number of live vertex buffers. The second runs the kinds on the software
 * device and looks at objects held, frames presented and particle positions. In both, a frame is
 * an UpdateEffect followed by a RenderEffect. Recordings build up until ForgetCalls, so where it
 * is called decides which steps a later check covers.
 */
#include "effects/effect_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "effects/vertex_types.h"
#include "tests/effects/effect_device_fixture.h"
#include "tests/effects/recording_device.h"

namespace {

using Methods = std::vector<std::string>;

class EffectManagerTest : public testing::Test {
protected:
    // The lengths 264 and 512 match the sizes of the buffers DrawFrame passes, so the effect is
    // never told of more bytes than exist.
    bool Start(EffectKind kind) {
        return manager_.StartEffect(&direct3d_, &device_, window_, "effect", kind, 264, 512);
    }

    // Whether the frame ended on the screen.
    bool DrawFrame(const std::vector<BYTE>& data) {
        // RenderEffect returns 0 whether or not an effect is running, so only a growing count of
        // Present calls tells a drawn frame from an ignored one.
        const size_t before = device_.CallsOf("Present").size();
        manager_.UpdateEffect(data.data(), second_.data());
        EXPECT_EQ(manager_.RenderEffect(40), 0);
        return device_.CallsOf("Present").size() > before;
    }

    InertDirect3D direct3d_;
    RecordingDevice device_;
    HWND window_ = nullptr;
    std::vector<BYTE> silence_ = std::vector<BYTE>(264, 0);
    std::vector<BYTE> loud_ = std::vector<BYTE>(264, 255);
    std::vector<BYTE> second_ = std::vector<BYTE>(512, 7);
    // Declared last and so destroyed first: the manager's destructor releases a running effect
    // through device_, which must still exist then.
    EffectManager manager_;
};

// The line has one vertex per data byte, and its height follows the byte: 255 puts point 100 at 8,
// and 0 puts it at -2.
TEST_F(EffectManagerTest, KindZeroDrawsTheFramesItIsGiven) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_EQ(device_.LiveVertexBuffers(), 1);
    EXPECT_TRUE(DrawFrame(loud_));
    const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device_);
    ASSERT_EQ(line.size(), 264u);
    EXPECT_NEAR(line[100].y, 8.0f, 1e-6f);
    EXPECT_TRUE(DrawFrame(silence_));
    EXPECT_EQ(LastUpload<ColoredVertex>(device_)[100].y, -2.0f);
}

TEST_F(EffectManagerTest, KindsOutsideZeroToSixCreateNothingAndReportFailure) {
    for (const EffectKind kind : {7, -1, -2, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(Start(kind));
        EXPECT_FALSE(DrawFrame(loud_));
        manager_.ReleaseCurrentEffect();
        // Nothing clears the recording between kinds, so the empty list covers the start, frame
        // and release of each kind tried so far.
        EXPECT_EQ(device_.Methods(), Methods{});
    }
}

TEST_F(EffectManagerTest, StartingAgainAfterAStopMakesAFreshEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_TRUE(DrawFrame(loud_));
    manager_.ReleaseCurrentEffect();
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);

    device_.ForgetCalls();
    ASSERT_TRUE(Start(SpinningLineKind));
    // A new object sets its states and makes its buffer anew.
    EXPECT_EQ(device_.Methods(), (Methods{"SetRenderState", "CreateVertexBuffer"}));
    EXPECT_EQ(device_.LiveVertexBuffers(), 1);
    // Nor does it remember the old one's line: before new data it draws silence.
    EXPECT_EQ(manager_.RenderEffect(40), 0);
    const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device_);
    ASSERT_EQ(line.size(), 264u);
    EXPECT_EQ(line[100].y, -2.0f);
}

TEST_F(EffectManagerTest, StartingTheRunningKindAgainKeepsItsEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    device_.ForgetCalls();
    EXPECT_TRUE(Start(SpinningLineKind));
    // An empty list rules out a release followed by a new create, which would also leave one live
    // buffer.
    EXPECT_EQ(device_.Methods(), Methods{});
    EXPECT_EQ(device_.LiveVertexBuffers(), 1);
}

TEST_F(EffectManagerTest, AfterAStopFramesReachNothing) {
    ASSERT_TRUE(Start(SpinningLineKind));
    manager_.ReleaseCurrentEffect();
    EXPECT_EQ(device_.Methods(),
              (Methods{"SetRenderState", "CreateVertexBuffer", "SetRenderState", "VertexBuffer::Release"}));
    // The last render state set is the release turning lighting back on.
    EXPECT_EQ(device_.CallsOf("SetRenderState").back().args, (std::vector<DWORD>{D3DRS_LIGHTING, TRUE}));

    device_.ForgetCalls();
    EXPECT_FALSE(DrawFrame(loud_));
    manager_.ReleaseCurrentEffect();
    EXPECT_EQ(device_.Methods(), Methods{});
}

// The running effect is given up even though the new kind cannot be started: Start(7) fails, yet
// the buffer is gone and lighting is restored.
TEST_F(EffectManagerTest, StartingAnotherKindReleasesTheRunningEffect) {
    ASSERT_TRUE(Start(SpinningLineKind));
    EXPECT_FALSE(Start(7));
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
    EXPECT_EQ(device_.CallsOf("SetRenderState").back().args, (std::vector<DWORD>{D3DRS_LIGHTING, TRUE}));
    EXPECT_FALSE(DrawFrame(loud_));
}

TEST_F(EffectManagerTest, DestroyingTheManagerReleasesTheEffect) {
    {
        // The inner block makes the destructor run before the checks, while the device is still
        // there to record the release.
        EffectManager scoped;
        ASSERT_TRUE(scoped.StartEffect(&direct3d_, &device_, window_, "effect", SpinningLineKind, 264, 0));
        EXPECT_EQ(device_.LiveVertexBuffers(), 1);
    }
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
    EXPECT_EQ(device_.Methods().back(), "VertexBuffer::Release");
}

TEST_F(EffectManagerTest, AFailedCreateReportsFailureAndDrawsNothing) {
    device_.FailCall("CreateVertexBuffer");
    EXPECT_FALSE(Start(SpinningLineKind));
    // Drops what the failed start recorded, so the empty list below speaks only for the frame and
    // the release.
    device_.ForgetCalls();
    EXPECT_FALSE(DrawFrame(loud_));
    manager_.ReleaseCurrentEffect();  // not created: nothing to undo
    EXPECT_EQ(device_.Methods(), Methods{});

    device_.StopFailing("CreateVertexBuffer");
    EXPECT_TRUE(Start(SpinningLineKind));
    EXPECT_TRUE(DrawFrame(loud_));
}

TEST_F(EffectManagerTest, MissingDeviceOrDirect3DObjectFailsTheStart) {
    EXPECT_FALSE(manager_.StartEffect(&direct3d_, nullptr, window_, "effect", SpinningLineKind, 264, 0));
    EXPECT_FALSE(manager_.StartEffect(nullptr, &device_, window_, "effect", SpinningLineKind, 264, 0));
    EXPECT_EQ(manager_.RenderEffect(0), 0);
    EXPECT_EQ(device_.Methods(), Methods{});
}

// The manager against the software device, with every kind's pictures at hand.
class EffectManagerKindsTest : public effect_testing::EffectDeviceTest {
protected:
    // Managers are passed in because they live inside the test body: they are then destroyed
    // before TearDown releases the device.
    bool Start(EffectKind kind, EffectManager& onto) {
        return onto.StartEffect(direct3d_, device_, window_, "effect", kind, 576, 576);
    }

    // The positions of the points the last frame uploaded, colours left out.
    std::vector<float> LastPointPositions() const {
        // Colours are left out because the hue angle is module-wide and keeps turning from one run
        // to the next, which would make equal positions look different.
        std::vector<float> positions;
        const std::vector<effect_testing::RecordedCall> unlocks = CallsOf("Unlock");
        if (unlocks.empty()) {
            return positions;
        }
        // The last Unlock is the fountain's for kind 3 too, whose line is uploaded before its
        // fountain passes. A 1600-byte window, for instance, holds 100 vertices of 16 bytes and
        // gives 300 floats.
        const std::vector<BYTE>& bytes = unlocks.back().data;
        for (size_t offset = 0; offset + sizeof(ColoredVertex) <= bytes.size(); offset += sizeof(ColoredVertex)) {
            ColoredVertex vertex;
            std::memcpy(&vertex, bytes.data() + offset, sizeof vertex);
            positions.insert(positions.end(), {vertex.x, vertex.y, vertex.z});
        }
        return positions;
    }

    // Kind `kind` from fresh random numbers, five frames of the same data and clock, each said to
    // have taken `frameTime` ms; the positions of the fountain's last batch.
    std::vector<float> FountainAfterFiveFrames(EffectKind kind, DWORD frameTime) {
        // Restarts the random sequence so that two runs launch alike and differ only in the frame
        // time.
        ResetModuleRandom();
        EffectManager manager;
        EXPECT_TRUE(Start(kind, manager));
        const std::vector<BYTE> data(576, 90);
        // A single frame would not show movement, as new particles are first drawn where they were
        // launched.
        for (int frame = 0; frame < 5; ++frame) {
            manager.UpdateEffect(data.data(), data.data());
            manager.RenderEffect(frameTime);
        }
        std::vector<float> positions = LastPointPositions();
        manager.ReleaseCurrentEffect();
        return positions;
    }
};

TEST_F(EffectManagerKindsTest, EveryKindStartsDrawsAndLetsGoOfAllItMade) {
    EffectManager manager;
    const std::vector<BYTE> data(576, 128);
    for (EffectKind kind = 0; kind < EffectKindCount; ++kind) {
        SCOPED_TRACE(kind);
        ForgetCalls();
        // The collector keeps frames for the whole test, so each kind is measured from the count
        // it started with.
        const size_t shown = frames_.size();
        ASSERT_TRUE(Start(kind, manager));
        EXPECT_FALSE(ObjectsStillHeld().empty());
        manager.UpdateEffect(data.data(), data.data());
        EXPECT_EQ(manager.RenderEffect(40), 0);
        manager.UpdateEffect(data.data(), data.data());
        EXPECT_EQ(manager.RenderEffect(40), 0);
        EXPECT_EQ(frames_.size(), shown + 2) << "both frames reach the window";
        manager.ReleaseCurrentEffect();
        EXPECT_EQ(ObjectsStillHeld(), std::set<DWORD>{});
        // Stopped: frames reach nothing.
        manager.UpdateEffect(data.data(), data.data());
        manager.RenderEffect(40);
        EXPECT_EQ(frames_.size(), shown + 2);
    }
}

TEST_F(EffectManagerKindsTest, StartingAnotherKindReleasesTheOneBeforeIt) {
    EffectManager manager;
    ForgetCalls();
    ASSERT_TRUE(Start(FountainKind, manager));
    const std::set<DWORD> fountainObjects = ObjectsStillHeld();
    ASSERT_TRUE(Start(CurveFountainKind, manager));
    // Taken from one recording spanning both starts; forgetting calls in between would hide a kind
    // 1 object that was never released.
    const std::set<DWORD> held = ObjectsStillHeld();
    for (const DWORD object : fountainObjects) {
        EXPECT_EQ(held.count(object), 0u) << "object " << object << " of kind 1 outlived its kind";
    }
    EXPECT_FALSE(held.empty());
}

TEST_F(EffectManagerKindsTest, OnlyKindsOneAndTwoAreGivenTheFrameTime) {
    for (const EffectKind kind : {FountainKind, MirrorFountainKind, CurveFountainKind}) {
        SCOPED_TRACE(kind);
        const std::vector<float> still = FountainAfterFiveFrames(kind, 0);
        // At 120 ms kind 1 steps by 0.12 s and kind 2, which takes off 10 ms, by 0.11 s; at 0 ms
        // both step by 0.
        const std::vector<float> moving = FountainAfterFiveFrames(kind, 120);
        // Two empty lists would compare equal and let kind 3 pass without having drawn a particle.
        ASSERT_FALSE(still.empty());
        if (kind == CurveFountainKind) {
            EXPECT_EQ(still, moving) << "kind 3 steps by its own fixed time";
        } else {
            EXPECT_NE(still, moving) << "the particles move by the frame time";
        }
    }
}

}  // namespace
