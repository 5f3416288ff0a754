// The software device's own costs around drawing: a frame's state changes and buffer refills as
// the effects make them, texture refreshes on unlock, and replaying a recorded trace.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3d8/trace.h"
#include "platform/win32/host_window.h"

namespace {

// Times the software Direct3D 8 device through its COM-style interfaces, each benchmark building
// its own device on a host window whose frame callback does nothing. One frame-drawing function
// serves two of the benchmarks: it is timed on a live device, and 16 frames of it are recorded to
// a trace file that is then replayed into a second device. The remaining benchmark locks, changes
// and unlocks one texture level. Scoped structs own the COM objects, and a scene is declared after
// its device so that its buffers and texture are released first.
void DiscardFrame(void*, const void*, int, int, int, uint32_t) {}

// A device on a window of the given size, released at the end of the benchmark.
struct BenchDevice {
    explicit BenchDevice(int width, int height) {
        window = CreateHostWindow(width, height, &DiscardFrame, nullptr);
        direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.Windowed = TRUE;
        if (direct3d != nullptr) {
            direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                   &parameters, &device);
        }
    }
    // Releases in the reverse of the creation order, so the device goes before the interface that
    // made it and before the window it presents to.
    ~BenchDevice() {
        if (device != nullptr) {
            device->Release();
        }
        if (direct3d != nullptr) {
            direct3d->Release();
        }
        DestroyHostWindow(window);
    }
    HWND window = nullptr;
    IDirect3D8* direct3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
};

