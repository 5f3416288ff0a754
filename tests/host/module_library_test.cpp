// The built module as a player loads it: dlopen, the six names, one effect run end to end.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"
#include "platform/win32/host_window.h"

namespace {

using InitVisualFunction = int (*)(const void*);
using ReleaseVisualFunction = void (*)();
using MakeVisualFunction = int (*)(const void*, const void*);
using GetVisualCountFunction = int (*)();
using SetEffectFunction = int (*)(const void*, const char*, int, UINT, UINT, int*);
using ReleaseEffectFunction = void (*)();

std::atomic<int> framesShown{0};

void CountFrame(void*, const void*, int, int, int, uint32_t)
{
    framesShown.fetch_add(1);
}

TEST(ModuleLibraryTest, PlayerDrivesTheLoadedModuleThroughItsSixExports)
{
    void* module = dlopen(ZQ_VISUAL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto initVisual = reinterpret_cast<InitVisualFunction>(dlsym(module, "InitVisual"));
    auto releaseVisual = reinterpret_cast<ReleaseVisualFunction>(dlsym(module, "ReleaseVisual"));
    auto makeVisual = reinterpret_cast<MakeVisualFunction>(dlsym(module, "MakeVisual"));
    auto getVisualCount = reinterpret_cast<GetVisualCountFunction>(dlsym(module, "GetVisualCount"));
    auto setEffect = reinterpret_cast<SetEffectFunction>(dlsym(module, "SetEffect"));
    auto releaseEffect = reinterpret_cast<ReleaseEffectFunction>(dlsym(module, "ReleaseEffect"));
    ASSERT_TRUE(initVisual && releaseVisual && makeVisual && getVisualCount && setEffect && releaseEffect);
    EXPECT_EQ(dlsym(module, "RenderThreadMain"), nullptr) << "internals stay hidden";

    // Loading registered the pictures under the module's Windows name.
    HMODULE pictures = GetModuleHandleA("zq_visual.dll");
    ASSERT_NE(pictures, nullptr);
    EXPECT_NE(FindResourceA(pictures, MAKEINTRESOURCEA(1001), RT_BITMAP), nullptr);
    EXPECT_NE(FindResourceA(pictures, MAKEINTRESOURCEA(1007), "TGA"), nullptr);

    HWND window = CreateHostWindow(128, 96, CountFrame, nullptr);
    std::array<unsigned char, 64> host{};
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    std::memcpy(host.data() + 32, &handle, sizeof handle);

    EXPECT_EQ(getVisualCount(), 7);
    EXPECT_EQ(makeVisual(nullptr, nullptr), 3) << "Idle before InitVisual";
    ASSERT_EQ(initVisual(host.data()), 1);
    int result = -1;
    ASSERT_EQ(setEffect(host.data(), "line", 0, 576, 576, &result), 1);
    EXPECT_EQ(result, 0);
    std::vector<unsigned char> data(576, 100);
    int state = 0;
    const DWORD start = GetTickCount();
    while ((state = makeVisual(data.data(), data.data())) != 2 && GetTickCount() - start < 5000) {
        Sleep(5);
    }
    EXPECT_EQ(state, 2);
    const DWORD drawing = GetTickCount();
    while (framesShown.load() < 3 && GetTickCount() - drawing < 5000) {
        makeVisual(data.data(), data.data());
        Sleep(5);
    }
    EXPECT_GE(framesShown.load(), 3);
    releaseEffect();
    releaseVisual();
    DestroyHostWindow(window);
    EXPECT_EQ(dlclose(module), 0);
    EXPECT_EQ(GetModuleHandleA("zq_visual.dll"), nullptr) << "unloading takes the pictures away";
}

} // namespace
