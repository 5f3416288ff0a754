// The window a live visualisation is shown in (SDL2), and the keys as visualiser users know
// them: N / P or Right / Left next and previous effect, the digits choose one, F or a double
// click full screen, Space pause, H or F1 the keys, Q / Esc quit.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "apps/common/png_image.h"

struct WindowCommand {
    enum Kind { None, Next, Previous, Choose, FullScreen, Pause, Keys, Quit, Resized } kind = None;
    int effect = 0;  // Choose
    int width = 0;   // Resized
    int height = 0;
};

// What one SDL event asks of the player.
WindowCommand CommandForEvent(const SDL_Event& event);

class PlayerWindow {
public:
    PlayerWindow() = default;
    ~PlayerWindow();
    PlayerWindow(const PlayerWindow&) = delete;
    PlayerWindow& operator=(const PlayerWindow&) = delete;

    // Opens a resizable window; false with the reason (no display, most often) in *error.
    bool Open(const std::string& title, int width, int height, std::string* error);
    void SetTitle(const std::string& title);
    void ToggleFullScreen();
    // What is written over the picture, at its top-left corner, unscaled; an empty image for
    // nothing.
    void SetOverlay(const RgbaImage& overlay);
    // Shows an X8R8G8B8 frame scaled to the window, and the overlay over it.
    void Show(const std::vector<uint8_t>& pixels, int width, int height);
    uint32_t Id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* overlay_ = nullptr;
    int overlayWidth_ = 0;
    int overlayHeight_ = 0;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool fullScreen_ = false;
};
