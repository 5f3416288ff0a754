// Golden frames: with the virtual clock and fixed data, every effect draws exactly the committed
// reference pictures, whatever number of threads the software device draws with and whichever
// tier of pixel loops it runs (CTest runs them all under each tier in ZQ_RASTER_TIER; a tier
// this processor lacks is skipped).
//
// Each test needs a fresh module (the effects keep colour cycles, turns and the particle clock
// module-wide), which CTest gives by running every test in a process of its own.
//
// To accept new pictures on purpose (after a deliberate change to drawing), run
//   ZQ_UPDATE_GOLDEN=1 ctest --test-dir build -R 'GoldenFrames.*portable'
// and commit the files it writes under tests/golden/reference/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/common/effect_inputs.h"
#include "apps/common/png_image.h"
#include "effects/effect_kind.h"
#include "effects/effect_manager.h"
#include "host/render_device.h"
#include "platform/d3d8/device_profile.h"
#include "platform/d3d8/raster/kernel_tier.h"
#include "platform/win32/host_window.h"
#include "resources/module_pictures.h"

namespace {

struct FrameCatcher {
    RgbaImage latest;
    int presented = 0;

    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t) {
        auto* self = static_cast<FrameCatcher*>(context);
        self->latest = RgbaFromArgbFrame(pixels, pitch, width, height, false);
        ++self->presented;
    }
};

std::string ReferencePath(int kind, int frame) {
    return std::string(ZQ_GOLDEN_REFERENCE_DIR) + "/effect" + std::to_string(kind) + "_frame" + std::to_string(frame) +
           ".png";
}

int CountDifferentPixels(const RgbaImage& a, const RgbaImage& b) {
    int different = 0;
    for (std::size_t p = 0; p + 3 < a.pixels.size(); p += 4) {
        different += std::memcmp(&a.pixels[p], &b.pixels[p], 4) != 0 ? 1 : 0;
    }
    return different;
}

void RenderAndCompare(EffectKind kind, unsigned threads) {
    static int runsInThisProcess = 0;
    ASSERT_EQ(++runsInThisProcess, 1) << "golden frames need a fresh module: run each test in its own process";
    if (const char* requested = std::getenv("ZQ_RASTER_TIER"); requested != nullptr && *requested != '\0') {
        const auto tier = zq::raster::ParseKernelTier(requested);
        ASSERT_TRUE(tier.has_value()) << "ZQ_RASTER_TIER=" << requested;
        if (!zq::raster::KernelTierRuns(*tier)) {
            GTEST_SKIP() << "this processor has no " << requested;
        }
        ASSERT_EQ(zq::raster::ActiveKernelTier(), *tier);
    }

    const EffectInputs inputs = GoldenInputs(kind);
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    profile.rendererThreads = threads;
    ASSERT_TRUE(zq::d3d8::SetDeviceProfile(profile));
    StartReproducibleRun();
    const HMODULE pictures = RegisterModulePictures(nullptr);

    FrameCatcher catcher;
    HWND window = CreateHostWindow(inputs.width, inputs.height, &FrameCatcher::Sink, &catcher);
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(CreateRenderDevice(&direct3d, &device, window), S_OK);
    {
        EffectManager manager;
        ASSERT_TRUE(manager.StartEffect(direct3d, device, window, "golden", kind, 576, 576));
        const bool update = std::getenv("ZQ_UPDATE_GOLDEN") != nullptr;
        std::size_t next = 0;
        for (int f = 0; f < inputs.frames; ++f) {
            DriveEffectFrame(manager, inputs, f);
            ASSERT_EQ(catcher.presented, f + 1) << "every frame is presented";
            if (next >= inputs.checked.size() || inputs.checked[next] != f) {
                continue;
            }
            ++next;
            const std::string path = ReferencePath(kind, f);
            std::string error;
            if (update) {
                ASSERT_TRUE(WritePng(path, catcher.latest, &error)) << error;
                continue;
            }
            RgbaImage reference;
            ASSERT_TRUE(ReadPng(path, &reference, &error)) << error;
            ASSERT_EQ(reference.width, catcher.latest.width);
            ASSERT_EQ(reference.height, catcher.latest.height);
            EXPECT_EQ(CountDifferentPixels(reference, catcher.latest), 0)
                << "frame " << f << " with " << threads << " threads differs from " << path;
        }
        EXPECT_EQ(next, inputs.checked.size());
    }
    ReleaseRenderDevice(&direct3d, &device);
    DestroyHostWindow(window);
    UnregisterModuleResources(pictures);
    EndReproducibleRun();
    zq::d3d8::RestoreDefaultDeviceProfile();
}

struct GoldenCase {
    EffectKind kind;
    unsigned threads;  // 0: one per core
};

class GoldenFrames : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenFrames, MatchTheReferencePictures) { RenderAndCompare(GetParam().kind, GetParam().threads); }

std::vector<GoldenCase> AllCases() {
    std::vector<GoldenCase> cases;
    for (EffectKind kind = 0; kind < EffectKindCount; ++kind) {
        for (const unsigned threads : {1u, 3u, 0u}) {
            cases.push_back({kind, threads});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Effects, GoldenFrames, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             return "Kind" + std::to_string(param.param.kind) + "Threads" +
                                    (param.param.threads == 0 ? std::string("All")
                                                              : std::to_string(param.param.threads));
                         });

}  // namespace
