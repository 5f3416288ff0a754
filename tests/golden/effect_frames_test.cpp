// Golden frames: with the virtual clock and fixed data, the effects draw exactly the committed
// reference pictures, whatever number of threads the software device draws with.
//
// To accept new pictures on purpose (after a deliberate change to drawing), run
//   ZQ_UPDATE_GOLDEN=1 ctest --test-dir build -R golden
// and commit the files it writes under tests/golden/reference/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "effects/effect_manager.h"
#include "host/render_device.h"
#include "platform/d3d8/device_profile.h"
#include "platform/win32/host_window.h"

namespace {

constexpr int Width = 200;
constexpr int Height = 150;
// The line's colour runs through a cycle of 255 frames, and it is module-wide, so every pass
// draws whole cycles and starts from the same colour.
constexpr int ColorCycleFrames = 255;
constexpr int CheckedFrames[] = {0, 1, 42, 85, 128, 170, 254};

struct FrameCatcher {
    RgbaImage latest;
    int presented = 0;

    static void Sink(void* context, const void* pixels, int pitch, int width, int height, uint32_t)
    {
        auto* self = static_cast<FrameCatcher*>(context);
        self->latest = RgbaFromArgbFrame(pixels, pitch, width, height, false);
        ++self->presented;
    }
};

// Fixed data for frame f: a travelling hill over a slope, all 264 bytes of the line.
std::vector<BYTE> FrameData(int f)
{
    std::vector<BYTE> data(576);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const int hill = static_cast<int>((i * 7 + static_cast<std::size_t>(f) * 11) % 256);
        data[i] = static_cast<BYTE>(hill > 127 ? 255 - hill : hill);
    }
    return data;
}

std::string ReferencePath(int kind, int frame)
{
    return std::string(ZQ_GOLDEN_REFERENCE_DIR) + "/effect" + std::to_string(kind) + "_frame" +
           std::to_string(frame) + ".png";
}

int CountDifferentPixels(const RgbaImage& a, const RgbaImage& b)
{
    int different = 0;
    for (std::size_t p = 0; p + 3 < a.pixels.size(); p += 4) {
        different += std::memcmp(&a.pixels[p], &b.pixels[p], 4) != 0 ? 1 : 0;
    }
    return different;
}

void RenderAndCompareSpinningLine(unsigned threads)
{
    zq::d3d8::DeviceProfile profile = zq::d3d8::DefaultDeviceProfile();
    profile.rendererThreads = threads;
    ASSERT_TRUE(zq::d3d8::SetDeviceProfile(profile));
    UseVirtualClock(1);

    FrameCatcher catcher;
    HWND window = CreateHostWindow(Width, Height, &FrameCatcher::Sink, &catcher);
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(CreateRenderDevice(&direct3d, &device, window), S_OK);
    {
        EffectManager manager;
        ASSERT_TRUE(manager.StartEffect(direct3d, device, window, "golden", 0, 576, 576));
        const bool update = std::getenv("ZQ_UPDATE_GOLDEN") != nullptr;
        std::size_t next = 0;
        for (int f = 0; f < ColorCycleFrames; ++f) {
            SetVirtualTime(static_cast<uint32_t>(f) * 97u);
            const std::vector<BYTE> data = FrameData(f);
            manager.UpdateEffect(data.data(), data.data());
            manager.RenderEffect(40);
            ASSERT_EQ(catcher.presented, f + 1) << "every frame is presented";
            if (next >= std::size(CheckedFrames) || CheckedFrames[next] != f) {
                continue;
            }
            ++next;
            const std::string path = ReferencePath(0, f);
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
    }
    ReleaseRenderDevice(&direct3d, &device);
    DestroyHostWindow(window);
    UseVirtualClock(0);
    zq::d3d8::RestoreDefaultDeviceProfile();
}

TEST(GoldenFramesTest, SpinningLineWithOneThread)
{
    RenderAndCompareSpinningLine(1);
}

TEST(GoldenFramesTest, SpinningLineWithEveryCore)
{
    RenderAndCompareSpinningLine(0);
}

TEST(GoldenFramesTest, SpinningLineWithAnOddThreadCount)
{
    RenderAndCompareSpinningLine(3);
}

} // namespace
