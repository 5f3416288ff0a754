// Loading the module makes its four events; when one cannot be made the module holds none, and
// every export then fails without starting anything that could never be woken or ended.
#include <gtest/gtest.h>

#include <string>

#include "host_test_support.h"
#include "win32_call_faults.h"

namespace {

class ModuleEventsFailureTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        ReturnToLoadState();
        DestroyModuleEvents();
        ClearCallFaults();
    }
    void TearDown() override {
        ClearCallFaults();
        ReturnToLoadState();
    }
};

TEST_P(ModuleEventsFailureTest, LeavesNoEventsAndTheExportsFail) {
    const unsigned failing = GetParam();
    FailCall(FaultableCall::CreateEventA, failing);
    EXPECT_FALSE(CreateModuleEvents());
    EXPECT_FALSE(ModuleEventsExist());
    EXPECT_EQ(Module.events.quit, nullptr);
    EXPECT_EQ(Module.events.newData, nullptr);
    EXPECT_EQ(Module.events.stopEffect, nullptr);
    EXPECT_EQ(Module.events.startEffect, nullptr);
    // Every event that was made is closed again.
    const std::vector<HANDLE> made = EventsMade();
    EXPECT_EQ(made.size(), 3u);
    for (HANDLE event : made) {
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    }

    PlayerWindow player(16, 16);
    const auto host = player.HostInfo();
    EXPECT_EQ(InitVisual(host.data()), 0);
    EXPECT_EQ(Module.renderThread, nullptr);
    EXPECT_EQ(VisualState.load(), VisualStateFailed);
    int result = -1;
    EXPECT_EQ(SetEffect(host.data(), "line", 0, 264, 264, &result), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Module.dataBuffer1, nullptr);
    EXPECT_EQ(Module.rememberedSize1, NoRememberedSize);
    const BYTE data[264] = {1};
    EXPECT_EQ(MakeVisual(data, data), VisualStateFailed);
    ReleaseEffect();
    ReleaseVisual();
    EXPECT_EQ(GetVisualCount(), EffectKindCount);

    // Events made afresh serve a render thread again.
    ASSERT_TRUE(CreateModuleEvents());
    EXPECT_TRUE(ModuleEventsExist());
    ASSERT_EQ(InitVisual(host.data()), 1);
    EXPECT_TRUE(Eventually([] { return VisualState.load() == VisualStateIdle; }));
}

INSTANTIATE_TEST_SUITE_P(EachEvent, ModuleEventsFailureTest, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const ::testing::TestParamInfo<unsigned>& point) {
                             return "Event" + std::to_string(point.param) + "Fails";
                         });

}  // namespace
