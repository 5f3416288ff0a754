// The player's window: a real top-level window with a black background, its message pump,
// and a copy of what its client area shows, read back with GDI.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

// What the client area showed: 32-bit pixels, top row first.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x..RRGGBB: the top byte is whatever the screen leaves there
    bool captured = false;
    // Pixels with any non-zero colour channel.
    int CountLitPixels() const;
    // Distinct colours seen, capped at `limit` (enough to tell a picture from a flat fill).
    int CountColours(int limit) const;
};

class HostWindow {
public:
    HostWindow(int clientWidth, int clientHeight);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return window_; }
    // Dispatches every waiting message of this thread; returns false once WM_QUIT was seen.
    bool PumpMessages();
    // Copies the client area as it is on screen now (GetDC, BitBlt into a DIB section).
    WindowPicture Capture() const;

private:
    HWND window_ = nullptr;
    bool quitSeen_ = false;
};
