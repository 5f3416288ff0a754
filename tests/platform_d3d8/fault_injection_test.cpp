// Fault injection: the n-th call of each operation fails with the armed result, and only that one.
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

// A fault is armed for one operation by name, the operation is called several times, and the
// results show which calls failed. The fixture prepares a device with textures, a vertex buffer
// and a bound stream, and Calls maps operation names to closures that use them. Tests arm after
// set-up, because counting starts at the arming, and tear-down clears faults before it touches the
// device. Other tests cover runs of failures, outputs of a failed call, refused arguments and
// arming from a second thread. The code below has its top bit set, so FAILED holds for it.
constexpr HRESULT Injected = static_cast<HRESULT>(0x8876BEEFu);

class FaultInjectionTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CreateDevice();
        // Zero levels asks for the full chain, 8, 4, 2 and 1 texels wide, so the entries that use
        // levels 1 and 2 have something to work on.
        texture_ = MakeTexture(8, 8, 0, D3DFMT_A8R8G8B8);
        staging_ = MakeTexture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
        // 48 bytes hold four 12-byte positions, enough for the one triangle that the DrawPrimitive
        // entry reads.
        ASSERT_EQ(device_->CreateVertexBuffer(48, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer_), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ), D3D_OK);
        ASSERT_EQ(device_->SetStreamSource(0, buffer_, 12), D3D_OK);
    }
    void TearDown() override {
        // Cleared before anything else, so a fault still armed by a test can't hit the
        // SetStreamSource call below.
        ClearAllFaults();
        if (device_ != nullptr) {
            // Makes the device let go of buffer_ before the fixture releases its own reference.
            device_->SetStreamSource(0, nullptr, 0);
        }
        // Entries may be null: target_ is made on demand, and set-up can stop before the others
        // exist.
        for (IUnknown* object : std::initializer_list<IUnknown*>{texture_, staging_, buffer_, target_}) {
            if (object != nullptr) {
                object->Release();
            }
        }
        DeviceTest::TearDown();
    }

    // One call of each faultable operation, leaving the device as it found it when the call works.
    std::map<std::string, std::function<HRESULT()>> Calls() {
        // The closures copy these raw pointers or capture this, so they may be called only while
        // the fixture and its device live. The keys must be spelled as FaultableOperations spells
        // them, since the test looks them up by that name.
        IDirect3DDevice8* d = device_;
        IDirect3D8* f = direct3d_;
        std::map<std::string, std::function<HRESULT()>> calls;
        calls["GetAdapterDisplayMode"] = [f] {
            D3DDISPLAYMODE mode{};
            return f->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
        };
        calls["EnumAdapterModes"] = [f] {
            D3DDISPLAYMODE mode{};
            return f->EnumAdapterModes(D3DADAPTER_DEFAULT, 0, &mode);
        };
        calls["CheckDeviceType"] = [f] {
            return f->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE);
        };
        calls["CheckDeviceFormat"] = [f] {
            return f->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1);
        };
        calls["GetDeviceCaps"] = [d] {
            D3DCAPS8 caps{};
            return d->GetDeviceCaps(&caps);
        };
        calls["CreateDevice"] = [this, f] {
            D3DPRESENT_PARAMETERS parameters = WindowedParameters();
            IDirect3DDevice8* device = nullptr;
            const HRESULT result = f->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                                   &parameters, &device);
            // The null check serves both outcomes: a made device is released again, and an
            // injected failure leaves nothing to release.
            if (device != nullptr) {
                device->Release();
            }
            return result;
        };
        calls["TestCooperativeLevel"] = [d] { return d->TestCooperativeLevel(); };
        calls["GetDirect3D"] = [d] {
            IDirect3D8* factory = nullptr;
            const HRESULT result = d->GetDirect3D(&factory);
            if (factory != nullptr) {
                factory->Release();
            }
            return result;
        };
        calls["GetDisplayMode"] = [d] {
            D3DDISPLAYMODE mode{};
            return d->GetDisplayMode(&mode);
        };
        calls["Reset"] = [d] {
            D3DPRESENT_PARAMETERS parameters = WindowedParameters();
            return d->Reset(&parameters);
        };
        calls["Present"] = [d] { return d->Present(nullptr, nullptr, nullptr, nullptr); };
        calls["GetBackBuffer"] = [d] {
            IDirect3DSurface8* surface = nullptr;
            const HRESULT result = d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
            if (surface != nullptr) {
                surface->Release();
            }
            return result;
        };
        calls["CreateTexture"] = [d] {
            IDirect3DTexture8* texture = nullptr;
            const HRESULT result = d->CreateTexture(4, 4, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture);
            if (texture != nullptr) {
                texture->Release();
            }
            return result;
        };
        // A format of 0 ties the buffer to no vertex layout, so the length alone matters here.
        calls["CreateVertexBuffer"] = [d] {
            IDirect3DVertexBuffer8* buffer = nullptr;
            const HRESULT result = d->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer);
            if (buffer != nullptr) {
                buffer->Release();
            }
            return result;
        };
        calls["CreateImageSurface"] = [d] {
            IDirect3DSurface8* surface = nullptr;
            const HRESULT result = d->CreateImageSurface(4, 4, D3DFMT_L8, &surface);
            if (surface != nullptr) {
                surface->Release();
            }
            return result;
        };
        calls["UpdateTexture"] = [this, d] {
            // Made on the first call and kept for the later ones. It has the staging texture's
            // size, level count and format, as UpdateTexture needs.
            if (target_ == nullptr) {
                d->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target_);
            }
            return d->UpdateTexture(staging_, target_);
        };
        calls["BeginScene"] = [d] {
            const HRESULT result = d->BeginScene();
            // The scene is closed only if it was opened, so the next BeginScene starts from the
            // same state whether or not this one was made to fail.
            if (SUCCEEDED(result)) {
                d->EndScene();
            }
            return result;
        };
        // With the second EndScene failing, the scene stays open. The third call's BeginScene is
        // then refused, its EndScene closes the old scene, and the result is D3D_OK as expected.
        calls["EndScene"] = [d] {
            d->BeginScene();  // fails harmlessly when the previous EndScene was the one made to fail
            return d->EndScene();
        };
        calls["Clear"] = [d] { return d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); };
        calls["SetTransform"] = [d] {
            D3DMATRIX m{};
            m._11 = m._22 = m._33 = m._44 = 1;
            return d->SetTransform(D3DTS_VIEW, &m);
        };
        calls["SetViewport"] = [d] {
            const D3DVIEWPORT8 viewport{0, 0, 8, 8, 0, 1};
            return d->SetViewport(&viewport);
        };
        calls["SetMaterial"] = [d] {
            const D3DMATERIAL8 material{};
            return d->SetMaterial(&material);
        };
        calls["SetRenderState"] = [d] { return d->SetRenderState(D3DRS_LIGHTING, FALSE); };
        calls["SetTexture"] = [this, d] { return d->SetTexture(0, texture_); };
        calls["SetTextureStageState"] = [d] { return d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR); };
        calls["SetVertexShader"] = [d] { return d->SetVertexShader(D3DFVF_XYZ); };
        calls["SetStreamSource"] = [this, d] { return d->SetStreamSource(0, buffer_, 12); };
        // Opens a scene of its own because a draw outside one is refused, and returns the draw's
        // result, not that of EndScene. The vertices come from the stream bound in SetUp or by the
        // entries that rebind it.
        calls["DrawPrimitive"] = [d] {
            d->BeginScene();
            const HRESULT result = d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
            d->EndScene();
            return result;
        };
        calls["DrawPrimitiveUP"] = [this, d] {
            const float vertices[9] = {};
            d->BeginScene();
            const HRESULT result = d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 12);
            d->EndScene();
            // A draw from user memory unsets stream 0, so the buffer is bound again; otherwise a
            // later DrawPrimitive entry would find no stream.
            d->SetStreamSource(0, buffer_, 12);
            return result;
        };
        calls["Lock"] = [this] {
            BYTE* bits = nullptr;
            const HRESULT result = buffer_->Lock(0, 0, &bits, 0);
            if (SUCCEEDED(result)) {
                buffer_->Unlock();
            }
            return result;
        };
        calls["Unlock"] = [this] {
            BYTE* bits = nullptr;
            buffer_->Lock(0, 0, &bits, 0);  // refused while a failed unlock left it locked
            return buffer_->Unlock();
        };
        calls["LockRect"] = [this] {
            D3DLOCKED_RECT locked{};
            const HRESULT result = texture_->LockRect(1, &locked, nullptr, 0);
            if (SUCCEEDED(result)) {
                texture_->UnlockRect(1);
            }
            return result;
        };
        calls["UnlockRect"] = [this] {
            D3DLOCKED_RECT locked{};
            // The result is ignored on purpose: after an injected UnlockRect the level may still
            // be locked, and the UnlockRect below then ends that older lock.
            texture_->LockRect(1, &locked, nullptr, 0);
            return texture_->UnlockRect(1);
        };
        calls["GetSurfaceLevel"] = [this] {
            IDirect3DSurface8* level = nullptr;
            const HRESULT result = texture_->GetSurfaceLevel(1, &level);
            if (level != nullptr) {
                level->Release();
            }
            return result;
        };
        calls["GetLevelDesc"] = [this] {
            D3DSURFACE_DESC desc{};
            // Level 2 of the 8x8 chain is 2x2, so it exists only because the texture was made with
            // more than two levels.
            return texture_->GetLevelDesc(2, &desc);
        };
        calls["GetDesc"] = [this] {
            D3DVERTEXBUFFER_DESC desc{};
            return buffer_->GetDesc(&desc);
        };
        return calls;
    }

    IDirect3DTexture8* texture_ = nullptr;
    IDirect3DTexture8* staging_ = nullptr;
    // Null until the UpdateTexture entry first runs; TearDown releases it.
    IDirect3DTexture8* target_ = nullptr;
    IDirect3DVertexBuffer8* buffer_ = nullptr;
};

