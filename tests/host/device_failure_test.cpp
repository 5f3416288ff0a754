// What the render thread does when the device fails it, with faults injected into the software
// device: setup failures end the thread with exit code 1, effect failures leave it waiting.
#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"
#include "platform/d3d8/fault_injection.h"

namespace {

// Each test arms a fault in the software device, drives the exports as a player would, and then
// watches VisualState and the player's frame count to see how the render thread took it. The fault
// is armed before the step that meets it: InitVisual for device setup, SetEffect for an effect's
// start. Faults and module state belong to the whole process, so the fixture resets both around
// each test.
class DeviceFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        zq::d3d8::ClearAllFaults();
        ReturnToLoadState();
    }
    void TearDown() override {
        // The module is stopped before the faults are cleared, so the thread meets the same faults
        // until its end.
        ReturnToLoadState();
        zq::d3d8::ClearAllFaults();
    }

    static bool StateBecomes(int expected) {
        return Eventually([expected] { return VisualState.load() == expected; });
    }

    // A return of 1 only says the start was signalled; whether the effect runs shows later in
    // VisualState.
    void StartSpinningLine() {
        int result = -1;
        ASSERT_EQ(SetEffect(host_.data(), "line", 0, 264, 264, &result), 1);
    }

    PlayerWindow player_{64, 48};
    // Must stay declared after player_, whose window handle it copies when the members are
    // initialised.
    std::array<unsigned char, 64> host_ = player_.HostInfo();
};

class SetupFailureTest : public DeviceFailureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SetupFailureTest, EndsTheThreadWithExitCodeOneAndStateFailed) {
    ASSERT_TRUE(zq::d3d8::ArmFault(GetParam(), 1, E_FAIL));
    ASSERT_EQ(InitVisual(host_.data()), 1);
    HANDLE thread = nullptr;
    // The test waits on a duplicate of its own, so closing it leaves Module.renderThread held for
    // the InitVisual check below.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), Module.renderThread, GetCurrentProcess(), &thread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD exitCode = STILL_ACTIVE;
    ASSERT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 1u);
    CloseHandle(thread);
    EXPECT_EQ(VisualState.load(), VisualStateFailed);

    // No effect can start, and MakeVisual copies nothing while reporting the failure.
    StartSpinningLine();
    const BYTE data[264] = {42};
    EXPECT_EQ(MakeVisual(data, data), VisualStateFailed);
    EXPECT_EQ(Module.dataBuffer1[0], 0);

    // The handle is still held, so InitVisual changes nothing until ReleaseVisual clears it.
    EXPECT_EQ(InitVisual(host_.data()), 1);
    EXPECT_EQ(VisualState.load(), VisualStateFailed);
    ReleaseVisual();
    zq::d3d8::ClearAllFaults();
    ASSERT_EQ(InitVisual(host_.data()), 1);
    EXPECT_TRUE(StateBecomes(VisualStateIdle));
}

INSTANTIATE_TEST_SUITE_P(DeviceSetup, SetupFailureTest,
                         ::testing::Values("Direct3DCreate8", "GetAdapterDisplayMode", "CreateDevice"),
                         [](const ::testing::TestParamInfo<const char*>& point) { return std::string(point.param); });

TEST_F(DeviceFailureTest, FailedVertexBufferFailsTheStartAndTheNextStartSucceeds) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    ASSERT_TRUE(StateBecomes(VisualStateIdle));
    ASSERT_TRUE(zq::d3d8::ArmFault("CreateVertexBuffer", 1, E_OUTOFMEMORY));
    StartSpinningLine();
    EXPECT_TRUE(StateBecomes(VisualStateFailed));
    // Read only once the state is Failed, so that a frame drawn during the next 120 ms would show
    // as a higher count.
    const int shown = player_.framesShown.load();
    Sleep(120);
    EXPECT_EQ(player_.framesShown.load(), shown) << "a failed effect draws nothing";

    // The single injected failure is spent, so the same thread can start the effect without a new
    // InitVisual.
    StartSpinningLine();
    EXPECT_TRUE(StateBecomes(VisualStateRunning));
    EXPECT_TRUE(Eventually([&] { return player_.framesShown.load() > shown; }));
}

TEST_F(DeviceFailureTest, FailedResetLeavesTheOutcomeToTheEffect) {
    ASSERT_EQ(InitVisual(host_.data()), 1);
    ASSERT_TRUE(StateBecomes(VisualStateIdle));
    ASSERT_TRUE(zq::d3d8::ArmFault("Reset", 1, D3DERR_DEVICELOST));
    StartSpinningLine();
    EXPECT_TRUE(StateBecomes(VisualStateRunning));
    // Proves that Reset was really called and failed; without this, reaching Running would say
    // nothing about the fault.
    EXPECT_EQ(zq::d3d8::InjectedFailures("Reset"), 1u);
}

TEST_F(DeviceFailureTest, FailingPresentsAreIgnored) {
    // With 0 as the last argument the fault goes on failing, which the wait for three failures
    // below depends on.
    ASSERT_TRUE(zq::d3d8::ArmFault("Present", 1, D3DERR_DEVICELOST, 0));
    ASSERT_EQ(InitVisual(host_.data()), 1);
    StartSpinningLine();
    ASSERT_TRUE(StateBecomes(VisualStateRunning));
    EXPECT_TRUE(Eventually([] { return zq::d3d8::InjectedFailures("Present") >= 3; }));
    EXPECT_EQ(VisualState.load(), VisualStateRunning);
}

}  // namespace
