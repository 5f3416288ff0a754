// The in-memory call recording, and trace files replayed frame by frame.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/d3d8/trace.h"
#include "tests/platform_d3d8/device_fixture.h"

namespace zq::d3d8::testing {
namespace {

// Reduces a recording to its operation names, in order, so that one comparison shows a missing,
// extra or misplaced call. The tests then check arguments and data by index.
std::vector<std::string> Operations(const std::vector<RecordedCall>& calls) {
    std::vector<std::string> names;
    for (const RecordedCall& call : calls) {
        names.push_back(call.operation);
    }
    return names;
}

using RecordingTest = DeviceTest;

TEST_F(RecordingTest, CallsAreRecordedInOrderWithTheirArguments) {
    CreateDevice();
    // Started after the device exists, so the first recorded call is CreateVertexBuffer.
    StartCallRecording();
    IDirect3DVertexBuffer8* buffer = nullptr;
    // A vertex takes 16 bytes, 12 for the position and 4 for the colour, so the 32 bytes hold
    // exactly two.
    ASSERT_EQ(device_->CreateVertexBuffer(32, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    BYTE* bits = nullptr;
    // Locks only the second vertex. The Lock itself is not recorded: the written bytes are known
    // only at Unlock, which carries the offset, size and data.
    ASSERT_EQ(buffer->Lock(16, 16, &bits, 0), D3D_OK);
    for (int i = 0; i < 16; ++i) {
        bits[i] = static_cast<BYTE>(0xA0 + i);
    }
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(buffer->Lock(0, 0, &bits, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);  // a read-only lock wrote nothing: not recorded
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // All elements but two are zero, so a value recorded at the wrong position shows up in the
    // checks on the arguments.
    D3DMATRIX view{};
    view._11 = 2.0f;
    view._43 = -5.0f;
    ASSERT_EQ(device_->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, buffer, 16), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_LINESTRIP, 0, 1), D3D_OK);
    // A strip of one line starting at vertex 1 needs vertex 2, which the buffer does not hold. The
    // refused call is still recorded, along with its failure code.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_LINESTRIP, 1, 1), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device_->SetStreamSource(0, nullptr, 0);
    // The id is read while the buffer is still alive, since the pointer may not be used after
    // Release.
    const DWORD bufferId = ObjectId(buffer);
    buffer->Release();
    const std::vector<RecordedCall> calls = StopCallRecording();

    // Neither Lock appears, nor the Unlock that ended the read-only one. The indexes used below
    // rely on this order.
    EXPECT_EQ(Operations(calls),
              (std::vector<std::string>{"CreateVertexBuffer", "Unlock", "SetRenderState", "SetTransform",
                                        "SetStreamSource", "SetVertexShader", "BeginScene", "DrawPrimitive",
                                        "DrawPrimitive", "EndScene", "Present", "SetStreamSource", "Release"}));
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_NE(bufferId, 0u);
    // The new object's id comes first, followed by the arguments of the call in their own order.
    EXPECT_EQ(calls[0].arguments, (std::vector<DWORD>{bufferId, 32, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT}));
    EXPECT_EQ(calls[1].arguments, (std::vector<DWORD>{bufferId, 16, 16}));
    ASSERT_EQ(calls[1].data.size(), 16u);
    EXPECT_EQ(calls[1].data[0], 0xA0);
    EXPECT_EQ(calls[1].data[15], 0xAF);
    EXPECT_EQ(calls[2].arguments, (std::vector<DWORD>{D3DRS_LIGHTING, FALSE}));
    // The transform state is followed by the 16 matrix elements, stored as the bits of their
    // floats; FloatArgument turns a DWORD back into a float.
    ASSERT_EQ(calls[3].arguments.size(), 17u);
    EXPECT_EQ(calls[3].arguments[0], static_cast<DWORD>(D3DTS_VIEW));
    EXPECT_EQ(FloatArgument(calls[3].arguments[1]), 2.0f);
    // Elements are stored row by row, so _43 is at (4 - 1) * 4 + (3 - 1) = 14, with 1 more for the
    // state in front.
    EXPECT_EQ(FloatArgument(calls[3].arguments[1 + 14]), -5.0f);  // _43
    EXPECT_EQ(calls[4].arguments, (std::vector<DWORD>{0, bufferId, 16}));
    EXPECT_EQ(calls[7].arguments, (std::vector<DWORD>{D3DPT_LINESTRIP, 0, 1}));
    EXPECT_EQ(calls[7].result, D3D_OK);
    EXPECT_EQ(calls[8].result, D3DERR_INVALIDCALL);
    EXPECT_EQ(calls[12].arguments, (std::vector<DWORD>{bufferId}));

    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, TRUE), D3D_OK);
    EXPECT_TRUE(RecordedCalls().empty()) << "nothing is recorded after the stop";
}

TEST_F(RecordingTest, TextureWritesRecordTheRowsOfTheirRectangle) {
    CreateDevice();
    IDirect3DTexture8* texture = MakeTexture(16, 8, 1, D3DFMT_DXT1);
    StartCallRecording();
    D3DLOCKED_RECT locked{};
    const RECT rect{4, 0, 12, 8};  // two blocks across, two block rows
    ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
    for (int row = 0; row < 2; ++row) {
        // pBits points at the rectangle's first block, and a row here is a row of blocks. Two DXT1
        // blocks take 16 bytes, while the pitch spans the full width of four blocks, 32 bytes, so
        // the rows are not adjacent in memory.
        std::memset(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, 0x11 * (row + 1), 16);
    }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    const std::vector<RecordedCall> calls = StopCallRecording();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "UnlockRect");
    // The arguments are the texture's id, the level, and the rectangle as left, top, right, bottom
    // in pixels.
    EXPECT_EQ(calls[0].arguments, (std::vector<DWORD>{ObjectId(texture), 0, 4, 0, 12, 8}));
    // The recorded data is packed: the two runs of 16 bytes follow each other without the 16 bytes
    // that the pitch leaves between them.
    std::vector<BYTE> expected(16, 0x11);
    expected.insert(expected.end(), 16, 0x22);
    EXPECT_EQ(calls[0].data, expected);
    texture->Release();
}

