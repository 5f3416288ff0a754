// Present hands the back buffer to the window's sink.
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

using PresentTest = DeviceTest;

// The clear of the whole target comes first and the clear of one corner second, so the frame holds
// two colours and a sink that got a stale or shifted buffer would show it.
TEST_F(PresentTest, TheSinkReceivesTheClearedBackBuffer) {
    CreateDevice();
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF8000u, 1.0f, 0), D3D_OK);
    // Right and bottom are exclusive: {0, 0, 2, 3} covers x 0 to 1 and y 0 to 2. So (1, 2) is the
    // last blue pixel and (2, 2) the first one that keeps the orange.
    const D3DRECT corner{0, 0, 2, 3};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, 0x000000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(collector_.frames.size(), 1u);
    const PresentedFrame& frame = collector_.frames[0];
    EXPECT_EQ(frame.width, 64);
    EXPECT_EQ(frame.height, 48);
    EXPECT_EQ(frame.format, static_cast<uint32_t>(D3DFMT_X8R8G8B8));
    // The top byte of X8R8G8B8 carries no colour, so it is masked off before each comparison.
    EXPECT_EQ(frame.At(1, 2) & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(frame.At(2, 2) & 0xFFFFFFu, 0xFF8000u);
    EXPECT_EQ(frame.At(63, 47) & 0xFFFFFFu, 0xFF8000u);
}

TEST_F(PresentTest, ClearsStayInsideTheViewport) {
    CreateDevice();
    // Cleared while the viewport is still untouched, so that the pixels outside the later viewport
    // have a known value, black.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    // x 10, y 5, 20 wide, 10 high: the last column inside is 10 + 20 - 1 = 29 and the last row 5 +
    // 10 - 1 = 14. The pixels checked below sit on both sides of those edges.
    const D3DVIEWPORT8 viewport{10, 5, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FFFFFFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const PresentedFrame& frame = collector_.frames.at(0);
    EXPECT_EQ(frame.At(10, 5) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(frame.At(29, 14) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(frame.At(30, 14) & 0xFFFFFFu, 0u);
    EXPECT_EQ(frame.At(9, 5) & 0xFFFFFFu, 0u);
}

TEST_F(PresentTest, ClearArgumentsAreChecked) {
    CreateDevice();
    // A count of one with no rectangle array is refused.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL)
        << "there is no depth buffer";
    // Without flags the call names no buffer to clear, which is an error and not an empty success.
    EXPECT_EQ(device_->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(PresentTest, AnOverrideWindowGetsTheFrameInstead) {
    CreateDevice();
    FrameCollector other;
    const HWND otherWindow = CreateHostWindow(10, 10, &FrameCollector::Sink, &other);
    ASSERT_EQ(device_->Present(nullptr, nullptr, otherWindow, nullptr), D3D_OK);
    EXPECT_TRUE(collector_.frames.empty());
    ASSERT_EQ(other.frames.size(), 1u);
    EXPECT_EQ(other.frames[0].width, 64) << "the back buffer's size, whatever the window's";
    // The handle is destroyed before it is used again, so the next Present names a window that no
    // longer exists.
    DestroyHostWindow(otherWindow);
    EXPECT_EQ(device_->Present(nullptr, nullptr, otherWindow, nullptr), D3DERR_INVALIDCALL);
    // A source rectangle is refused too. The empty collector at the end shows that neither failed
    // call delivered a frame.
    const RECT part{0, 0, 4, 4};
    EXPECT_EQ(device_->Present(&part, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_TRUE(collector_.frames.empty());
}

TEST_F(PresentTest, LockableBackBufferShowsWhatWasWritten) {
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // The flag has to be in the parameters the device is created with;
    // BackBufferWithoutTheFlagCannotBeLocked shows the refusal without it.
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    CreateDevice(parameters);
    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00102030u, 1.0f, 0), D3D_OK);
    D3DLOCKED_RECT locked{};
    // One pixel, x 5 and y 7. pBits points at the rectangle's top left corner, so it can be read
    // and written without any pitch arithmetic.
    const RECT pixel{5, 7, 6, 8};
    ASSERT_EQ(backBuffer->LockRect(&locked, &pixel, 0), D3D_OK);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0xFFFFFFu, 0x102030u) << "the clear is finished before the lock";
    *static_cast<uint32_t*>(locked.pBits) = 0x00ABCDEFu;
    ASSERT_EQ(backBuffer->UnlockRect(), D3D_OK);
    backBuffer->Release();
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(collector_.frames.at(0).At(5, 7) & 0xFFFFFFu, 0xABCDEFu);
}

TEST_F(PresentTest, BackBufferWithoutTheFlagCannotBeLocked) {
    CreateDevice();
    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    backBuffer->Release();
}

}  // namespace
}  // namespace zq::d3d8::testing
