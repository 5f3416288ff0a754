// zq_trace_player: replays a trace written by the Linux software device on the platform's own
// Direct3D 8 device, in a real window, and writes every presented frame as the window shows it.
//
//   zq_trace_player TRACE OUT_DIR [--frames N]
//
// OUT_DIR/frameNNN.ppm: the client area after the frame's Present, read back with GDI (binary
// PPM, 8 bits per channel). A trace that cannot be read, or whose records name sizes, objects or
// values that do not fit, is refused with a message naming the record and why (exit 2); a frame
// whose calls fail is reported and still captured (exit 1 at the end).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/d3d8.h"
#include "platform/d3d8/trace_replay.h"
#include "windows/test_host/host_window.h"

namespace {

constexpr int ExitFrameFailed = 1;
constexpr int ExitRefused = 2;
constexpr DWORD SettleMs = 30;
constexpr DWORD ChangeWaitMs = 2500;
constexpr DWORD StartWaitMs = 20000;
constexpr D3DCOLOR MarkerColour = 0x00204060;

bool WritePpm(const std::string& path, const WindowPicture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    bool ok = std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height) > 0;
    std::string row(static_cast<size_t>(picture.width) * 3, '\0');
    for (int y = 0; ok && y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t pixel =
                picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
            row[3 * static_cast<size_t>(x)] = static_cast<char>(pixel >> 16);
            row[3 * static_cast<size_t>(x) + 1] = static_cast<char>(pixel >> 8);
            row[3 * static_cast<size_t>(x) + 2] = static_cast<char>(pixel);
        }
        ok = std::fwrite(row.data(), 1, row.size(), file) == row.size();
    }
    return std::fclose(file) == 0 && ok;
}

// The window's picture once a frame presented after `previous` has reached it: the presented
// picture reaches the window's pixels a moment after Present returns. Waits for the picture to
// change (for a while only: a frame may look like the one before) and then to hold still.
WindowPicture CaptureSettled(HostWindow& window, const WindowPicture& previous) {
    const DWORD start = GetTickCount();
    window.PumpMessages();
    WindowPicture picture = window.Capture();
    while (picture.captured && picture.pixels == previous.pixels && GetTickCount() - start < ChangeWaitMs) {
        Sleep(SettleMs / 3);
        window.PumpMessages();
        picture = window.Capture();
    }
    for (;;) {
        Sleep(SettleMs);
        window.PumpMessages();
        WindowPicture next = window.Capture();
        if (!next.captured || next.pixels == picture.pixels || GetTickCount() - start > 2 * ChangeWaitMs) {
            return next.captured ? next : picture;
        }
        picture = std::move(next);
    }
}

// Clears the back buffer to `colour` and presents it until the window shows that colour all
// over; false when it does not within StartWaitMs. The picture seen goes to *seen.
bool ShowUntilSeen(IDirect3DDevice8& device, HostWindow& window, D3DCOLOR colour, WindowPicture* seen = nullptr) {
    const DWORD start = GetTickCount();
    const uint32_t expected = colour & 0x00FFFFFFu;
    do {
        device.Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
        device.Present(nullptr, nullptr, nullptr, nullptr);
        Sleep(SettleMs);
        window.PumpMessages();
        WindowPicture picture = window.Capture();
        if (picture.captured && !picture.pixels.empty() &&
            std::all_of(picture.pixels.begin(), picture.pixels.end(),
                        [&](uint32_t p) { return (p & 0x00FFFFFFu) == expected; })) {
            if (seen != nullptr) {
                *seen = std::move(picture);
            }
            return true;
        }
    } while (GetTickCount() - start < StartWaitMs);
    return false;
}

std::string FramePath(const std::string& directory, size_t frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%03u.ppm", static_cast<unsigned>(frame));
    return directory + name;
}