// Draws three frames that use every kind of recorded call: textures filled by lock and by
// UpdateTexture, a buffer refilled per frame, a draw from user memory and partial clears.
void DrawScene(IDirect3DDevice8* device) {
    // The field order has to match Fvf below: position with rhw (16 bytes), colour (4), one pair
    // of texture coordinates (8), 28 bytes in all.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    constexpr DWORD Fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    IDirect3DTexture8* staging = nullptr;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    // UpdateTexture copies from system memory to the default pool, so the two textures differ in
    // pool and agree in size, format and levels. Zero levels gives 4x4, 2x2 and 1x1.
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &staging), D3D_OK);
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &texture), D3D_OK);
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, Fvf,
                                         D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    for (UINT level = 0; level < staging->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(staging->GetLevelDesc(level, &desc), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(staging->LockRect(level, &locked, nullptr, 0), D3D_OK);
        // Covers the whole level, row padding included. The level is added so that the levels do
        // not begin with the same bytes.
        for (UINT i = 0; i < desc.Size; ++i) {
            static_cast<BYTE*>(locked.pBits)[i] = static_cast<BYTE>(i * 29 + level);
        }
        staging->UnlockRect(level);
    }
    ASSERT_EQ(device->UpdateTexture(staging, texture), D3D_OK);
    device->SetVertexShader(Fvf);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (int frame = 0; frame < 3; ++frame) {
        // Shifts of 0, 5 and 10 pixels move the geometry, so each frame needs its own buffer
        // contents.
        const float shift = 5.0f * static_cast<float>(frame);
        Vertex* v = nullptr;
        // A size of 0 locks the whole buffer. DISCARD gives up the old contents, so all four
        // vertices are written again; it requires the DYNAMIC usage given at creation.
        ASSERT_EQ(buffer->Lock(0, 0, reinterpret_cast<BYTE**>(&v), D3DLOCK_DISCARD), D3D_OK);
        v[0] = {shift, 2, 0.5f, 1, 0xFFFF8040u, 0, 0};
        v[1] = {50 + shift, 4, 0.5f, 1, 0xFF40FF80u, 1, 0};
        v[2] = {40, 44, 0.5f, 1, 0xFF8040FFu, 1, 1};
        v[3] = {3, 30 - shift, 0.5f, 1, 0xFFFFFFFFu, 0, 1};
        buffer->Unlock();
        const D3DRECT band{0, 40, 64, 44};
        // The grey gets lighter with each frame: 0x202020, 0x404040, 0x606060. The full clear has
        // to come first, or it would wipe out the red band.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00202020u * static_cast<DWORD>(frame + 1), 1.0f, 0);
        device->Clear(1, &band, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
        device->BeginScene();
        device->SetTexture(0, texture);
        // Bound again in each frame because DrawPrimitiveUP, used further down, leaves stream 0
        // without a source in Direct3D 8.
        device->SetStreamSource(0, buffer, sizeof(Vertex));
        device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2);
        const Vertex line[2] = {{0, 47, 0.5f, 1, 0xFF00FF00u, 0, 0}, {63, 20 + shift, 0.5f, 1, 0xFF00FF00u, 1, 1}};
        device->SetTexture(0, nullptr);
        device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(Vertex));
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The device holds references to what is bound, so the texture stage and the stream are
    // cleared before the objects are released.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    staging->Release();
    texture->Release();
    buffer->Release();
}