// Arms call 2 for each operation, so four calls give OK, Injected, OK, OK and a failure count of
// 1. ClearFault sets that count back to 0.
TEST_F(FaultInjectionTest, TheNthCallOfEachOperationFailsAndOnlyThatOne) {
    auto calls = Calls();
    for (const std::string& operation : FaultableOperations()) {
        // Returns a pointer and not an HRESULT, so it doesn't fit the table and has a test of its
        // own.
        if (operation == "Direct3DCreate8") {
            continue;
        }
        SCOPED_TRACE(operation);
        // Indexing the map with an absent name would insert an empty function, and calling that
        // throws. An operation added to FaultableOperations therefore needs an entry in Calls.
        ASSERT_EQ(calls.count(operation), 1u) << "no call for this operation in the table";
        const auto& call = calls[operation];
        ASSERT_TRUE(ArmFault(operation.c_str(), 2, Injected));
        EXPECT_EQ(call(), D3D_OK);
        EXPECT_EQ(call(), Injected);
        EXPECT_EQ(call(), D3D_OK);
        EXPECT_EQ(call(), D3D_OK);
        EXPECT_EQ(InjectedFailures(operation.c_str()), 1u);
        ClearFault(operation.c_str());
        EXPECT_EQ(InjectedFailures(operation.c_str()), 0u);
    }
}

