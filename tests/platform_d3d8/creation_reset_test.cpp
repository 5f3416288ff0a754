/*
 * Checks what a Direct3D 8 device reports after it is created and after it is reset, going through
 * the public interface alone. A test takes windowed parameters from the fixture, changes the
 * window, desktop or parameters where it needs to, creates the device and reads sizes, modes or
 * states back. The order matters, because the back buffer takes its size from the window at the
 * moment of CreateDevice or Reset. The reset tests also depend on references being given back,
 * since a held back buffer or default-pool object makes Reset fail. Defaults are tested twice: a
 * reset device against a new one, and a new one against a table of expected values.
 */
#include <bit>

#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

// Returns a zeroed description if a call fails, after recording the failure. It uses EXPECT
// because gtest's ASSERT macros can only return from functions without a result.
D3DSURFACE_DESC BackBufferDesc(IDirect3DDevice8* device) {
    IDirect3DSurface8* backBuffer = nullptr;
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    if (backBuffer != nullptr) {
        EXPECT_EQ(backBuffer->GetDesc(&desc), D3D_OK);
        // GetBackBuffer hands out a reference, and keeping it would make a later Reset fail.
        backBuffer->Release();
    }
    return desc;
}

// Render states are DWORDs, and those that hold floats carry the float's bits: 1.0f becomes
// 0x3F800000, not 1.
DWORD FloatWord(float value) { return std::bit_cast<DWORD>(value); }

using CreationTest = DeviceTest;

// The fixture's window has a client area of 64x48. The first viewport must cover the whole back
// buffer too.
TEST_F(CreationTest, BackBufferTakesTheClientSizeWhenTheParametersGiveNone) {
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;  // windowed: the desktop's format
    CreateDevice(parameters);
    const D3DSURFACE_DESC desc = BackBufferDesc(device_);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Height, 48u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    D3DVIEWPORT8 viewport{};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 64u);
    EXPECT_EQ(viewport.Height, 48u);
}

// 33x17 differs from the window's 64x48 in both directions, so a size taken from the window cannot
// pass.
TEST_F(CreationTest, ExplicitSizesWin) {
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.BackBufferWidth = 33;
    parameters.BackBufferHeight = 17;
    CreateDevice(parameters);
    const D3DSURFACE_DESC desc = BackBufferDesc(device_);
    EXPECT_EQ(desc.Width, 33u);
    EXPECT_EQ(desc.Height, 17u);
}

TEST_F(CreationTest, MinimisedWindowStillGetsABackBuffer) {
    // This has to come before CreateDevice, which reads the client size. An empty client area
    // gives a back buffer of 1x1, not a failure.
    ResizeHostWindow(window_, 0, 0);
    CreateDevice();
    const D3DSURFACE_DESC desc = BackBufferDesc(device_);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
}

TEST_F(CreationTest, DisplayModeIsTheDesktopInX8R8G8B8) {
    SetDesktopSize(1280, 1024);
    CreateDevice();
    D3DDISPLAYMODE adapterMode{};
    D3DDISPLAYMODE deviceMode{};
    ASSERT_EQ(direct3d_->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &adapterMode), D3D_OK);
    ASSERT_EQ(device_->GetDisplayMode(&deviceMode), D3D_OK);
    // Both modes are already copied into their structures, so changing the desktop here does not
    // affect the checks below.
    SetDesktopSize(1024, 768);
    for (const D3DDISPLAYMODE& mode : {adapterMode, deviceMode}) {
        EXPECT_EQ(mode.Width, 1280u);
        EXPECT_EQ(mode.Height, 1024u);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    }
    // There is one adapter, number 0, so 1 is already out of range.
    EXPECT_EQ(direct3d_->GetAdapterDisplayMode(1, &adapterMode), D3DERR_INVALIDCALL);
}

TEST_F(CreationTest, InvalidCreationsFailAndReturnNoDevice) {
    // The fixture's CreateDevice is not used in this test, so the interface has to be made here.
    direct3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d_, nullptr);
    // change spoils one thing in a set of otherwise good arguments. The lambdas capture nothing,
    // which lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        void (*change)(D3DPRESENT_PARAMETERS&, HWND&, DWORD&, UINT&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"no window", [](D3DPRESENT_PARAMETERS&, HWND& w, DWORD&, UINT&) { w = nullptr; }, D3DERR_INVALIDCALL},
        {"second adapter", [](D3DPRESENT_PARAMETERS&, HWND&, DWORD&, UINT& a) { a = 1; }, D3DERR_INVALIDCALL},
        {"no vertex processing", [](D3DPRESENT_PARAMETERS&, HWND&, DWORD& f, UINT&) { f = 0; }, D3DERR_INVALIDCALL},
        {"depth buffer", [](D3DPRESENT_PARAMETERS& p, HWND&, DWORD&, UINT&) { p.EnableAutoDepthStencil = TRUE; },
         D3DERR_NOTAVAILABLE},
        {"16-bit back buffer",
         [](D3DPRESENT_PARAMETERS& p, HWND&, DWORD&, UINT&) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         D3DERR_INVALIDCALL},
        {"two back buffers", [](D3DPRESENT_PARAMETERS& p, HWND&, DWORD&, UINT&) { p.BackBufferCount = 2; },
         D3DERR_INVALIDCALL},
        {"full screen without a size", [](D3DPRESENT_PARAMETERS& p, HWND&, DWORD&, UINT&) { p.Windowed = FALSE; },
         D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        // The arguments are made anew for each case, so one case's change cannot reach the next.
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        HWND window = window_;
        DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        UINT adapter = D3DADAPTER_DEFAULT;
        c.change(parameters, window, flags, adapter);
        // Any address that is not null will do, as it is never followed. Starting from null would
        // not show that the failing call clears the result.
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(&parameters);  // must be cleared
        EXPECT_EQ(direct3d_->CreateDevice(adapter, D3DDEVTYPE_HAL, window, flags, &parameters, &device), c.expected)
            << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
    }
    // Missing parameters need a call of their own, because a case receives them by reference and
    // cannot make them null.
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr,
                                      &device),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
}

