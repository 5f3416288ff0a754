/*
 * Opens a black top-level window and reads its client area back as pixels, so that drawing done by
 * other code can be detected. Messages are handled only while PumpMessages runs, on the thread
 * that created the window; the constructor and destructor call it themselves, and the owner must
 * keep calling it in between. Capture copies the screen contents through a temporary bitmap into a
 * WindowPicture, whose counting methods ignore the top byte of each pixel.
 */
#include "windows/test_host/host_window.h"

#include <cstring>
#include <set>

namespace {

constexpr const char* WindowClassName = "ZqTestHostWindow";

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterWindowClassOnce() {
    static bool registered = false;
    if (registered) {
        return;
    }
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
    // Black, so a capture before any drawing is black and a lit pixel proves drawing.
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = WindowClassName;
    // Stays false when registration fails, so the next window tries again.
    registered = RegisterClassA(&windowClass) != 0;
}

}  // namespace

int WindowPicture::CountLitPixels() const {
    int lit = 0;
    for (uint32_t pixel : pixels) {
        lit += (pixel & 0x00FFFFFFu) != 0 ? 1 : 0;
    }
    return lit;
}

int WindowPicture::CountColours(int limit) const {
    std::set<uint32_t> colours;
    for (uint32_t pixel : pixels) {
        colours.insert(pixel & 0x00FFFFFFu);
        // The cap also bounds the work: a colourful picture is left after its first `limit`
        // colours.
        if (static_cast<int>(colours.size()) >= limit) {
            break;
        }
    }
    return static_cast<int>(colours.size());
}

HostWindow::HostWindow(int clientWidth, int clientHeight) {
    RegisterWindowClassOnce();
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, clientWidth, clientHeight};
    // Grows the rectangle by borders and caption, which makes left and top negative; hence the
    // differences used as the window's size.
    AdjustWindowRect(&frame, style, FALSE);
    window_ = CreateWindowExA(0, WindowClassName, "zq_visual test host", style, 40, 40, frame.right - frame.left,
                              frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window_ != nullptr) {
        ShowWindow(window_, SW_SHOWNORMAL);
        UpdateWindow(window_);
        PumpMessages();
    }
}

HostWindow::~HostWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
        PumpMessages();
    }
}

bool HostWindow::PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The quit is remembered and the queue still emptied, so this and every later call return
        // false.
        if (message.message == WM_QUIT) {
            quitSeen_ = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return !quitSeen_;
}

WindowPicture HostWindow::Capture() const {
    WindowPicture picture;
    RECT client{};
    if (window_ == nullptr || !GetClientRect(window_, &client)) {
        // Each failure returns a picture with `captured` false and no pixels.
        return picture;
    }
    picture.width = client.right - client.left;
    picture.height = client.bottom - client.top;
    if (picture.width <= 0 || picture.height <= 0) {
        return picture;
    }

    HDC windowDc = GetDC(window_);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (windowDc != nullptr && memoryDc != nullptr && section != nullptr && bits != nullptr) {
        HGDIOBJ previous = SelectObject(memoryDc, section);
        if (BitBlt(memoryDc, 0, 0, picture.width, picture.height, windowDc, 0, 0, SRCCOPY)) {
            // GDI may batch its calls; the blit must be finished before the bitmap's memory is
            // read directly.
            GdiFlush();
            const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
            picture.pixels.resize(count);
            // Rows of 32-bit pixels carry no padding, so one copy takes the whole picture.
            std::memcpy(picture.pixels.data(), bits, count * sizeof(uint32_t));
            picture.captured = true;
        }
        // The bitmap must leave the device context before it can be deleted.
        SelectObject(memoryDc, previous);
    }
    if (section != nullptr) {
        DeleteObject(section);
    }
    if (memoryDc != nullptr) {
        DeleteDC(memoryDc);
    }
    if (windowDc != nullptr) {
        ReleaseDC(window_, windowDc);
    }
    return picture;
}
