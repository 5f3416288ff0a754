// Locks of texture levels, surfaces and vertex buffers: rectangles, flags and their errors.
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

using LockTest = DeviceTest;

// Locks the whole level to learn its base address, unlocks it because a level takes one lock at a
// time, then locks the rectangle and compares addresses. This relies on the level's memory staying
// put between locks.
TEST_F(LockTest, RectangleLocksPointIntoTheLevel) {
    CreateDevice();
    const struct {
        D3DFORMAT format;
        RECT rect;
        // A8R8G8B8 has a pitch of 16 * 4 = 64, so left 3, top 2 gives 2 * 64 + 3 * 4 = 140. DXT1
        // packs 4x4 texels into 8 bytes, so a row of four blocks is 32 bytes, and left 8, top 4 is
        // block 2 of block row 1: 32 + 16 = 48. DXT5 blocks take 16 bytes, so left 4 is 16 bytes
        // in.
        ptrdiff_t offset;  // from the level's first byte, by hand for a 16x8 level
    } cases[] = {
        {D3DFMT_A8R8G8B8, {3, 2, 5, 4}, 2 * 64 + 3 * 4}, {D3DFMT_R8G8B8, {1, 1, 16, 8}, 1 * 48 + 3},
        {D3DFMT_L8, {7, 3, 8, 4}, 3 * 16 + 7},           {D3DFMT_YUY2, {4, 5, 10, 6}, 5 * 32 + 2 * 4},
        {D3DFMT_DXT1, {8, 4, 16, 8}, 1 * 32 + 2 * 8},    {D3DFMT_DXT5, {4, 0, 12, 8}, 1 * 16},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* texture = MakeTexture(16, 8, 1, c.format);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT whole{};
        ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        D3DLOCKED_RECT part{};
        ASSERT_EQ(texture->LockRect(0, &part, &c.rect, 0), D3D_OK) << c.format;
        EXPECT_EQ(static_cast<BYTE*>(part.pBits) - static_cast<BYTE*>(whole.pBits), c.offset) << c.format;
        // A partial lock keeps the pitch of the full level, so callers step rows the same way in
        // both cases.
        EXPECT_EQ(part.Pitch, whole.Pitch);
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        texture->Release();
    }
}

TEST_F(LockTest, BadRectanglesAndFlagsAreRefused) {
    CreateDevice();
    // Rectangles are left, top, right, bottom, with right and bottom exclusive, so on a 16x8 level
    // 16 and 8 are allowed while 17 and 9 are one too far. A bottom of 6 is neither a multiple of
    // 4 nor the level's edge, and UYVY stores pixels in pairs, so left 1 would split one. The last
    // two rows have valid rectangles, which leaves the flag as the reason.
    const struct {
        const char* name;
        D3DFORMAT format;
        RECT rect;
        DWORD flags;
    } cases[] = {
        {"right beyond the level", D3DFMT_A8R8G8B8, {0, 0, 17, 4}, 0},
        {"bottom beyond the level", D3DFMT_A8R8G8B8, {0, 0, 4, 9}, 0},
        {"negative left", D3DFMT_A8R8G8B8, {-1, 0, 4, 4}, 0},
        {"empty", D3DFMT_A8R8G8B8, {2, 2, 2, 4}, 0},
        {"inverted", D3DFMT_A8R8G8B8, {5, 2, 3, 4}, 0},
        {"DXT left off the block grid", D3DFMT_DXT1, {2, 0, 8, 4}, 0},
        {"DXT bottom off the grid inside", D3DFMT_DXT3, {0, 0, 8, 6}, 0},
        {"YUV left inside a macro-pixel", D3DFMT_UYVY, {1, 0, 4, 1}, 0},
        {"discard of a texture that is not dynamic", D3DFMT_A8R8G8B8, {0, 0, 4, 4}, D3DLOCK_DISCARD},
        {"no-overwrite is for buffers", D3DFMT_A8R8G8B8, {0, 0, 4, 4}, D3DLOCK_NOOVERWRITE},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* texture = MakeTexture(16, 8, 1, c.format);
        ASSERT_NE(texture, nullptr);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, &c.rect, c.flags), D3DERR_INVALIDCALL) << c.name;
        EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL) << c.name << ": nothing is locked";
        texture->Release();
    }
    // A DXT rectangle may end at the level's edge even off the grid: a 6x6 level ends inside a block.
    IDirect3DTexture8* dxt = MakeTexture(6, 6, 1, D3DFMT_DXT1);
    // The 6x6 level takes 2x2 blocks. The rectangle starts on the grid at block 1, 1 and stops at
    // the level's edge, halfway through that block.
    const RECT edge{4, 4, 6, 6};
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(dxt->LockRect(0, &locked, &edge, 0), D3D_OK);
    EXPECT_EQ(dxt->UnlockRect(0), D3D_OK);
    dxt->Release();
}