using ResetTest = DeviceTest;

TEST_F(ResetTest, ResizesToTheWindowsCurrentClientSize) {
    CreateDevice();
    ResizeHostWindow(window_, 100, 30);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    // Reset writes the size it chose back into the caller's parameters, so they must show the new
    // client size and not the 64x48 of creation.
    EXPECT_EQ(parameters.BackBufferWidth, 100u);
    EXPECT_EQ(parameters.BackBufferHeight, 30u);
    const D3DSURFACE_DESC desc = BackBufferDesc(device_);
    EXPECT_EQ(desc.Width, 100u);
    EXPECT_EQ(desc.Height, 30u);
    D3DVIEWPORT8 viewport{};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Width, 100u);
    EXPECT_EQ(viewport.Height, 30u);
}

// Every state a device can be asked for, to compare a reset device with a new one.
struct StateSnapshot {
    // State numbers are kept with the values so that a test can go through the list and set the
    // same states again.
    std::vector<std::pair<DWORD, DWORD>> renderStates;
    // Values only, in order of stage and then type. Two lists match position by position as long
    // as the device answers for the same types both times.
    std::vector<DWORD> stageStates;
    std::vector<float> transforms;
    D3DMATERIAL8 material{};
    D3DVIEWPORT8 viewport{};
    DWORD vertexShader = 0;

    // Reads the states through the getters. Render and stage states are found by trying numbers:
    // those the device refuses are left out, so no list of valid states has to be kept here.
    static StateSnapshot Of(IDirect3DDevice8* device) {
        StateSnapshot s;
        for (DWORD state = 0; state < 256; ++state) {
            DWORD value = 0;
            if (device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value) == D3D_OK) {
                s.renderStates.emplace_back(state, value);
            }
        }
        for (DWORD stage = 0; stage < 8; ++stage) {
            for (DWORD type = D3DTSS_COLOROP; type <= D3DTSS_RESULTARG; ++type) {
                DWORD value = 0;
                if (device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &value) ==
                    D3D_OK) {
                    s.stageStates.push_back(value);
                }
            }
        }
        for (const D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0}) {
            D3DMATRIX matrix{};
            EXPECT_EQ(device->GetTransform(type, &matrix), D3D_OK);
            // Appends the matrix as 16 floats in row order, so the four transforms give 64 values.
            s.transforms.insert(s.transforms.end(), &matrix.m[0][0], &matrix.m[0][0] + 16);
        }
        EXPECT_EQ(device->GetMaterial(&s.material), D3D_OK);
        EXPECT_EQ(device->GetViewport(&s.viewport), D3D_OK);
        EXPECT_EQ(device->GetVertexShader(&s.vertexShader), D3D_OK);
        return s;
    }

    // The material and viewport have no comparison of their own and are compared as bytes. That
    // works because they consist of 4-byte members with no padding, but it is stricter than
    // comparing floats: 0.0 and -0.0 differ.
    bool operator==(const StateSnapshot& other) const {
        return renderStates == other.renderStates && stageStates == other.stageStates &&
               transforms == other.transforms && std::memcmp(&material, &other.material, sizeof material) == 0 &&
               std::memcmp(&viewport, &other.viewport, sizeof viewport) == 0 && vertexShader == other.vertexShader;
    }
};

