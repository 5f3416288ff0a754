#include "texture/texture_from_memory.h"

#include <cstring>

#include "pixels/pixel_format_table.h"
#include "texture/mip_generation.h"
#include "texture/texture_fitting.h"

namespace {

// With a colour key the texture needs an alpha channel to show the keyed texels as clear.
D3DFORMAT DefaultFormat(D3DFORMAT decoded, bool colourKeyed) {
    if (!colourKeyed) {
        return decoded == D3DFMT_R8G8B8 ? D3DFMT_X8R8G8B8 : decoded;
    }
    switch (decoded) {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    // Green has six bits in R5G6B5, so the one-bit-alpha format with five would lose precision;
    // the 32-bit format keeps it.
    case D3DFMT_R5G6B5: return D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R3G3B2:
    // One alpha bit can tell keyed from unkeyed, and five bits per channel hold the source's five,
    // four or fewer.
    case D3DFMT_X4R4G4B4: return D3DFMT_A1R5G5B5;
    case D3DFMT_L8: return D3DFMT_A8L8;
    default: return decoded;
    }
}

bool HasTranslucentEntry(const PaletteEntry* palette) {
    for (UINT i = 0; i < PaletteSize; ++i) {
        if (palette[i].Alpha != 0xFF) {
            return true;
        }
    }
    return false;
}

// Everything one creation holds; the destructor releases it on every path.
struct CreationState {
    DecodedImage decoded;
    IDirect3DTexture8* texture = nullptr;
    IDirect3DTexture8* staging = nullptr;

    ~CreationState() {
        if (staging != nullptr) {
            staging->Release();
        }
        // Null after a successful creation, since the reference has then passed to the caller.
        if (texture != nullptr) {
            texture->Release();
        }
    }
};

HRESULT LoadLevel(IDirect3DTexture8* target, UINT level, const DecodedImage& image,
                  const PaletteEntry* destinationPalette, const PaletteEntry* sourcePalette, DWORD filter,
                  D3DCOLOR colourKey) {
    IDirect3DSurface8* surface = nullptr;
    // GetSurfaceLevel adds a reference to the surface, so it is released below whether or not the
    // load succeeds.
    HRESULT result = target->GetSurfaceLevel(level, &surface);
    if (FAILED(result)) {
        return result;
    }
    result = LoadSurfaceFromMemory(surface, destinationPalette, nullptr, image.Pixels, image.Format, image.Pitch,
                                   sourcePalette, &image.Rect, filter, colourKey);
    surface->Release();
    return result;
}

// The request with every default settled and the colour key moved into the palette, as far
// as it can be known before the device is asked.
struct TexturePlan {
    UINT width = 0;
    UINT height = 0;
    UINT mipLevels = 0;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD filter = 0;
    DWORD mipFilter = 0;
    bool levelFromLevel = false;  // further levels each from the level above, not from the image
    D3DCOLOR colourKey = 0;       // 0 once a palette has taken the key
    PaletteEntry localPalette[PaletteSize];
};

UINT CountLevels(const DecodedImage& image) {
    UINT count = 0;
    for (const DecodedImage* level = &image; level != nullptr; level = level->NextLevel) {
        ++count;
    }
    return count;
}

const DecodedImage& LastLevel(const DecodedImage& image) {
    const DecodedImage* last = &image;
    while (last->NextLevel != nullptr) {
        last = last->NextLevel;
    }
    return *last;
}

void ChooseFilters(const DecodedImage& image, const TextureLoadOptions& options, TexturePlan& plan) {
    const bool signedSource = FindPixelFormat(static_cast<std::uint32_t>(image.Format)).Class == FormatClass::Signed;
    plan.filter = options.Filter != USE_DEFAULT ? options.Filter : DefaultImageFilter(image.Format);
    plan.mipFilter = options.MipFilter != USE_DEFAULT ? options.MipFilter
                     : signedSource                   ? ImageFilter::Point
                                                      : ImageFilter::Box;
    plan.levelFromLevel = FilterType(plan.filter) == ImageFilter::None ||
                          FilterType(plan.mipFilter) == ImageFilter::Point ||
                          FilterType(plan.mipFilter) == ImageFilter::Box;
}

// A palettised image is keyed in its palette alone; any other image keeps the key and an
// opaque white palette.
void KeyPalette(const DecodedImage& image, TexturePlan& plan) {
    if (image.Palette == nullptr) {
        std::memset(plan.localPalette, 0xFF, sizeof(plan.localPalette));
        return;
    }
    const D3DCOLOR colourKey = plan.colourKey;
    // The key in palette byte order (red, green, blue, alpha).
    const PaletteEntry key = {static_cast<BYTE>(colourKey >> 16), static_cast<BYTE>(colourKey >> 8),
                              static_cast<BYTE>(colourKey), static_cast<BYTE>(colourKey >> 24)};
    for (UINT i = 0; i < PaletteSize; ++i) {
        const PaletteEntry& entry = image.Palette[i];
        const bool keyed = colourKey != 0 && entry.Red == key.Red && entry.Green == key.Green &&
                           entry.Blue == key.Blue && entry.Alpha == key.Alpha;
        plan.localPalette[i] = keyed ? PaletteEntry{0, 0, 0, 0} : entry;
    }
    plan.colourKey = 0;
}

// Hands the keyed palette out, or, when nobody takes it, turns a palettised format into a
// direct one.
void SettlePalettisedFormat(const DecodedImage& image, const TextureLoadOptions& options, TexturePlan& plan) {
    if (options.PaletteOut != nullptr) {
        std::memcpy(options.PaletteOut, plan.localPalette, sizeof(plan.localPalette));
    } else if (plan.format == D3DFMT_A8P8) {
        plan.format = D3DFMT_A8R8G8B8;
    } else if (plan.format == D3DFMT_P8) {
        // The keyed palette decides: entries the colour key cleared need the alpha channel too.
        plan.format = (image.Palette != nullptr && HasTranslucentEntry(plan.localPalette)) ? D3DFMT_A8R8G8B8
                                                                                           : D3DFMT_X8R8G8B8;
    }
}

void PlanTexture(const DecodedImage& image, const TextureLoadOptions& options, TexturePlan& plan) {
    plan.width = (options.Width == 0 || options.Width == USE_DEFAULT) ? static_cast<UINT>(image.Rect.right)
                                                                      : options.Width;
    plan.height = (options.Height == 0 || options.Height == USE_DEFAULT) ? static_cast<UINT>(image.Rect.bottom)
                                                                         : options.Height;
    plan.mipLevels = options.MipLevels;
    // USE_DEFAULT means no usage bits, for the device as for the fitting.
    plan.usage = options.Usage == USE_DEFAULT ? 0 : options.Usage;
    plan.colourKey = options.ColorKey;
    plan.format = options.Format == D3DFMT_UNKNOWN ? DefaultFormat(image.Format, plan.colourKey != 0) : options.Format;
    ChooseFilters(image, options, plan);
    KeyPalette(image, plan);
    SettlePalettisedFormat(image, options, plan);
}

// Fits the plan to the device and creates the texture, and for the default pool the staging
// texture that receives the pixels. Returns the texture the levels go into.
HRESULT CreateTextures(IDirect3DDevice8* device, D3DPOOL pool, TexturePlan& plan, CreationState& state,
                       IDirect3DTexture8** target) {
    HRESULT result = FitTextureRequest(device, &plan.width, &plan.height, &plan.mipLevels, plan.usage, &plan.format,
                                       pool);
    if (FAILED(result)) {
        return result;
    }
    result = device->CreateTexture(plan.width, plan.height, plan.mipLevels, plan.usage, plan.format, pool,
                                   &state.texture);
    if (FAILED(result)) {
        state.texture = nullptr;
        return result;
    }
    if (pool == D3DPOOL_DEFAULT) {
        result = device->CreateTexture(plan.width, plan.height, plan.mipLevels, 0, plan.format, D3DPOOL_SYSTEMMEM,
                                       &state.staging);
        if (FAILED(result)) {
            state.staging = nullptr;
            return result;
        }
    }
    *target = state.staging != nullptr ? state.staging : state.texture;
    return D3D_OK;
}

// The n-th decoded level into the n-th of the texture's levels, as far as both go; *filled
// receives how many levels were filled.
HRESULT LoadImageLevels(IDirect3DTexture8* target, UINT textureLevels, const DecodedImage& image,
                        const TextureLoadOptions& options, const TexturePlan& plan, UINT* filled) {
    UINT level = 0;
    for (const DecodedImage* source = &image; source != nullptr && level < textureLevels;
         source = source->NextLevel, ++level) {
        const HRESULT result = LoadLevel(target, level, *source, options.PaletteOut, plan.localPalette, plan.filter,
                                         plan.colourKey);
        if (FAILED(result)) {
            return result;
        }
    }
    *filled = level;
    return D3D_OK;
}

// The levels below the filled ones: each from the level above it, or each from the image's
// last level.
HRESULT MakeFurtherMips(IDirect3DTexture8* target, UINT textureLevels, const DecodedImage& image,
                        const TextureLoadOptions& options, const TexturePlan& plan, UINT filled) {
    if (filled >= textureLevels) {
        return D3D_OK;
    }
    if (plan.levelFromLevel) {
        return GenerateMipLevels(target, plan.localPalette, CountLevels(image) - 1, plan.mipFilter);
    }
    const DecodedImage& last = LastLevel(image);
    HRESULT result = D3D_OK;
    for (UINT level = filled; level < textureLevels && SUCCEEDED(result); ++level) {
        result = LoadLevel(target, level, last, options.PaletteOut, plan.localPalette, plan.mipFilter, plan.colourKey);
    }
    return result;
}

}  // namespace