TEST_F(FaultInjectionTest, RunsOfFailuresAndFailuresWithoutEnd) {
    auto calls = Calls();
    // The last argument is the length of the run: starting at call 1 with length 2, calls 1 and 2
    // fail and call 3 works.
    ASSERT_TRUE(ArmFault("CreateTexture", 1, E_OUTOFMEMORY, 2));
    EXPECT_EQ(calls["CreateTexture"](), E_OUTOFMEMORY);
    EXPECT_EQ(calls["CreateTexture"](), E_OUTOFMEMORY);
    EXPECT_EQ(calls["CreateTexture"](), D3D_OK);

    // A length of 0 means no end: calls 1 and 2 work, and from call 3 on they fail until the
    // faults are cleared.
    ASSERT_TRUE(ArmFault("Present", 3, D3DERR_DEVICELOST, 0));
    EXPECT_EQ(calls["Present"](), D3D_OK);
    EXPECT_EQ(calls["Present"](), D3D_OK);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(calls["Present"](), D3DERR_DEVICELOST);
    }
    ClearAllFaults();
    EXPECT_EQ(calls["Present"](), D3D_OK);
}

TEST_F(FaultInjectionTest, AFailedCallChangesNothingAndClearsItsOutput) {
    ASSERT_TRUE(ArmFault("SetRenderState", 1, Injected));
    EXPECT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), Injected);
    // Starts at 0, so the TRUE found below was read from the device. It is the default, which the
    // failed call tried to turn to FALSE.
    DWORD lighting = 0;
    ASSERT_EQ(device_->GetRenderState(D3DRS_LIGHTING, &lighting), D3D_OK);
    EXPECT_EQ(lighting, static_cast<DWORD>(TRUE));

    ASSERT_TRUE(ArmFault("CreateTexture", 1, Injected));
    // Starts as a copy of a valid pointer, so null afterwards shows that the failed call cleared
    // it. No reference is lost, as texture_ still holds the original.
    IDirect3DTexture8* texture = texture_;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture), Injected);
    EXPECT_EQ(texture, nullptr);

    ASSERT_TRUE(ArmFault("Lock", 1, Injected));
    // Just a non-null address that Lock has to overwrite with null; nothing is written through it.
    BYTE* bits = reinterpret_cast<BYTE*>(&lighting);
    EXPECT_EQ(buffer_->Lock(0, 0, &bits, 0), Injected);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(buffer_->Unlock(), D3DERR_INVALIDCALL) << "the failed lock locked nothing";
}

