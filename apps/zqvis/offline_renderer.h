// Renders effects of the module into images without a screen: a window of our own receives the
// frames, and the virtual clock makes every frame's moment exact.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "apps/zqvis/module_library.h"

struct OfflineRenderRequest {
    int effect = 0;
    int frames = 48;
    int width = 320;
    int height = 240;
    unsigned frameMilliseconds = 40;  // 25 frames a second
    unsigned bands = 576;             // bytes in each data block
};

class OfflineRenderer {
public:
    explicit OfflineRenderer(ModuleLibrary& module) : module_(module) {}

    // Renders the request's frames; `progress` is told after each one. On failure returns false
    // and says why in *error.
    bool Render(const OfflineRenderRequest& request, std::vector<RgbaImage>* frames,
                const std::function<void(int done, int total)>& progress, std::string* error);

private:
    ModuleLibrary& module_;
};
