/*
 * Tests LoadSurfaceFromMemory against a fake surface that counts locks and unlocks and keeps its
 * pixels in plain memory. Source bundles an image with the rectangle to read from it, and its
 * LoadInto supplies the arguments that the tests rarely vary. The tests follow a load in order:
 * arguments are refused before any lock, a lock that succeeds is paired with one unlock whatever
 * happens next, and the pixels land only inside the destination rectangle. The last test finds out
 * which filter the default stands for by comparing whole results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pixels/surface_loading.h"
#include "tests/pixels/fake_surface.h"
#include "tests/pixels/pixel_test_support.h"

namespace {

using namespace ImageFilter;

struct Source {
    Source(D3DFORMAT f, UINT w, UINT h, UINT bpp) : image(f, w, h, bpp), rect{0, 0, LONG(w), LONG(h)} {}
    // The rectangle is passed by address at the time of the call, so a test can change rect
    // between loads. Both palette arguments are null.
    HRESULT LoadInto(FakeSurface& surface, DWORD filter, const RECT* destinationRect = nullptr, D3DCOLOR key = 0) {
        return LoadSurfaceFromMemory(&surface, nullptr, destinationRect, image.bytes.data(), image.format, image.pitch,
                                     nullptr, &rect, filter, key);
    }
    TestImage image;
    RECT rect;
};

TEST(LoadSurfaceFromMemory, RejectsMissingArgumentsAndBadRectangles) {
    FakeSurface surface(D3DFMT_A8R8G8B8, 8, 8, 32, 256);
    Source source(D3DFMT_A8R8G8B8, 4, 4, 4);
    EXPECT_EQ(LoadSurfaceFromMemory(nullptr, nullptr, nullptr, source.image.bytes.data(), D3DFMT_A8R8G8B8, 16, nullptr,
                                    &source.rect, Point, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(LoadSurfaceFromMemory(&surface, nullptr, nullptr, nullptr, D3DFMT_A8R8G8B8, 16, nullptr, &source.rect,
                                    Point, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(LoadSurfaceFromMemory(&surface, nullptr, nullptr, source.image.bytes.data(), D3DFMT_A8R8G8B8, 16, nullptr,
                                    nullptr, Point, 0),
              D3DERR_INVALIDCALL);
    // Right and bottom are exclusive, so 8 would still fit this 8x8 surface and 9 is the first
    // value outside. The other rows have a negative edge or a left or top edge beyond its
    // opposite.
    const RECT badDestinations[] = {{0, 0, 9, 8}, {0, 0, 8, 9}, {-1, 0, 4, 4}, {0, -1, 4, 4},
                                    {5, 0, 4, 4}, {0, 5, 4, 4}, {0, 0, -1, 4}};
    for (const RECT& rect : badDestinations) {
        EXPECT_EQ(source.LoadInto(surface, Point, &rect), D3DERR_INVALIDCALL)
            << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    }
    // An inverted source rectangle describes no memory at all.
    source.rect = RECT{3, 0, 1, 4};
    EXPECT_EQ(source.LoadInto(surface, Point), D3DERR_INVALIDCALL);
    // The source rectangle is spoiled only after the destination cases, so that those fail for
    // their own reason. A negative top would start two rows before the image.
    source.rect = RECT{0, -2, 4, 4};
    EXPECT_EQ(source.LoadInto(surface, Point), D3DERR_INVALIDCALL);
    // All of these refusals must come before the surface is locked.
    EXPECT_EQ(surface.lockCount, 0);
}

TEST(LoadSurfaceFromMemory, UnlocksWhateverTheResult) {
    struct Case {
        D3DFORMAT sourceFormat;
        DWORD filter;
        HRESULT expected;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, Point, D3D_OK},
        {D3DFMT_A8R8G8B8, 6, D3DERR_INVALIDCALL},  // filter checked under the lock
        {D3DFMT_V8U8, Point, E_FAIL},
        {D3DFMT_D16, Point, E_FAIL},
    };
    for (const Case& c : cases) {
        FakeSurface surface(D3DFMT_A8R8G8B8, 4, 4, 16, 64);
        // Four bytes per pixel are reserved for every format, which is more than V8U8 needs.
        Source source(c.sourceFormat, 4, 4, 4);
        EXPECT_EQ(source.LoadInto(surface, c.filter), c.expected) << c.sourceFormat;
        EXPECT_EQ(surface.lockCount, 1);
        EXPECT_EQ(surface.unlockCount, 1);
        EXPECT_EQ(surface.lockFlags, 0u);
    }
    FakeSurface failing(D3DFMT_A8R8G8B8, 4, 4, 16, 64);
    // The lock's own error code must come back unchanged, and with no lock held there is nothing
    // to unlock.
    failing.lockResult = static_cast<HRESULT>(0x88760868u);
    Source source(D3DFMT_A8R8G8B8, 4, 4, 4);
    EXPECT_EQ(source.LoadInto(failing, Point), static_cast<HRESULT>(0x88760868u));
    EXPECT_EQ(failing.unlockCount, 0);
}

TEST(LoadSurfaceFromMemory, LocksTheDestinationRectangle) {
    FakeSurface linear(D3DFMT_A8R8G8B8, 8, 8, 32, 256, 0xEE);
    Source source(D3DFMT_A8R8G8B8, 2, 3, 4);
    source.image.FillRandom(4);
    // The rectangle is 2x3 like the source, so Point copies pixels one to one. Source pixel (0, 0)
    // lands at byte 4 * 32 + 5 * 4 = 148, and everything outside must keep the 0xEE fill.
    const RECT rect{5, 4, 7, 7};
    ASSERT_EQ(source.LoadInto(linear, Point, &rect), D3D_OK);
    ASSERT_TRUE(linear.lockedRect.has_value());
    EXPECT_EQ(linear.lockedRect->left, 5);
    EXPECT_EQ(linear.lockedRect->bottom, 7);
    for (UINT y = 0; y < 8; ++y) {
        for (UINT x = 0; x < 8; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, &linear.memory[y * 32 + x * 4], 4);
            const bool inside = x >= 5 && x < 7 && y >= 4 && y < 7;
            EXPECT_EQ(v, inside ? source.image.Pixel(x - 5, y - 4) : 0xEEEEEEEEu) << x << ", " << y;
        }
    }
}

// The default filter is Point|Dither for signed sources, Triangle|Dither for the others.
TEST(LoadSurfaceFromMemory, DefaultFilterFollowsTheSourceClass) {
    Source bump(D3DFMT_V8U8, 8, 8, 2);
    bump.image.FillRandom(2);
    FakeSurface halfBump(D3DFMT_V8U8, 4, 4, 8, 32);
    // V8U8 takes two bytes per pixel, which gives the pitch of 8 and the 32 bytes above. The fake
    // is told so before the load.
    halfBump.bytesPerPixel = 2;
    EXPECT_EQ(bump.LoadInto(halfBump, USE_DEFAULT), D3D_OK);
    FakeSurface pointBump(D3DFMT_V8U8, 4, 4, 8, 32);
    pointBump.bytesPerPixel = 2;
    EXPECT_EQ(bump.LoadInto(pointBump, Point | Dither), D3D_OK);
    EXPECT_EQ(halfBump.memory, pointBump.memory);

    Source colour(D3DFMT_A8R8G8B8, 16, 16, 4);
    colour.image.FillRandom(3);
    FakeSurface byDefault(D3DFMT_R5G6B5, 8, 8, 16, 128);
    FakeSurface byTriangle(D3DFMT_R5G6B5, 8, 8, 16, 128);
    FakeSurface undithered(D3DFMT_R5G6B5, 8, 8, 16, 128);
    ASSERT_EQ(colour.LoadInto(byDefault, USE_DEFAULT), D3D_OK);
    ASSERT_EQ(colour.LoadInto(byTriangle, Triangle | Dither), D3D_OK);
    ASSERT_EQ(colour.LoadInto(undithered, Triangle), D3D_OK);
    EXPECT_EQ(byDefault.memory, byTriangle.memory);
    // Without this check, the equality above would also hold if dithering had no effect on this
    // image, and would then say nothing about the Dither flag.
    EXPECT_NE(byDefault.memory, undithered.memory);
}

}  // namespace