TEST_F(FaultInjectionTest, Direct3DCreate8ReturnsNull) {
    // SetUp has already called Direct3DCreate8 once. Call 1 is still the next one, since calls
    // made before the arming don't count.
    ASSERT_TRUE(ArmFault("Direct3DCreate8", 1, E_FAIL));
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    direct3d->Release();
}

// ArmFault refuses an unknown or null name, a call number of 0, since calls count from 1, and
// results that are not failures; S_FALSE is a success code too. The final Present shows that no
// refused request left a fault behind.
TEST_F(FaultInjectionTest, NonsenseIsRefused) {
    EXPECT_FALSE(ArmFault("NoSuchOperation", 1, E_FAIL));
    // Recorded, but a reference count has no way to report a failure.
    EXPECT_FALSE(ArmFault("Release", 1, E_FAIL));
    EXPECT_FALSE(ArmFault(nullptr, 1, E_FAIL));
    EXPECT_FALSE(ArmFault("Present", 0, E_FAIL));
    EXPECT_FALSE(ArmFault("Present", 1, S_OK));
    EXPECT_FALSE(ArmFault("Present", 1, S_FALSE));
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// A test thread arms faults while a render thread keeps calling: every armed fault is met once.
TEST_F(FaultInjectionTest, ArmingWhileAnotherThreadRenders) {
    // Shared by both threads, hence atomic. The lambda captures them by reference, so the thread
    // is joined before they go out of scope.
    std::atomic<bool> stop{false};
    std::atomic<unsigned> failuresSeen{0};
    std::thread renderer([&] {
        while (!stop.load()) {
            if (device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0) == Injected) {
                failuresSeen.fetch_add(1);
            }
        }
    });
    constexpr unsigned Rounds = 200;
    for (unsigned round = 1; round <= Rounds; ++round) {
        // The call number cycles through 2, 3, 1, so faults land on the very next Clear as well as
        // on later ones.
        ASSERT_TRUE(ArmFault("Clear", 1 + round % 3, Injected));
        // Waits until the renderer has met this round's fault before the next is armed, so two
        // rounds can't overlap and the total can be compared with Rounds.
        while (failuresSeen.load() < round) {
            std::this_thread::yield();
        }
    }
    stop = true;
    renderer.join();
    // Exactly 200: a lost fault would have kept the loop above waiting, and one that fired twice
    // could push the count past it.
    EXPECT_EQ(failuresSeen.load(), Rounds);
}

}  // namespace
}  // namespace zq::d3d8::testing
