// Every kind against the software device with one of a frame's vertex buffer unlocks failing,
// which leaves that buffer locked: the frame draws nothing from a buffer still locked (a pass
// that locks it again first unlocks it; a scene it opened is still ended and shown), and the
// next frame locks, fills and shows them all again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "effects/effect_manager.h"
#include "tests/effects/effect_device_fixture.h"

namespace {

using effect_testing::RecordedCall;

class UnlockFailureTest : public effect_testing::EffectDeviceTest {
protected:
    // One frame: the buffers it unlocked (by object), its refused draws, and its scene and
    // present counts.
    struct FrameCalls {
        std::set<DWORD> unlockedBuffers;
        size_t refusedDraws = 0;
        size_t scenesBegun = 0;
        size_t scenesEnded = 0;
        size_t presents = 0;
    };

    FrameCalls RenderFrame(EffectManager& manager) {
        ForgetCalls();
        manager.UpdateEffect(data_.data(), data_.data());
        manager.RenderEffect(40);
        FrameCalls frame;
        for (const RecordedCall& call : Calls()) {
            if (call.operation == "Unlock") {
                frame.unlockedBuffers.insert(call.arguments.at(0));
            }
            frame.refusedDraws += call.operation == "DrawPrimitive" && FAILED(call.result) ? 1 : 0;
            frame.scenesBegun += call.operation == "BeginScene" ? 1 : 0;
            frame.scenesEnded += call.operation == "EndScene" ? 1 : 0;
            frame.presents += call.operation == "Present" ? 1 : 0;
        }
        return frame;
    }

    const std::vector<BYTE> data_ = std::vector<BYTE>(576, 150);
};

TEST_F(UnlockFailureTest, AFailedUnlockCostsOneFrameInEveryKind) {
    for (EffectKind kind = 0; kind < EffectKindCount; ++kind) {
        EffectManager manager;
        ASSERT_TRUE(manager.StartEffect(direct3d_, device_, window_, "effect", kind, 576, 576)) << kind;
        RenderFrame(manager);
        FrameCalls whole = RenderFrame(manager);
        ASSERT_FALSE(whole.unlockedBuffers.empty()) << kind;
        unsigned failed = 0;
        for (unsigned n = 1; n <= 64; ++n) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", unlock #" + std::to_string(n) + " of a frame fails");
            ASSERT_TRUE(zq::d3d8::ArmFault("Unlock", n, E_FAIL));
            const FrameCalls spoiled = RenderFrame(manager);
            const bool reached = zq::d3d8::InjectedFailures("Unlock") > 0;
            zq::d3d8::ClearFault("Unlock");
            if (!reached) {
                break;
            }
            ++failed;
            EXPECT_EQ(spoiled.refusedDraws, 0u) << "nothing is drawn from a locked buffer";
            EXPECT_EQ(spoiled.scenesEnded, spoiled.scenesBegun);
            EXPECT_EQ(spoiled.presents, spoiled.scenesBegun) << "what was drawn is shown";

            const FrameCalls next = RenderFrame(manager);
            EXPECT_EQ(next.scenesBegun, 1u);
            EXPECT_EQ(next.scenesEnded, 1u);
            EXPECT_EQ(next.presents, 1u);
            for (const DWORD buffer : whole.unlockedBuffers) {
                EXPECT_EQ(next.unlockedBuffers.count(buffer), 1u) << "buffer " << buffer << " is filled again";
            }
            whole = next;
        }
        EXPECT_GE(failed, 1u);
        manager.ReleaseCurrentEffect();
    }
}

}  // namespace