class TraceTest : public DeviceTest {
protected:
    // Runs even when a test ends early on a failed ASSERT, so the trace may still be open; it is
    // closed before its file is deleted. Removing a file that does not exist is no error here.
    void TearDown() override {
        StopTraceFile();
        std::filesystem::remove(path_);
        DeviceTest::TearDown();
    }
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string path_ =
        (std::filesystem::temp_directory_path() / ("zq_d3d8_trace_" + std::to_string(::getpid()) + ".trace")).string();
};

TEST_F(TraceTest, ReplayDrawsTheSameFrames) {
    // Traced from before the device, so the trace knows its back buffer's size.
    ASSERT_TRUE(StartTraceFile(path_.c_str()));
    CreateDevice();
    DrawScene(device_);
    ASSERT_TRUE(StopTraceFile());
    ASSERT_EQ(collector_.frames.size(), 3u);
    // The frames differ from one another, so a replay that repeated one would be caught.
    ASSERT_NE(collector_.frames[0].pixels, collector_.frames[1].pixels);

    // A window of another size: the replay sizes the back buffer as the trace did.
    FrameCollector replayed;
    const HWND otherWindow = CreateHostWindow(30, 20, &FrameCollector::Sink, &replayed);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(direct3d_->CreateDevice(0, D3DDEVTYPE_HAL, otherWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                      &other),
              D3D_OK);
    {
        // The block ends the replayer's life before the device is released. The reference count of
        // 0 expected below depends on that order.
        TraceReplayer replayer;
        ASSERT_TRUE(replayer.Open(path_.c_str()));
        EXPECT_EQ(replayer.FrameCount(), 3u);
        // Holds a value because the trace began before CreateDevice and so contains that call;
        // DamagedTracesAreRefused shows the empty case.
        const auto backBuffer = replayer.BackBuffer();
        ASSERT_TRUE(backBuffer.has_value());
        EXPECT_EQ(backBuffer->width, 64u);
        EXPECT_EQ(backBuffer->height, 48u);
        EXPECT_EQ(backBuffer->format, D3DFMT_X8R8G8B8);
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(replayer.ReplayNextFrame(other), D3D_OK) << frame;
        }
        // S_FALSE marks the end of the trace. It is a success code, so a loop testing only for
        // failure would not stop, and no frame is presented: the collector still has three.
        EXPECT_EQ(replayer.ReplayNextFrame(other), S_FALSE);
        ASSERT_EQ(replayed.frames.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // The width is the trace's 64, not the 30 of the window being drawn to.
            EXPECT_EQ(replayed.frames[i].width, 64) << "frame " << i;
            EXPECT_EQ(replayed.frames[i].pixels, collector_.frames[i].pixels) << "frame " << i;
        }

        // Rewinding on a device that has already played the trace has to bring back the state of
        // the start: the fourth collected frame equals the first traced one.
        replayer.Rewind();
        EXPECT_EQ(replayer.ReplayNextFrame(other), D3D_OK);
        ASSERT_EQ(replayed.frames.size(), 4u);
        EXPECT_EQ(replayed.frames[3].pixels, collector_.frames[0].pixels);
    }
    EXPECT_EQ(other->Release(), 0u) << "the replayer released everything it made";
    DestroyHostWindow(otherWindow);
}