IDirect3DDevice8* CreateDevice(IDirect3D8* direct3d, HWND window, const zq::d3d8::TraceBackBuffer& backBuffer) {
    D3DPRESENT_PARAMETERS parameters = zq::d3d8::PresentParametersFor(backBuffer, window);
    IDirect3DDevice8* device = nullptr;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                      &parameters, &device))) {
        return nullptr;
    }
    return device;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--frames")) {
        std::fprintf(stderr, "usage: zq_trace_player TRACE OUT_DIR [--frames N]\n");
        return ExitRefused;
    }
    const std::string tracePath = argv[1];
    const std::string outDir = argv[2];
    size_t frameLimit = SIZE_MAX;
    if (argc == 5) {
        char* end = nullptr;
        errno = 0;
        const unsigned long limit = std::strtoul(argv[4], &end, 10);
        if (errno != 0 || end == argv[4] || *end != '\0' || limit == 0) {
            std::fprintf(stderr, "--frames wants a positive count, not '%s'\n", argv[4]);
            return ExitRefused;
        }
        frameLimit = limit;
    }

    zq::d3d8::TraceReplayer replayer;
    if (!replayer.Open(tracePath.c_str())) {
        std::fprintf(stderr, "refused %s: %s\n", tracePath.c_str(), replayer.RefusalReason());
        return ExitRefused;
    }
    const auto backBuffer = replayer.BackBuffer();
    if (!backBuffer || backBuffer->width == 0 || backBuffer->height == 0 ||
        backBuffer->width > zq::d3d8::MaxTraceBackBufferSide || backBuffer->height > zq::d3d8::MaxTraceBackBufferSide) {
        std::fprintf(stderr, "refused %s: the trace makes no device of a usable size\n", tracePath.c_str());
        return ExitRefused;
    }

    HostWindow window(static_cast<int>(backBuffer->width), static_cast<int>(backBuffer->height));
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    IDirect3DDevice8* device = window.Handle() != nullptr && direct3d != nullptr
                                   ? CreateDevice(direct3d, window.Handle(), *backBuffer)
                                   : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "no Direct3D 8 device of %ux%u on a window\n", backBuffer->width, backBuffer->height);
        if (direct3d != nullptr) {
            direct3d->Release();
        }
        return ExitRefused;
    }

    // Presents reach the window's pixels only once the window is shown on the screen, which can
    // take a while on a loaded machine: present a marker colour until it is seen, then black,
    // before the trace (whose own CreateDevice then needs no Reset, after which the same would
    // happen again).
    replayer.TakeFreshDevice(true);
    WindowPicture previous;
    if (!ShowUntilSeen(*device, window, MarkerColour) || !ShowUntilSeen(*device, window, 0, &previous)) {
        std::fprintf(stderr, "nothing presented reaches the window within %lu ms\n",
                     static_cast<unsigned long>(StartWaitMs));
        replayer.Rewind();
        device->Release();
        direct3d->Release();
        return ExitFrameFailed;
    }

    int status = 0;
    size_t frame = 0;
    for (; frame < frameLimit; ++frame) {
        const HRESULT result = replayer.ReplayNextFrame(device);
        if (result == S_FALSE) {
            break;
        }
        if (FAILED(result)) {
            std::printf("frame %u: %s failed (0x%08lx)\n", static_cast<unsigned>(frame), replayer.LastFailedOperation(),
                        static_cast<unsigned long>(result));
            status = ExitFrameFailed;
        }
        WindowPicture picture = CaptureSettled(window, previous);
        if (!picture.captured || !WritePpm(FramePath(outDir, frame), picture)) {
            std::printf("frame %u: not captured or not written\n", static_cast<unsigned>(frame));
            status = ExitFrameFailed;
        }
        previous = std::move(picture);
    }
    std::printf("%u frames of %s\n", static_cast<unsigned>(frame), tracePath.c_str());
    replayer.Rewind();  // the replay's objects go before their device
    device->Release();
    direct3d->Release();
    return status;
}
