// Draws through the device: what they require, and textures whose sampled copy follows their
// memory (after an unlock and after UpdateTexture).
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

// Textured quads go through the software device into a 64x48 window, and the tests read the
// presented pixels back. WriteTexels fills a 2x2 texture, DrawTexturedFrame stretches it over the
// back buffer and presents, and the window's sink appends the frame to collector_. Quarters then
// samples the newest frame, so a draw has to come before it. The later parameterised fixture
// builds on the same path, but sets one state to an out-of-range value and compares whole frames.
struct ScreenVertex {
    float x, y, z, rhw, u, v;
};
// Has to match ScreenVertex field for field: four floats of position and one pair of texture
// coordinates, 24 bytes. XYZRHW positions are already in screen pixels, so no transform or
// lighting touches them.
constexpr DWORD ScreenFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

class DrawingTest : public DeviceTest {
protected:
    // The base set-up comes first because it makes the window that CreateDevice draws into.
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice();
        // Selects the first colour argument alone, which by default is the texture, so a pixel
        // shows the texel itself and not a product with the vertex colour.
        ASSERT_EQ(device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(ScreenFvf), D3D_OK);
    }

    // Covers the 64x48 back buffer with the texture stretched over it, and presents.
    void DrawTexturedFrame(IDirect3DBaseTexture8* texture) {
        // The corners run clockwise on screen, which the default cull mode keeps. As a fan they
        // make the triangles 0-1-2 and 0-2-3, and u and v go from 0 to 1 across 64 and 48 pixels.
        const ScreenVertex quad[4] = {
            {0, 0, 0.5f, 1, 0, 0}, {64, 0, 0.5f, 1, 1, 0}, {64, 48, 0.5f, 1, 1, 1}, {0, 48, 0.5f, 1, 0, 1}};
        // Clearing to zero means a pixel the quad failed to cover reads as black and not as a
        // leftover of the previous frame.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        // The count is in triangles, not vertices: 2 triangles of a fan use the 4 corners.
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        // Callers read collector_.frames.back() straight after this, so the frame must have
        // reached the sink by the time Present returns.
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    // Writes level 0 of a 2x2 texture with 32-bit texels, in the order top left, top right, bottom
    // left, bottom right. The array reference makes the compiler insist on exactly four values.
    static void WriteTexels(IDirect3DTexture8* texture, const uint32_t (&texels)[4]) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        auto* row0 = static_cast<uint32_t*>(locked.pBits);
        // Pitch counts bytes, so the step to row 1 is taken on a BYTE pointer before the cast; the
        // row may be longer than its two texels.
        auto* row1 = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + locked.Pitch);
        row0[0] = texels[0];
        row0[1] = texels[1];
        row1[0] = texels[2];
        row1[1] = texels[3];
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    }

    // The colours of the four quarters of the last frame.
    std::vector<uint32_t> Quarters() const {
        const PresentedFrame& frame = collector_.frames.back();
        // Each texel covers 32x24 pixels, and the samples lie 8 pixels in from the frame's
        // corners, well away from the seams. Pixel x = 56 gives u = 56/64 = 0.875, which is texel
        // 1 of 2. The order is that of WriteTexels, and the mask drops the top byte, which
        // X8R8G8B8 leaves unused.
        return {frame.At(8, 8) & 0xFFFFFFu, frame.At(56, 8) & 0xFFFFFFu, frame.At(8, 40) & 0xFFFFFFu,
                frame.At(56, 40) & 0xFFFFFFu};
    }
};

// The texture is drawn once before it is rewritten, so the second frame is right only if the
// unlock replaced what the first draw sampled.
TEST_F(DrawingTest, UnlockingALevelRefreshesWhatDrawsSample) {
    IDirect3DTexture8* texture = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
    WriteTexels(texture, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    DrawTexturedFrame(texture);
    EXPECT_EQ(Quarters(), (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu}));

    WriteTexels(texture, {0xFF101010u, 0xFF202020u, 0xFF303030u, 0xFF404040u});
    DrawTexturedFrame(texture);
    EXPECT_EQ(Quarters(), (std::vector<uint32_t>{0x101010u, 0x202020u, 0x303030u, 0x404040u}));

    // A read-only lock changes nothing; neither does a write that was never unlocked.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    texture->UnlockRect(0);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFFFFFF00u;
    DrawTexturedFrame(texture);
    // The lock is still open during this draw. Had the draw read the locked memory directly, the
    // first quarter would be 0xFFFF00.
    EXPECT_EQ(Quarters()[0], 0x101010u);
    texture->UnlockRect(0);
    texture->Release();
}