TEST_F(ResetTest, RestoresEveryDefaultAndUnbindsObjects) {
    CreateDevice();
    const StateSnapshot fresh = StateSnapshot::Of(device_);
    // Guards against an empty comparison: if the getter refused every state, two snapshots without
    // render states would still be equal.
    ASSERT_GT(fresh.renderStates.size(), 70u);

    for (const auto& [state, value] : fresh.renderStates) {
        // Adding 1 makes a value that differs from the default without knowing the state;
        // 0xFFFFFFFF wraps to 0. The result is not checked, so a state may refuse its new value.
        device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value + 1);
    }
    for (DWORD stage = 0; stage < 8; ++stage) {
        // Addition is the default in no stage: stage 0 starts with modulate and stage 1 with
        // disable.
        device_->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_ADD);
    }
    D3DMATRIX scaled{};
    scaled._11 = scaled._22 = scaled._33 = 2.0f;
    scaled._44 = 1.0f;
    for (const D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0}) {
        ASSERT_EQ(device_->SetTransform(type, &scaled), D3D_OK);
    }
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 0.5f, 0.25f, 1};
    material.Power = 3;
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    const D3DVIEWPORT8 viewport{4, 4, 10, 10, 0.25f, 0.5f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    IDirect3DTexture8* texture = MakeTexture(8, 8, 1, D3DFMT_A8R8G8B8);
    IDirect3DVertexBuffer8* buffer = nullptr;
    // The managed pool matters here, since a default-pool buffer still held would make the Reset
    // below fail.
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 16), D3D_OK);
    // Shows that the snapshot notices the changes; without this the equality after Reset would
    // prove little.
    ASSERT_FALSE(StateSnapshot::Of(device_) == fresh);

    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    ASSERT_EQ(device_->Reset(&parameters), D3D_OK);
    EXPECT_TRUE(StateSnapshot::Of(device_) == fresh);
    // The results start as non-null pointers and a stride of 99, so the checks pass only if the
    // getters write null and 0.
    IDirect3DBaseTexture8* bound = texture;
    IDirect3DVertexBuffer8* stream = buffer;
    UINT stride = 99;
    EXPECT_EQ(device_->GetTexture(0, &bound), D3D_OK);
    EXPECT_EQ(device_->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(stride, 0u);
    texture->Release();
    buffer->Release();
}

TEST_F(ResetTest, DefaultsAreDirect3DsDocumentedOnes) {
    CreateDevice();
    // These values are written out, so they also catch a wrong default that a new device and a
    // reset one would share.
    const std::pair<D3DRENDERSTATETYPE, DWORD> renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_FALSE},  // no depth buffer was asked for
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_AMBIENT, 0},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGDENSITY, FloatWord(1.0f)},
        {D3DRS_POINTSIZE, FloatWord(1.0f)},
        {D3DRS_POINTSCALE_A, FloatWord(1.0f)},
        {D3DRS_POINTSCALE_C, FloatWord(0.0f)},
        {D3DRS_POINTSPRITEENABLE, FALSE},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
        {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SOFTWAREVERTEXPROCESSING, TRUE},  // created with software vertex processing
    };
    for (const auto& [state, expected] : renderStates) {
        DWORD value = 0;
        ASSERT_EQ(device_->GetRenderState(state, &value), D3D_OK) << state;
        EXPECT_EQ(value, expected) << "render state " << state;
    }
    // The last entry shows that the default coordinate set follows the stage: stage 3 uses set 3,
    // not 0.
    const struct {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD expected;
    } stageStates[] = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},   {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
        {0, D3DTSS_MINFILTER, D3DTEXF_POINT},   {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
        {0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {3, D3DTSS_TEXCOORDINDEX, 3},
    };
    for (const auto& s : stageStates) {
        DWORD value = 0;
        ASSERT_EQ(device_->GetTextureStageState(s.stage, s.type, &value), D3D_OK);
        EXPECT_EQ(value, s.expected) << "stage " << s.stage << " state " << s.type;
    }
    D3DMATRIX world{};
    ASSERT_EQ(device_->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_EQ(world._11, 1.0f);
    EXPECT_EQ(world._12, 0.0f);
    EXPECT_EQ(world._44, 1.0f);
    DWORD value = 0;
    // 11 is no render state and 8 is one past the last stage. The getters must refuse them, which
    // is also what StateSnapshot relies on to skip numbers.
    EXPECT_EQ(device_->GetRenderState(static_cast<D3DRENDERSTATETYPE>(11), &value), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->GetTextureStageState(8, D3DTSS_COLOROP, &value), D3DERR_INVALIDCALL);
}

// Tries Reset three times on one device: with a default-pool buffer held, with the back buffer
// held, and with neither. The managed texture lives through all three and must not stand in the
// way.
TEST_F(ResetTest, FailsWhileDefaultPoolObjectsOrTheBackBufferAreHeld) {
    CreateDevice();
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    IDirect3DTexture8* managed = MakeTexture(4, 4, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL);
    buffer->Release();

    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    // The buffer is already released, so the back buffer's reference alone must cause this
    // failure.
    EXPECT_EQ(device_->Reset(&parameters), D3DERR_INVALIDCALL);
    backBuffer->Release();

    // Managed objects survive a reset.
    EXPECT_EQ(device_->Reset(&parameters), D3D_OK);
    // Calling a method on the texture shows that it is still usable after the reset.
    EXPECT_EQ(managed->GetLevelCount(), 1u);
    managed->Release();
}

}  // namespace
}  // namespace zq::d3d8::testing
