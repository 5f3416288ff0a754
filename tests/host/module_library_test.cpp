// The built module as a player loads it: dlopen, the six names, one effect run end to end, a
// load without events, and the pictures found through the module's own handle.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effect_kind.h"
#include "platform/win32.h"
#include "platform/win32/host_window.h"
#include "win32_call_faults.h"

namespace {

using InitVisualFunction = int (*)(const void*);
using ReleaseVisualFunction = void (*)();
using MakeVisualFunction = int (*)(const void*, const void*);
using GetVisualCountFunction = int (*)();
using SetEffectFunction = int (*)(const void*, const char*, int, UINT, UINT, int*);
using ReleaseEffectFunction = void (*)();

constexpr int StateFailed = 0;
constexpr int StateRunning = 2;
constexpr int StateIdle = 3;

std::atomic<int> framesShown{0};

void CountFrame(void*, const void*, int, int, int, uint32_t) { framesShown.fetch_add(1); }

// The module loaded with dlopen and its six exports.
struct VisualLibrary {
    void* module = dlopen(ZQ_VISUAL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    InitVisualFunction initVisual = Find<InitVisualFunction>("InitVisual");
    ReleaseVisualFunction releaseVisual = Find<ReleaseVisualFunction>("ReleaseVisual");
    MakeVisualFunction makeVisual = Find<MakeVisualFunction>("MakeVisual");
    GetVisualCountFunction getVisualCount = Find<GetVisualCountFunction>("GetVisualCount");
    SetEffectFunction setEffect = Find<SetEffectFunction>("SetEffect");
    ReleaseEffectFunction releaseEffect = Find<ReleaseEffectFunction>("ReleaseEffect");

    template <typename Function>
    Function Find(const char* name) const {
        return module != nullptr ? reinterpret_cast<Function>(dlsym(module, name)) : nullptr;
    }
    bool Complete() const {
        return initVisual && releaseVisual && makeVisual && getVisualCount && setEffect && releaseEffect;
    }
};

// The player's window and its record (the window handle at byte offset 32).
struct PlayerWindow {
    HWND window = CreateHostWindow(128, 96, CountFrame, nullptr);
    std::array<unsigned char, 64> host = Record(window);

    ~PlayerWindow() { DestroyHostWindow(window); }
    PlayerWindow() = default;
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    static std::array<unsigned char, 64> Record(HWND window) {
        std::array<unsigned char, 64> record{};
        const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
        std::memcpy(record.data() + 32, &handle, sizeof handle);
        return record;
    }
};

// Sends frames (a few seconds at most) until the module reports `wanted`; returns the last state.
int SendFramesUntilState(const VisualLibrary& library, int wanted, const std::vector<unsigned char>& data) {
    int state = -1;
    const DWORD start = GetTickCount();
    while ((state = library.makeVisual(data.data(), data.data())) != wanted && GetTickCount() - start < 5000) {
        Sleep(5);
    }
    return state;
}

// Sends frames until `count` more have been shown; returns whether they were.
bool SendFramesUntilShown(const VisualLibrary& library, int count, const std::vector<unsigned char>& data) {
    const int target = framesShown.load() + count;
    const DWORD start = GetTickCount();
    while (framesShown.load() < target && GetTickCount() - start < 5000) {
        library.makeVisual(data.data(), data.data());
        Sleep(5);
    }
    return framesShown.load() >= target;
}

TEST(ModuleLibraryTest, PlayerDrivesTheLoadedModuleThroughItsSixExports) {
    VisualLibrary library;
    ASSERT_NE(library.module, nullptr) << dlerror();
    ASSERT_TRUE(library.Complete());
    EXPECT_EQ(dlsym(library.module, "RenderThreadMain"), nullptr) << "internals stay hidden";

    // Loading registered the pictures under the module's Windows name.
    HMODULE pictures = GetModuleHandleA("zq_visual.dll");
    ASSERT_NE(pictures, nullptr);
    EXPECT_NE(FindResourceA(pictures, MAKEINTRESOURCEA(1001), RT_BITMAP), nullptr);
    EXPECT_NE(FindResourceA(pictures, MAKEINTRESOURCEA(1007), "TGA"), nullptr);

    PlayerWindow player;
    EXPECT_EQ(library.getVisualCount(), EffectKindCount);
    EXPECT_EQ(library.makeVisual(nullptr, nullptr), StateIdle) << "Idle before InitVisual";
    ASSERT_EQ(library.initVisual(player.host.data()), 1);
    int result = -1;
    ASSERT_EQ(library.setEffect(player.host.data(), "line", 0, 576, 576, &result), 1);
    EXPECT_EQ(result, 0);
    const std::vector<unsigned char> data(576, 100);
    EXPECT_EQ(SendFramesUntilState(library, StateRunning, data), StateRunning);
    EXPECT_TRUE(SendFramesUntilShown(library, 3, data));
    library.releaseEffect();
    library.releaseVisual();
    EXPECT_EQ(dlclose(library.module), 0);
    EXPECT_EQ(GetModuleHandleA("zq_visual.dll"), nullptr) << "unloading takes the pictures away";
}

// A library cannot refuse to load: without its events it stays loaded and refuses to run.
TEST(ModuleLibraryTest, LoadedWithoutItsEventsTheModuleReportsFailure) {
    PlayerWindow player;
    ClearCallFaults();
    FailCall(FaultableCall::CreateEventA, 2);
    VisualLibrary library;
    const std::vector<HANDLE> made = EventsMade();
    ClearCallFaults();
    ASSERT_NE(library.module, nullptr) << dlerror();
    ASSERT_TRUE(library.Complete());
    EXPECT_FALSE(made.empty());
    for (HANDLE event : made) {
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED) << "an event made at load is closed again";
    }
    EXPECT_NE(GetModuleHandleA("zq_visual.dll"), nullptr) << "the pictures are registered all the same";

