// Texture creation from arbitrary bytes on the software device. Inputs are kept small, since
// every call fits, converts and filters a whole texture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/zqtex/headless_device.h"
#include "tests/fuzz/fuzz_input.h"
#include "texture/texture_from_memory.h"

namespace {

constexpr size_t LargestInput = 4096;

// One device for the whole run: making one per input would dominate the time.
IDirect3DDevice8* SharedDevice() {
    static HeadlessDevice* device = [] {
        auto* made = new HeadlessDevice;
        std::string error;
        if (!made->Create(DeviceLimits{}, &error)) {
            std::fprintf(stderr, "no software device: %s\n", error.c_str());
            std::abort();
        }
        return made;
    }();
    return device->Device();
}

// The options a call uses, chosen by the input's length so that mutations reach each of them
// without changing the image bytes: defaults, a colour key, resampling to an odd size, and a
// forced 16-bit format with dithering and a box-filtered chain.
TextureLoadOptions OptionsFor(size_t size, ImageInfo* info) {
    TextureLoadOptions options;
    options.ImageInfoOut = info;
    switch (size % 4) {
    case 1: options.ColorKey = 0xFF000000; break;
    case 2:
        options.Width = 5;
        options.Height = 3;
        options.Filter = ImageFilter::Triangle;
        options.MipFilter = ImageFilter::Point;
        break;
    case 3:
        options.Format = D3DFMT_A4R4G4B4;
        options.Filter = ImageFilter::Linear | ImageFilter::Dither;
        options.MipFilter = ImageFilter::Box;
        break;
    default: break;
    }
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > LargestInput) {
        return 0;
    }
    const FuzzInput input(data, size);
    IDirect3DDevice8* device = SharedDevice();
    IDirect3DTexture8* texture = nullptr;
    ImageInfo info = {};
    const TextureLoadOptions options = OptionsFor(size, &info);
    const HRESULT result = CreateTextureFromImageMemory(device, input.Data(), input.Size(), options, &texture);
    if (SUCCEEDED(result) != (texture != nullptr)) {
        std::fprintf(stderr, "result 0x%08X does not match the texture handed back\n", static_cast<unsigned>(result));
        std::abort();
    }
    if (texture != nullptr) {
        texture->Release();
    }
    return 0;
}