// The staging texture can be locked but not drawn with, and the default-pool one the other way
// round, so UpdateTexture carries the texels across. Drawing the target first makes the later
// frame prove that an already sampled texture is refreshed.
TEST_F(DrawingTest, UpdateTextureRefreshesTheDefaultPoolCopy) {
    IDirect3DTexture8* staging = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
    IDirect3DTexture8* target = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    WriteTexels(staging, {0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u, 0xFF808080u});
    DrawTexturedFrame(target);
    EXPECT_EQ(Quarters(), (std::vector<uint32_t>{0u, 0u, 0u, 0u})) << "a new texture holds zeros";
    ASSERT_EQ(device_->UpdateTexture(staging, target), D3D_OK);
    DrawTexturedFrame(target);
    EXPECT_EQ(Quarters(), (std::vector<uint32_t>{0x00FFFFu, 0xFF00FFu, 0xFFFF00u, 0x808080u}));
    EXPECT_EQ(device_->SetTexture(0, staging), D3DERR_INVALIDCALL) << "system-memory textures are not drawn with";
    // The draws bound the target to stage 0. Unbinding it gives up the device's reference before
    // the test releases its own.
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    staging->Release();
    target->Release();
}

TEST_F(DrawingTest, AReleasedTextureStillBoundKeepsDrawing) {
    IDirect3DTexture8* texture = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
    WriteTexels(texture, {0xFF123456u, 0xFF123456u, 0xFF123456u, 0xFF123456u});
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // Gives up the test's own reference while stage 0 holds the texture, so from here the binding
    // keeps it alive.
    texture->Release();
    // GetTexture hands out a new reference, which the Release at the end pays back.
    IDirect3DBaseTexture8* bound = nullptr;
    ASSERT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    DrawTexturedFrame(bound);
    EXPECT_EQ(Quarters()[3], 0x123456u);
    bound->Release();
}

// Takes the preconditions of a draw one at a time: an open scene, a bound stream, enough vertices,
// an unlocked buffer and a stride that holds the format. Accepted draws in between show that the
// refusals come from the condition under test.
TEST_F(DrawingTest, DrawsNeedASceneAFormatAndAStreamThatHoldsThem) {
    IDirect3DVertexBuffer8* buffer = nullptr;
    // Room for exactly 4 vertices, 96 bytes, so the range checks below turn on a single vertex.
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(ScreenVertex), 0, ScreenFvf, D3DPOOL_MANAGED, &buffer), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3DERR_INVALIDCALL) << "no stream";
    ASSERT_EQ(device_->SetStreamSource(0, buffer, sizeof(ScreenVertex)), D3D_OK);
    // A fan of 2 triangles reads 2 + 2 = 4 vertices, 0 to 3, which just fits.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    // The fan from vertex 1 would need vertex 4, two listed triangles need 6 vertices, and a point
    // at 4 is one past the last. The line strip needs count + 1 vertices, which wraps to 0 in 32
    // bits, so a range check done in UINT would let it through.
    const struct {
        const char* name;
        D3DPRIMITIVETYPE type;
        UINT start, count;
    } beyond[] = {
        {"fan past the end", D3DPT_TRIANGLEFAN, 1, 2},   {"list past the end", D3DPT_TRIANGLELIST, 0, 2},
        {"points past the end", D3DPT_POINTLIST, 4, 1},  {"unknown primitive", static_cast<D3DPRIMITIVETYPE>(9), 0, 1},
        {"huge count", D3DPT_LINESTRIP, 0, 0xFFFFFFFFu},
    };
    for (const auto& b : beyond) {
        EXPECT_EQ(device_->DrawPrimitive(b.type, b.start, b.count), D3DERR_INVALIDCALL) << b.name;
    }
    // Vertex 3 is the last one, the accepted neighbour of the refused point at 4.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 3, 1), D3D_OK);

    BYTE* bits = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &bits, 0), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL) << "buffer locked";
    buffer->Unlock();
    // Binding with a stride of 12 is accepted. The refusal comes at the draw, where the stride is
    // compared with the 24-byte format.
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 12), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_POINTLIST, 0, 1), D3DERR_INVALIDCALL) << "stride below the vertex";
    EXPECT_EQ(device_->SetVertexShader(D3DFVF_NORMAL), D3DERR_INVALIDCALL) << "a vertex needs a position";

    const ScreenVertex point{1, 1, 0, 1, 0, 0};
    ASSERT_EQ(device_->SetStreamSource(0, buffer, sizeof(ScreenVertex)), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof point), D3D_OK);
    // Both outputs start with values other than the expected ones, so a null stream afterwards was
    // written by GetStreamSource.
    IDirect3DVertexBuffer8* stream = buffer;
    UINT stride = 1;
    ASSERT_EQ(device_->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, nullptr) << "a draw from user memory unsets stream 0";
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, nullptr, sizeof point), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    buffer->Release();
}

}  // namespace
}  // namespace zq::d3d8::testing