TEST_F(TraceTest, AFreshDeviceTakesTheTracesDeviceWithoutAReset) {
    ASSERT_TRUE(StartTraceFile(path_.c_str()));
    CreateDevice();
    DrawScene(device_);
    ASSERT_TRUE(StopTraceFile());
    // A copy, because each pass below clears the collector before it draws.
    const auto traced = collector_.frames;
    // Without the flag the replay resets the device once to match the trace; with it the device is
    // taken as it is. Both passes must draw the same pixels.
    for (const bool fresh : {false, true}) {
        collector_.frames.clear();
        TraceReplayer replayer;
        ASSERT_TRUE(replayer.Open(path_.c_str()));
        replayer.TakeFreshDevice(fresh);
        // Records the calls the replay makes on the device, so that its resets can be counted.
        StartCallRecording();
        for (size_t frame = 0; frame < traced.size(); ++frame) {
            EXPECT_EQ(replayer.ReplayNextFrame(device_), D3D_OK);
        }
        const std::vector<RecordedCall> calls = StopCallRecording();
        const auto resets = std::count_if(calls.begin(), calls.end(),
                                          [](const RecordedCall& call) { return call.operation == "Reset"; });
        EXPECT_EQ(resets, fresh ? 0 : 1) << "fresh " << fresh;
        ASSERT_EQ(collector_.frames.size(), traced.size());
        for (size_t i = 0; i < traced.size(); ++i) {
            EXPECT_EQ(collector_.frames[i].pixels, traced[i].pixels) << "fresh " << fresh << ", frame " << i;
        }
    }
}

TEST_F(TraceTest, DamagedTracesAreRefused) {
    CreateDevice();
    // Tracing starts after CreateDevice here, so the trace cannot tell the back buffer's size.
    ASSERT_TRUE(StartTraceFile(path_.c_str()));
    DrawScene(device_);
    ASSERT_TRUE(StopTraceFile());
    const auto size = std::filesystem::file_size(path_);
    TraceReplayer replayer;
    ASSERT_TRUE(replayer.Open(path_.c_str()));
    EXPECT_GT(replayer.Calls().size(), 20u);
    EXPECT_FALSE(replayer.BackBuffer().has_value()) << "traced after the device was made";

    // A record ends with its data size and data, so without the last three bytes the final record
    // is incomplete, and that is enough to refuse the whole file.
    std::filesystem::resize_file(path_, size - 3);
    EXPECT_FALSE(replayer.Open(path_.c_str())) << "cut short";
    // A failed Open also drops the calls loaded by the successful one before it.
    EXPECT_TRUE(replayer.Calls().empty());
    {
        // The inner block closes the stream, so the text is on disk before Open reads it.
        std::ofstream garbage(path_, std::ios::binary | std::ios::trunc);
        garbage << "not a trace at all";
    }
    EXPECT_FALSE(replayer.Open(path_.c_str()));
    EXPECT_FALSE(replayer.Open((path_ + ".missing").c_str()));
    // After a failed Open there is nothing to play, which gives the same S_FALSE as the end of a
    // trace.
    EXPECT_EQ(replayer.ReplayNextFrame(device_), S_FALSE);
    EXPECT_FALSE(StartTraceFile("/nonexistent-directory/trace"));
}

}  // namespace
}  // namespace zq::d3d8::testing
