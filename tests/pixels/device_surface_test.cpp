// Loading into surfaces of the software device: its memory layouts and pitches (blocks, pixel
// pairs) must be the ones the codecs assume.
#include <gtest/gtest.h>

#include <vector>

#include "pixels/surface_loading.h"
#include "platform/d3d8.h"
#include "platform/win32/host_window.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

// Does nothing with what the window hands it: the tests present no frame and read surfaces back by
// locking them.
void IgnoreFrame(void*, const void*, int, int, int, uint32_t) {}

// Gives each test its own window, Direct3D object and device, made in that order and torn down in
// reverse. The tests share no surface, so a format loaded in one cannot affect another.
class DeviceSurfaces : public ::testing::Test {
protected:
    // A failing ASSERT leaves this method at once; gtest then skips the test body but still runs
    // TearDown. The members not reached by then keep their null initialisers, which is what the
    // null checks there rely on.
    void SetUp() override {
        window_ = CreateHostWindow(32, 32, &IgnoreFrame, nullptr);
        ASSERT_NE(window_, nullptr);
        direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d_, nullptr);
        // The braces zero every field that is not set below, the back buffer's size among them.
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        ASSERT_EQ(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device_),
                  D3D_OK);
    }
    void TearDown() override {
        if (device_) {
            device_->Release();
        }
        if (direct3d_) {
            direct3d_->Release();
        }
        // The window goes last because the device was created on it.
        DestroyHostWindow(window_);
    }

    // The surface of a one-level texture, or null when the device has no such format.
    IDirect3DSurface8* MakeSurface(UINT width, UINT height, D3DFORMAT format) {
        IDirect3DTexture8* texture = nullptr;
        // Managed textures can be locked, and the tests depend on that to read the surface back.
        // Any failure gives null here, and the callers take null as a format to pass over.
        if (device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &texture) != D3D_OK) {
            return nullptr;
        }
        IDirect3DSurface8* surface = nullptr;
        EXPECT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        // The reference from GetSurfaceLevel keeps the level alive once the texture's own is
        // dropped, so the caller has one thing to release: the surface.
        texture->Release();
        return surface;
    }

    HWND window_ = nullptr;
    IDirect3D8* direct3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};

// Smooth colours that every format reproduces within its precision (the DXT formats within
// what one line through a block of two-way gradients allows).
TestImage SmoothImage(UINT width, UINT height) {
    TestImage image(D3DFMT_A8R8G8B8, width, height, 4);
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            // Each channel has to stay within its byte or it would spill into the next one. Red
            // holds up to a width of 27 (40 + 8 * 26 = 248) and green up to a height of 33 (60 + 6
            // * 32 = 252).
            image.SetPixel(x, y, 0xFF000000u | (40 + 8 * x) << 16 | (60 + 6 * y) << 8 | (200 - 4 * x));
        }
    }
    return image;
}

