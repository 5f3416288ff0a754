// Reference counts: who keeps whom alive, as Direct3D does.
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

using ReferenceCountTest = DeviceTest;

TEST_F(ReferenceCountTest, ObjectsKeepTheirDeviceAndTheDeviceItsFactory) {
    CreateDevice();
    EXPECT_EQ(References(device_), 1u);
    EXPECT_EQ(References(direct3d_), 2u) << "the device holds the factory";

    IDirect3DTexture8* texture = MakeTexture(4, 4, 1, D3DFMT_A8R8G8B8);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_A8R8G8B8, &image), D3D_OK);
    // One reference of the test's own and one for each of the three objects.
    EXPECT_EQ(References(device_), 4u);

    // The application lets go of the device first; its objects still work and still find it.
    EXPECT_EQ(device_->Release(), 3u);
    IDirect3DDevice8* owner = nullptr;
    ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner, device_);
    // GetDevice raised the count from 3 to 4, so giving that reference back returns 3.
    EXPECT_EQ(owner->Release(), 3u);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    EXPECT_EQ(image->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    // The texture alone still holds the device here, so the device lives and keeps its hold on the
    // factory.
    EXPECT_EQ(References(direct3d_), 2u);
    EXPECT_EQ(texture->Release(), 0u);  // the last object ends the device
    // The device is gone, so the fixture's pointer must not be used again.
    device_ = nullptr;
    EXPECT_EQ(References(direct3d_), 1u);
}

TEST_F(ReferenceCountTest, SurfaceLevelsCountForTheirTexture) {
    CreateDevice();
    IDirect3DTexture8* texture = MakeTexture(8, 8, 0, D3DFMT_X8R8G8B8);
    IDirect3DSurface8* level = nullptr;
    // Level 2 of an 8x8 texture is 2x2. The reference counts on the texture, which then stands at
    // two.
    ASSERT_EQ(texture->GetSurfaceLevel(2, &level), D3D_OK);
    EXPECT_EQ(References(texture), 2u);
    EXPECT_EQ(texture->Release(), 1u) << "the level keeps the texture";
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(level->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(References(device_), 1u) << "the texture has gone and let go of the device";

    // A pointer that is not null and is never followed: it shows that the failing call itself
    // writes null. The texture has one level, so index 1 is the first invalid one.
    IDirect3DSurface8* out = reinterpret_cast<IDirect3DSurface8*>(&desc);
    texture = MakeTexture(8, 8, 1, D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->GetSurfaceLevel(1, &out), D3DERR_INVALIDCALL);
    EXPECT_EQ(out, nullptr);
    texture->Release();
}

TEST_F(ReferenceCountTest, GettersAddAReference) {
    CreateDevice();
    IDirect3D8* factory = nullptr;
    ASSERT_EQ(device_->GetDirect3D(&factory), D3D_OK);
    EXPECT_EQ(factory, direct3d_);
    // What remains are the fixture's reference and the device's.
    EXPECT_EQ(factory->Release(), 2u);

    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    EXPECT_EQ(References(device_), 2u) << "the back buffer keeps its device";
    backBuffer->Release();
    EXPECT_EQ(device_->GetBackBuffer(1, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3DERR_INVALIDCALL);
    // The variable still held the released surface, so null here was written by the refused call.
    EXPECT_EQ(backBuffer, nullptr);

    IDirect3DTexture8* texture = MakeTexture(4, 4, 1, D3DFMT_A8R8G8B8);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(bound, texture);
    // The binding does not show in the count: GetTexture added one, and after its release only the
    // test's own reference is left. A counted binding would give 2.
    EXPECT_EQ(bound->Release(), 1u);
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    texture->Release();
}

TEST_F(ReferenceCountTest, ReleasedObjectsStayUsableWhileBound) {
    CreateDevice();
    IDirect3DTexture8* texture = MakeTexture(4, 4, 1, D3DFMT_A8R8G8B8);
    IDirect3DVertexBuffer8* buffer = nullptr;
    // 48 bytes at a stride of 12 are four vertices, enough for the one triangle drawn below.
    ASSERT_EQ(device_->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 12), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
    // The count reaches zero while the texture is still bound. The device keeps it and the buffer
    // for drawing all the same, as the draw below needs both.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(References(device_), 1u) << "released objects no longer hold the device";
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK) << "a released default-pool buffer does not block a reset";
    // The device ends with nothing left behind (the address sanitizer build checks that).
}

}  // namespace
}  // namespace zq::d3d8::testing