TEST_F(LockTest, LevelsLockOnceAndDefaultPoolTexturesOnlyWhenDynamic) {
    CreateDevice();
    IDirect3DTexture8* texture = MakeTexture(8, 8, 2, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT first{};
    D3DLOCKED_RECT second{};
    ASSERT_EQ(texture->LockRect(0, &first, nullptr, 0), D3D_OK);
    // The second lock writes to its own variable, and the first one stays in force: the unlock of
    // level 0 below still succeeds.
    EXPECT_EQ(texture->LockRect(0, &second, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(1, &second, nullptr, 0), D3D_OK) << "other levels lock on their own";
    // The texture was made with two levels, 0 and 1, so level 2 does not exist.
    EXPECT_EQ(texture->LockRect(2, &second, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    texture->Release();

    IDirect3DTexture8* fixed = MakeTexture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    EXPECT_EQ(fixed->LockRect(0, &first, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(fixed->GetSurfaceLevel(0, &level), D3D_OK);
    // Going through the surface is no way round the rule: the level refuses the lock just as its
    // texture does.
    EXPECT_EQ(level->LockRect(&first, nullptr, 0), D3DERR_INVALIDCALL);
    level->Release();
    fixed->Release();

    IDirect3DTexture8* dynamic = MakeTexture(8, 8, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC);
    // The dynamic usage is what allows both the default-pool lock and the discard flag.
    EXPECT_EQ(dynamic->LockRect(0, &first, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);
    dynamic->Release();
}

// Level 1 of an 8x4 texture is 4x2. A texel written through the surface is read back through the
// texture, and the lock is shared as well, so while one holds it the other is refused.
TEST_F(LockTest, SurfaceLevelSharesTheTexturesMemory) {
    CreateDevice();
    IDirect3DTexture8* texture = MakeTexture(8, 4, 2, D3DFMT_A8R8G8B8);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[5] = 0x12345678u;  // row 1, pixel 1 (pitch 16)
    ASSERT_EQ(level->UnlockRect(), D3D_OK);
    ASSERT_EQ(texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[5], 0x12345678u);
    EXPECT_EQ(level->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "the level is locked through the texture";
    texture->UnlockRect(1);
    level->Release();
    texture->Release();
}

TEST_F(LockTest, VertexBufferRangesAndFlags) {
    CreateDevice();
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(160, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                          D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    BYTE* whole = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &whole, 0), D3D_OK) << "offset and size 0 lock everything";
    for (int i = 0; i < 160; ++i) {
        // Byte i holds i, so the value found at a place tells its offset. The checks below depend
        // on this.
        whole[i] = static_cast<BYTE>(i);
    }
    ASSERT_EQ(buffer->Unlock(), D3D_OK);

    BYTE* part = nullptr;
    ASSERT_EQ(buffer->Lock(32, 16, &part, D3DLOCK_NOOVERWRITE), D3D_OK);
    // The pointer from the first lock is kept as a base address for comparison, which needs the
    // buffer to stay in place between these locks.
    EXPECT_EQ(part, whole + 32);
    // Byte 15 of a range that starts at 32 is byte 47 of the buffer.
    EXPECT_EQ(part[15], 47) << "no-overwrite keeps the contents";
    EXPECT_EQ(buffer->Lock(0, 0, &part, 0), D3DERR_INVALIDCALL) << "already locked";
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);

    ASSERT_EQ(buffer->Lock(144, 0, &part, 0), D3D_OK) << "size 0 runs to the end";
    EXPECT_EQ(part, whole + 144);
    buffer->Unlock();

    // The buffer has 160 bytes: 161 is one too many, and 150 + 11 ends at 161. Offset 160 with
    // size 0 is refused because nothing is left up to the end. The remaining rows lock the whole
    // buffer, so the flags are at fault: discard along with no-overwrite or read-only, and the bit
    // 0x4.
    const struct {
        UINT offset, size;
        DWORD flags;
    } refused[] = {
        {0, 161, 0},
        {150, 11, 0},
        {161, 0, 0},
        {160, 0, 0},
        {0, 0, D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE},
        {0, 0, D3DLOCK_DISCARD | D3DLOCK_READONLY},
        {0, 0, 0x4u},
    };
    for (const auto& r : refused) {
        // Set to a valid address before each try, so the null below shows that the refused lock
        // cleared it.
        part = whole;
        EXPECT_EQ(buffer->Lock(r.offset, r.size, &part, r.flags), D3DERR_INVALIDCALL)
            << r.offset << "+" << r.size << " flags " << r.flags;
        EXPECT_EQ(part, nullptr);
    }
    EXPECT_EQ(buffer->Lock(0, 0, nullptr, 0), D3DERR_INVALIDCALL);

    // A discarded buffer's old contents are gone.
    ASSERT_EQ(buffer->Lock(0, 16, &part, D3DLOCK_DISCARD), D3D_OK);
    // The fill left 15 in byte 15, so another value there means the discard replaced the old
    // contents.
    EXPECT_NE(part[15], 15);
    buffer->Unlock();

    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 160u);
    EXPECT_EQ(desc.FVF, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(desc.Usage, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    buffer->Release();
}

TEST_F(LockTest, VertexBufferCreationChecksItsArguments) {
    CreateDevice();
    // A format of 0 means no vertex layout, so those rows skip the size check and fail for another
    // reason: no length, dynamic usage in the managed pool, a usage meant for render targets, or
    // the scratch pool. Position and diffuse colour take 12 + 4 = 16 bytes, so a length of 8 is
    // too short.
    const struct {
        UINT length;
        DWORD usage, fvf;
        D3DPOOL pool;
    } refused[] = {
        {0, 0, 0, D3DPOOL_DEFAULT},
        {8, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT},  // shorter than one vertex
        {64, 0, D3DFVF_NORMAL, D3DPOOL_DEFAULT},               // no position
        {64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED},
        {64, D3DUSAGE_RENDERTARGET, 0, D3DPOOL_DEFAULT},
        {64, 0, 0, D3DPOOL_SCRATCH},
    };
    for (const auto& r : refused) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(r.length, r.usage, r.fvf, r.pool, &buffer), D3DERR_INVALIDCALL)
            << r.length << " " << r.usage << " " << r.fvf << " " << r.pool;
        EXPECT_EQ(buffer, nullptr);
    }
}

// Pins the size the device computes for a format from both sides: one byte less than a vertex is
// refused, and exactly one vertex is accepted.
TEST_F(LockTest, VertexBuffersHoldAtLeastOneVertexOfTheirFormat) {
    CreateDevice();
    const struct {
        DWORD fvf;
        // Position and normal take 12 bytes each, a colour or point size 4, and a texture
        // coordinate pair 8, so the longest row is 12 + 12 + 4 + 4 + 2 * 8 = 48. XYZB2 adds two
        // blend weights, 12 + 8, and its single coordinate set has three floats: 20 + 12 = 32. In
        // the last row set 0 keeps two floats and set 1 has one: 12 + 8 + 4 = 24.
        UINT size;  // by hand: position, normal, point size, colours, texture coordinates
    } formats[] = {
        {D3DFVF_XYZ, 12},
        {D3DFVF_XYZ | D3DFVF_DIFFUSE, 16},
        {D3DFVF_XYZ | D3DFVF_TEX1, 20},
        {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
        {D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE, 20},
        {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2, 48},
        {D3DFVF_XYZB2 | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 32},
        {D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE1(1), 24},
    };
    for (const auto& f : formats) {
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(f.size - 1, 0, f.fvf, D3DPOOL_MANAGED, &buffer), D3DERR_INVALIDCALL)
            << std::hex << f.fvf;
        // This has to be an ASSERT, since the Release below needs a buffer.
        ASSERT_EQ(device_->CreateVertexBuffer(f.size, 0, f.fvf, D3DPOOL_MANAGED, &buffer), D3D_OK) << std::hex << f.fvf;
        buffer->Release();
    }
}

}  // namespace
}  // namespace zq::d3d8::testing