HRESULT CreateTextureFromImageMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                     const TextureLoadOptions& options, IDirect3DTexture8** texture) {
    if (device == nullptr || data == nullptr || size == 0 || texture == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    CreationState state;
    state.decoded.Limits = options.Limits;
    HRESULT result = DecodeImage(&state.decoded, data, size, options.ImageInfoOut);
    if (FAILED(result)) {
        if (options.RefusalOut != nullptr) {
            *options.RefusalOut = state.decoded.Refusal;
        }
        return result;
    }
    const DecodedImage& image = state.decoded;
    TexturePlan plan;
    PlanTexture(image, options, plan);
    IDirect3DTexture8* target = nullptr;
    result = CreateTextures(device, options.Pool, plan, state, &target);
    if (FAILED(result)) {
        return result;
    }
    const UINT textureLevels = target->GetLevelCount();
    UINT filled = 0;
    result = LoadImageLevels(target, textureLevels, image, options, plan, &filled);
    if (SUCCEEDED(result)) {
        result = MakeFurtherMips(target, textureLevels, image, options, plan, filled);
    }
    if (SUCCEEDED(result) && state.staging != nullptr) {
        result = device->UpdateTexture(state.staging, state.texture);
    }
    if (FAILED(result)) {
        return result;
    }
    *texture = state.texture;
    state.texture = nullptr;
    return D3D_OK;
}

HRESULT CreateTextureFromImageMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                     IDirect3DTexture8** texture) {
    // Default options name the managed pool, so this path fills the texture directly, without a
    // staging copy.
    return CreateTextureFromImageMemory(device, data, size, TextureLoadOptions{}, texture);
}