// Loads one image into a surface of each format, then reads the locked memory through a region
// built with the codec's idea of that format. If device and codec disagreed on block order or
// pitch, the colours would come back in the wrong places.
TEST_F(DeviceSurfaces, LoadAndReadBackEveryKindOfLayout) {
    struct Case {
        D3DFORMAT format;
        // Largest difference allowed per channel. Neighbouring levels of a 5-bit channel lie about
        // 8 apart and those of a 4-bit channel 17, hence these values for the 16-bit formats.
        int tolerance;
    };
    // YUV pairs share the even pixel's chroma, so odd pixels drift by a gradient step.
    const Case cases[] = {{D3DFMT_A8R8G8B8, 0}, {D3DFMT_X8R8G8B8, 0},  {D3DFMT_R8G8B8, 0}, {D3DFMT_R5G6B5, 8},
                          {D3DFMT_A1R5G5B5, 8}, {D3DFMT_A4R4G4B4, 17}, {D3DFMT_DXT1, 24},  {D3DFMT_DXT3, 24},
                          {D3DFMT_DXT5, 24},    {D3DFMT_YUY2, 10},     {D3DFMT_UYVY, 10}};
    // Both sides are multiples of four and so fill whole DXT blocks; the even width also fills
    // whole YUV pairs.
    const UINT width = 16, height = 8;
    TestImage image = SmoothImage(width, height);
    const RECT whole{0, 0, LONG(width), LONG(height)};
    // Counts the formats really tested, so that a device refusing them all cannot pass by skipping
    // every case.
    int loaded = 0;
    for (const Case& c : cases) {
        IDirect3DSurface8* surface = MakeSurface(width, height, c.format);
        if (!surface) {
            continue;  // not offered by this device profile
        }
        ++loaded;
        ASSERT_EQ(LoadSurfaceFromMemory(surface, nullptr, nullptr, image.bytes.data(), D3DFMT_A8R8G8B8, image.pitch,
                                        nullptr, &whole, ImageFilter::Point, 0),
                  D3D_OK)
            << c.format;
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // The pitch comes from the lock, not from the width: for DXT formats it spans a row of
        // blocks, not a row of pixels.
        SurfaceRegion from = RegionOver(locked.pBits, c.format, UINT(locked.Pitch), WholeBox(width, height));
        TestImage back(D3DFMT_A8R8G8B8, width, height, 4);
        SurfaceRegion to = back.Region();
        ASSERT_EQ(ConvertAndFilter(to, from, ImageFilter::Point), D3D_OK);
        // Unlocking has to wait until the conversion is done, since the region reads straight from
        // the locked memory.
        surface->UnlockRect();
        surface->Release();
        for (UINT y = 0; y < height; ++y) {
            for (UINT x = 0; x < width; ++x) {
                // Blue, green and red only; several of the formats store no alpha to compare.
                for (unsigned shift : {0u, 8u, 16u}) {
                    ASSERT_NEAR(int((back.Pixel(x, y) >> shift) & 255), int((image.Pixel(x, y) >> shift) & 255),
                                c.tolerance)
                        << "format " << c.format << " at " << x << ", " << y;
                }
            }
        }
    }
    EXPECT_GE(loaded, 4) << "the default device offers at least the common formats";
}

// A rectangle of a surface is loaded without touching the rest, for pixel and block layouts.
TEST_F(DeviceSurfaces, DestinationRectanglesLeaveTheRestAlone) {
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_DXT1}) {
        IDirect3DSurface8* surface = MakeSurface(16, 16, format);
        if (!surface) {
            continue;
        }
        TestImage black(D3DFMT_A8R8G8B8, 16, 16, 4);
        for (UINT y = 0; y < 16; ++y) {
            for (UINT x = 0; x < 16; ++x) {
                black.SetPixel(x, y, 0xFF000000u);
            }
        }
        // Right and bottom edges are exclusive. The part is 8 by 8, the size of the white image,
        // so nothing is scaled, and its edges are multiples of four, so in DXT1 it replaces
        // exactly four whole blocks.
        const RECT all{0, 0, 16, 16}, part{4, 8, 12, 16}, small{0, 0, 8, 8};
        ASSERT_EQ(LoadSurfaceFromMemory(surface, nullptr, nullptr, black.bytes.data(), D3DFMT_A8R8G8B8, black.pitch,
                                        nullptr, &all, ImageFilter::Point, 0),
                  D3D_OK);
        TestImage white(D3DFMT_A8R8G8B8, 8, 8, 4, 0, 0xFF);
        ASSERT_EQ(LoadSurfaceFromMemory(surface, nullptr, &part, white.bytes.data(), D3DFMT_A8R8G8B8, white.pitch,
                                        nullptr, &small, ImageFilter::Point, 0),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        TestImage back(D3DFMT_A8R8G8B8, 16, 16, 4);
        SurfaceRegion to = back.Region();
        ASSERT_EQ(ConvertAndFilter(to, RegionOver(locked.pBits, format, UINT(locked.Pitch), WholeBox(16, 16)),
                                   ImageFilter::Point),
                  D3D_OK);
        surface->UnlockRect();
        surface->Release();
        for (UINT y = 0; y < 16; ++y) {
            for (UINT x = 0; x < 16; ++x) {
                // The part reaches the bottom edge, so the loop's limit on y stands in for a
                // fourth comparison.
                const bool inside = x >= 4 && x < 12 && y >= 8;
                // Black and white survive 5- and 6-bit channels unchanged, which allows an exact
                // comparison for DXT1 too.
                EXPECT_EQ(back.Pixel(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << format << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
