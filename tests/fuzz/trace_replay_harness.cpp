// The trace reader and the replay on the software device, on arbitrary bytes: whatever a trace
// holds, it is either refused when opened or replayed without reading or writing outside the
// memory of its records and the device's objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/d3d8.h"
#include "platform/d3d8/trace_replay.h"
#include "platform/win32/host_window.h"

namespace {

constexpr size_t LargestInput = 1u << 16;
// Small, so that every input replays quickly and far below the fuzzer's memory limit.
constexpr std::uint64_t MemoryLimit = std::uint64_t{64} << 20;
constexpr size_t MostFrames = 32;
constexpr zq::d3d8::TraceBackBuffer StartBackBuffer{64, 48, D3DFMT_X8R8G8B8};

// One device for the whole run, reset before each input so that none sees another's state.
IDirect3DDevice8* SharedDevice() {
    static IDirect3DDevice8* device = [] {
        HWND window = CreateHostWindow(static_cast<int>(StartBackBuffer.width),
                                       static_cast<int>(StartBackBuffer.height), nullptr, nullptr);
        IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = zq::d3d8::PresentParametersFor(StartBackBuffer, window);
        IDirect3DDevice8* made = nullptr;
        if (direct3d == nullptr ||
            FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &made))) {
            std::fprintf(stderr, "no software device\n");
            std::abort();
        }
        return made;
    }();
    return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > LargestInput) {
        return 0;
    }
    // A copy of exactly the input's size, so that a read past its end is seen.
    const std::unique_ptr<BYTE[]> bytes(new BYTE[size == 0 ? 1 : size]);
    if (size != 0) {
        std::memcpy(bytes.get(), data, size);
    }
    IDirect3DDevice8* device = SharedDevice();
    D3DPRESENT_PARAMETERS parameters = zq::d3d8::PresentParametersFor(StartBackBuffer, nullptr);
    if (FAILED(device->Reset(&parameters))) {
        std::fprintf(stderr, "the shared device cannot be reset\n");
        std::abort();
    }
    zq::d3d8::TraceReplayer replayer;
    replayer.SetMemoryLimit(MemoryLimit);
    if (!replayer.OpenBytes(bytes.get(), size)) {
        return 0;
    }
    for (size_t frame = 0; frame < MostFrames && replayer.ReplayNextFrame(device) != S_FALSE; ++frame) {
    }
    replayer.Rewind();  // the replay's objects go before the next Reset
    return 0;
}