namespace zq::d3d8::testing {
namespace {

// A state word beyond Direct3D's enumerations (above 2^31 - 1) names no value: it draws as
// every other value the device does not know draws, without ever being cast to an enumeration
// it cannot be (which the undefined-behaviour sanitizer reports).
struct StateWord {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    bool stage;  // a texture stage state of stage 0, else a render state
    DWORD state;
};

const StateWord StateWords[] = {
    {"SourceBlend", false, D3DRS_SRCBLEND},
    {"DestinationBlend", false, D3DRS_DESTBLEND},
    {"CullMode", false, D3DRS_CULLMODE},
    {"ShadeMode", false, D3DRS_SHADEMODE},
    {"AlphaFunction", false, D3DRS_ALPHAFUNC},
    {"FogTableMode", false, D3DRS_FOGTABLEMODE},
    {"DiffuseMaterialSource", false, D3DRS_DIFFUSEMATERIALSOURCE},
    {"ColorOperation", true, D3DTSS_COLOROP},
    {"AlphaOperation", true, D3DTSS_ALPHAOP},
    {"AddressU", true, D3DTSS_ADDRESSU},
    {"MagnifyFilter", true, D3DTSS_MAGFILTER},
    {"MinifyFilter", true, D3DTSS_MINFILTER},
    {"MipFilter", true, D3DTSS_MIPFILTER},
};

// Runs once per row of StateWords, each time on a fresh device, so a strange value left in one
// state can't affect the next row.
class StateWordBeyondTheEnumeration : public DrawingTest, public ::testing::WithParamInterface<StateWord> {
protected:
    // Sets the state under test, draws, and returns the whole frame. The value stays set, and the
    // next call overwrites it.
    std::vector<uint32_t> DrawWith(DWORD value) {
        const StateWord& word = GetParam();
        const HRESULT set =
            word.stage ? device_->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(word.state), value)
                       : device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(word.state), value);
        // Setting the odd value has to succeed; what it means is settled when the draw reads it.
        EXPECT_EQ(set, D3D_OK);
        DrawTexturedFrame(texture_);
        return collector_.frames.back().pixels;
    }

    void SetUp() override {
        DrawingTest::SetUp();
        texture_ = MakeTexture(2, 2, 1, D3DFMT_A8R8G8B8);
        ASSERT_NE(texture_, nullptr);
        // Two texels are partly transparent, with alpha 0x80 and 0x40, so blend factors, the alpha
        // test and alpha operations have differing alphas to work on.
        WriteTexels(texture_, {0x80FF0000u, 0xFF00FF00u, 0x400000FFu, 0xFFFFFFFFu});
        // Blending, alpha test and fog are switched on so that the states that govern them take
        // part in the draw. Left off, those rows could pass without their value being used.
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_FOGENABLE, TRUE), D3D_OK);
    }

    void TearDown() override {
        // Null when set-up stopped before the texture was made. It is released before the base
        // class releases the device.
        if (texture_ != nullptr) {
            texture_->Release();
        }
        DrawingTest::TearDown();
    }

    IDirect3DTexture8* texture_ = nullptr;
};

TEST_P(StateWordBeyondTheEnumeration, DrawsAsAnUnknownValue) {
    // The reference frame uses 2^31 - 2, which still fits a signed 32-bit enumeration but names no
    // value of these states.
    const std::vector<uint32_t> unknown = DrawWith(0x7FFFFFFEu);
    // The two ends of the range above 2^31 - 1.
    for (const DWORD beyond : {0x80000000u, 0xFFFFFFFFu}) {
        // Compares all 3072 pixels; on failure the message gives the state value and not the
        // pixels.
        EXPECT_TRUE(DrawWith(beyond) == unknown) << beyond;
    }
}

INSTANTIATE_TEST_SUITE_P(States, StateWordBeyondTheEnumeration, ::testing::ValuesIn(StateWords),
                         [](const ::testing::TestParamInfo<StateWord>& param) { return param.param.name; });

}  // namespace
}  // namespace zq::d3d8::testing