// Render states travel as DWORDs, so a float state has to pass its bit pattern: 0.1f becomes
// 0x3DCCCCCD, where a numeric conversion would give 0. The memcpy keeps to the aliasing rules,
// which a pointer cast would break.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One frame as a particle effect makes it: states, a line strip refilled in full, point
// sprites streamed through a dynamic buffer in windows, and a present.
void EffectLikeFrame(IDirect3DDevice8* device, IDirect3DVertexBuffer8* line, IDirect3DVertexBuffer8* points,
                     IDirect3DTexture8* sprite, int frame) {
    ColoredVertex* v = nullptr;
    if (SUCCEEDED(line->Lock(0, 264 * sizeof(ColoredVertex), reinterpret_cast<BYTE**>(&v), 0))) {
        for (int i = 0; i < 264; ++i) {
            // x runs from -2 to about 1.985 (263 / 66 - 2), and the frame number shifts the sine's
            // phase, so the contents differ from one frame to the next.
            v[i] = {static_cast<float>(i) / 66.0f - 2.0f, std::sin(static_cast<float>(i + frame) * 0.1f), 0.0f,
                    0x00FFFF00u};
        }
        line->Unlock();
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->BeginScene();
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._43 = 5.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetStreamSource(0, line, sizeof(ColoredVertex));
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitive(D3DPT_LINESTRIP, 0, 263);

    device->SetTexture(0, sprite);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, FloatBits(0.1f));
    device->SetStreamSource(0, points, sizeof(ColoredVertex));
    for (UINT start = 0; start < 500; start += 100) {
        // Five windows of 100 vertices, 1600 bytes each, fill the buffer. DISCARD at the first
        // asks for fresh contents, and NOOVERWRITE promises that the vertices of this frame's
        // earlier draws stay untouched. The promise holds because the windows do not overlap:
        // start 200 locks bytes 3200 to 4799.
        if (FAILED(points->Lock(start * sizeof(ColoredVertex), 100 * sizeof(ColoredVertex),
                                reinterpret_cast<BYTE**>(&v), start == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE))) {
            break;
        }
        for (int i = 0; i < 100; ++i) {
            v[i] = {std::cos(static_cast<float>(i)), std::sin(static_cast<float>(i + frame) * 0.05f), 0.0f,
                    0xFF80FF40u};
        }
        points->Unlock();
        device->DrawPrimitive(D3DPT_POINTLIST, start, 100);
    }
    // The line strip at the top of the next frame sets neither blending nor a texture, so without
    // these resets it would be drawn with the sprites' states.
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetTexture(0, nullptr);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

struct EffectScene {
    explicit EffectScene(IDirect3DDevice8* device) {
        device->CreateVertexBuffer(264 * sizeof(ColoredVertex), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &line);
        device->CreateVertexBuffer(500 * sizeof(ColoredVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC,
                                   D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &points);
        // Zero levels asks for the full mip chain, six levels from 32x32 down to 1x1.
        device->CreateTexture(32, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &sprite);
    }
    ~EffectScene() {
        for (IUnknown* object :
             {static_cast<IUnknown*>(line), static_cast<IUnknown*>(points), static_cast<IUnknown*>(sprite)}) {
            if (object != nullptr) {
                object->Release();
            }
        }
    }
    // The constructor drops the creation results, so the pointers are what tells whether all three
    // objects exist.
    bool Ready() const { return line != nullptr && points != nullptr && sprite != nullptr; }
    IDirect3DVertexBuffer8* line = nullptr;
    IDirect3DVertexBuffer8* points = nullptr;
    IDirect3DTexture8* sprite = nullptr;
};

void BM_EffectLikeFrame(benchmark::State& state) {
    BenchDevice bench(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    EffectScene scene(bench.device);
    if (bench.device == nullptr || !scene.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        EffectLikeFrame(bench.device, scene.line, scene.points, scene.sprite, frame++);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}
BENCHMARK(BM_EffectLikeFrame)->Args({320, 240})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

// Unlocking a level rebuilds its sampled copy: the price of refilling a texture per frame.
void BM_TextureUnlockRefresh(benchmark::State& state) {
    BenchDevice bench(64, 64);
    const UINT side = static_cast<UINT>(state.range(0));
    const auto format = static_cast<D3DFORMAT>(state.range(1));
    IDirect3DTexture8* texture = nullptr;
    if (bench.device == nullptr ||
        FAILED(bench.device->CreateTexture(side, side, 1, 0, format, D3DPOOL_MANAGED, &texture))) {
        state.SkipWithError("no texture");
        return;
    }
    for (auto _ : state) {
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        // Flips one bit so that each unlock follows a real change; two passes restore the byte.
        static_cast<BYTE*>(locked.pBits)[0] ^= 1;
        texture->UnlockRect(0);
    }
    // Items are texels, 65536 per pass at side 256, so the formats' rates compare directly,
    // block-compressed DXT5 included.
    state.SetItemsProcessed(state.iterations() * side * side);
    texture->Release();
}
BENCHMARK(BM_TextureUnlockRefresh)
    ->Args({256, D3DFMT_A8R8G8B8})
    ->Args({256, D3DFMT_DXT5})
    ->Args({256, D3DFMT_R5G6B5})
    ->Unit(benchmark::kMicrosecond);

// Replaying a trace of the frames above into another device.
void BM_ReplayTraceFrame(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zq_d3d8_bench_" + std::to_string(::getpid()) + ".trace")).string();
    // The trace starts before the device, so that it holds the creation of every object it uses.
    if (!zq::d3d8::StartTraceFile(path.c_str())) {
        state.SkipWithError("cannot record");
        return;
    }
    {
        BenchDevice recorder(320, 240);
        EffectScene scene(recorder.device);
        for (int frame = 0; recorder.device != nullptr && scene.Ready() && frame < 16; ++frame) {
            EffectLikeFrame(recorder.device, scene.line, scene.points, scene.sprite, frame);
        }
    }
    // The inner block has already destroyed the recording scene and device, and the target device
    // is created after this, so its calls stay out of the recording.
    zq::d3d8::StopTraceFile();
    BenchDevice target(320, 240);
    zq::d3d8::TraceReplayer replayer;
    if (target.device == nullptr || !replayer.Open(path.c_str())) {
        state.SkipWithError("cannot replay");
        return;
    }
    for (auto _ : state) {
        HRESULT result = replayer.ReplayNextFrame(target.device);
        // S_FALSE marks the end of the trace. Rewinding happens off the clock and the first frame
        // is replayed in the same iteration, so an iteration still stands for one frame.
        if (result == S_FALSE) {
            state.PauseTiming();
            replayer.Rewind();
            state.ResumeTiming();
            result = replayer.ReplayNextFrame(target.device);
        }
        // A second S_FALSE straight after a rewind also lands here, since it differs from D3D_OK;
        // otherwise the loop would go on timing replays that draw nothing.
        if (result != D3D_OK) {
            state.SkipWithError("a replayed frame failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReplayTraceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
