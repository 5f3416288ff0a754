/*
 * Translates SDL events into player commands and draws the picture with its overlay.
 * CommandForEvent touches no window: the caller carries out the command, which keeps the keys
 * apart from their effects. PlayerWindow holds the picture and the overlay as two textures of one
 * renderer, so Open must succeed before anything is drawn. SetOverlay just stores its texture; it
 * reaches the screen with the next Show, which draws the whole window anew.
 */
#include "apps/zqvis/player_window.h"

WindowCommand CommandForEvent(const SDL_Event& event) {
    WindowCommand command;
    switch (event.type) {
    case SDL_QUIT: command.kind = WindowCommand::Quit; break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL counts the clicks, so the second press of a double click switches at once, without
        // waiting for the release.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2) {
            command.kind = WindowCommand::FullScreen;
        }
        break;
    case SDL_WINDOWEVENT:
        // SIZE_CHANGED also comes when the program itself changes the size, as with full screen,
        // where SDL_WINDOWEVENT_RESIZED is for changes from outside.
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            command.kind = WindowCommand::Resized;
            command.width = event.window.data1;
            command.height = event.window.data2;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_n || key == SDLK_RIGHT) {
            command.kind = WindowCommand::Next;
        } else if (key == SDLK_p || key == SDLK_LEFT) {
            command.kind = WindowCommand::Previous;
        } else if (key >= SDLK_0 && key <= SDLK_9) {
            command.kind = WindowCommand::Choose;
            // The digits' key codes follow one another, so the difference is the effect's number;
            // the caller checks that it exists.
            command.effect = static_cast<int>(key - SDLK_0);
        } else if (key == SDLK_f) {
            command.kind = WindowCommand::FullScreen;
        } else if (key == SDLK_SPACE) {
            command.kind = WindowCommand::Pause;
        } else if (key == SDLK_h || key == SDLK_F1) {
            command.kind = WindowCommand::Keys;
        } else if (key == SDLK_q || key == SDLK_ESCAPE) {
            command.kind = WindowCommand::Quit;
        }
        break;
    }
    default: break;
    }
    return command;
}

namespace {

constexpr int OverlayInset = 12;

}  // namespace

// Textures go before the renderer they belong to, and the renderer before its window. The null
// checks cover an Open that failed halfway.
PlayerWindow::~PlayerWindow() {
    if (overlay_ != nullptr) {
        SDL_DestroyTexture(overlay_);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

bool PlayerWindow::Open(const std::string& title, int width, int height, std::string* error) {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        *error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void PlayerWindow::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void PlayerWindow::ToggleFullScreen() {
    fullScreen_ = !fullScreen_;
    // The desktop kind of full screen keeps the display's mode and stretches the window over it; 0
    // returns to a window.
    SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void PlayerWindow::SetOverlay(const RgbaImage& overlay) {
    // The old overlay goes first, so an empty image, or one whose pixels do not fit its size,
    // leaves nothing over the picture.
    if (overlay_ != nullptr) {
        SDL_DestroyTexture(overlay_);
        overlay_ = nullptr;
    }
    if (overlay.width <= 0 || overlay.height <= 0 ||
        overlay.pixels.size() !=
            static_cast<std::size_t>(overlay.width) * static_cast<std::size_t>(overlay.height) * 4) {
        return;
    }
    overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, overlay.width,
                                 overlay.height);
    if (overlay_ == nullptr) {
        return;
    }
    // Blending lets the picture show through where the overlay's alpha is below full.
    SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(overlay_, nullptr, overlay.pixels.data(), overlay.width * 4);
    overlayWidth_ = overlay.width;
    overlayHeight_ = overlay.height;
}

void PlayerWindow::Show(const std::vector<uint8_t>& pixels, int width, int height) {
    // The texture is kept from frame to frame and made again only for a new frame size. If that
    // fails, texture_ stays null and the next Show tries again.
    if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = width;
        textureHeight_ = height;
        if (texture_ == nullptr) {
            return;
        }
    }
    // SDL's RGB888 takes four bytes a pixel, one of them unused, hence a row of width * 4 bytes:
    // 3200 for a width of 800.
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), width * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    if (overlay_ != nullptr) {
        // Drawn after the picture and at its own size, so the text stays equally large however the
        // frame is scaled.
        const SDL_Rect place{OverlayInset, OverlayInset, overlayWidth_, overlayHeight_};
        SDL_RenderCopy(renderer_, overlay_, nullptr, &place);
    }
    SDL_RenderPresent(renderer_);
}