    EXPECT_EQ(library.getVisualCount(), EffectKindCount);
    EXPECT_EQ(library.initVisual(player.host.data()), 0);
    int result = -1;
    EXPECT_EQ(library.setEffect(player.host.data(), "line", 0, 264, 264, &result), 0);
    EXPECT_EQ(result, -1);
    const std::vector<unsigned char> data(264, 100);
    EXPECT_EQ(library.makeVisual(data.data(), data.data()), StateFailed);
    library.releaseEffect();
    library.releaseVisual();
    EXPECT_EQ(dlclose(library.module), 0);
}

// The textured effects, kinds 1 to 6, run in the loaded module.
std::string KindName(const ::testing::TestParamInfo<int>& kind) { return "Kind" + std::to_string(kind.param); }

class TexturedEffectTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ClearCallFaults();
        ASSERT_NE(library_.module, nullptr) << dlerror();
        ASSERT_TRUE(library_.Complete());
        ASSERT_EQ(library_.initVisual(player_.host.data()), 1);
        ASSERT_EQ(SendFramesUntilState(library_, StateIdle, data_), StateIdle);
    }
    void TearDown() override {
        ClearCallFaults();
        if (library_.Complete()) {
            library_.releaseEffect();
            library_.releaseVisual();
        }
        if (library_.module != nullptr) {
            dlclose(library_.module);
        }
    }

    bool Start(UINT size1, UINT size2) {
        int result = -1;
        return library_.setEffect(player_.host.data(), "textured", GetParam(), size1, size2, &result) == 1 &&
               result == 0 && SendFramesUntilState(library_, StateRunning, data_) == StateRunning;
    }

    PlayerWindow player_;
    VisualLibrary library_;
    std::vector<unsigned char> data_ = std::vector<unsigned char>(4096, 90);
};

// A player may load the module under another file name: its pictures are then found only
// through the handle the module kept of itself, not by the name "zq_visual.dll".
TEST_P(TexturedEffectTest, FindsItsPicturesWithoutItsFileName) {
    FailCall(FaultableCall::GetModuleHandleA, 1, 0);
    EXPECT_TRUE(Start(512, 512));
    EXPECT_TRUE(SendFramesUntilShown(library_, 3, data_));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TexturedEffectTest, ::testing::Values(1, 2, 3, 4, 5, 6), KindName);

// Kinds that read as many bytes of the first buffer as they were started with keep doing so
// after a SetEffect that failed has left a smaller first buffer (the address sanitizer build
// reports any read past the frame's copy).
using StartedSizeTest = TexturedEffectTest;

TEST_P(StartedSizeTest, KeepsDrawingAfterAFailedSetEffectShrankTheFirstBuffer) {
    ASSERT_TRUE(Start(4096, 512));
    ASSERT_TRUE(SendFramesUntilShown(library_, 2, data_));
    FailCall(FaultableCall::GlobalAlloc, 2);  // the first buffer of 16 bytes is made, the second not
    int result = -1;
    ASSERT_EQ(library_.setEffect(player_.host.data(), "smaller", GetParam(), 16, 9, &result), 0);
    EXPECT_TRUE(SendFramesUntilShown(library_, 5, data_));
    EXPECT_EQ(library_.makeVisual(data_.data(), data_.data()), StateRunning);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StartedSizeTest, ::testing::Values(1, 2, 3, 6), KindName);

// Kinds 0, 4 and 5 read a fixed number of bytes (up to 264) whatever size the player gave, the
// others the size they started with: a player's frame of 10 bytes is never read past, because
// the effects are handed a zero-padded copy (the address sanitizer build reports any stray read).
using ShortFrameTest = TexturedEffectTest;

TEST_P(ShortFrameTest, ATenByteFrameIsNeverReadPast) {
    ASSERT_TRUE(Start(10, 1));
    const std::vector<unsigned char> first(10, 255);
    const std::vector<unsigned char> second(1, 128);
    const int target = framesShown.load() + 3;
    const DWORD start = GetTickCount();
    while (framesShown.load() < target && GetTickCount() - start < 5000) {
        EXPECT_EQ(library_.makeVisual(first.data(), second.data()), StateRunning);
        Sleep(5);
    }
    EXPECT_GE(framesShown.load(), target);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShortFrameTest, ::testing::Range(0, int{EffectKindCount}), KindName);

}  // namespace
