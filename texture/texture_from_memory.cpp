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
    case D3DFMT_R5G6B5: return D3DFMT_A8R8G8B8;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R3G3B2:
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
        if (texture != nullptr) {
            texture->Release();
        }
    }
};

HRESULT LoadLevel(IDirect3DTexture8* target, UINT level, const DecodedImage& image,
                  const PaletteEntry* destinationPalette, const PaletteEntry* sourcePalette, DWORD filter,
                  D3DCOLOR colourKey) {
    IDirect3DSurface8* surface = nullptr;
    HRESULT result = target->GetSurfaceLevel(level, &surface);
    if (FAILED(result)) {
        return result;
    }
    result = LoadSurfaceFromMemory(surface, destinationPalette, nullptr, image.Pixels, image.Format, image.Pitch,
                                   sourcePalette, &image.Rect, filter, colourKey);
    surface->Release();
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
    UINT decodedLevels = 0;
    const DecodedImage* lastDecoded = nullptr;
    for (const DecodedImage* level = &image; level != nullptr; level = level->NextLevel) {
        ++decodedLevels;
        lastDecoded = level;
    }

    UINT width = (options.Width == 0 || options.Width == USE_DEFAULT) ? static_cast<UINT>(image.Rect.right)
                                                                      : options.Width;
    UINT height = (options.Height == 0 || options.Height == USE_DEFAULT) ? static_cast<UINT>(image.Rect.bottom)
                                                                         : options.Height;
    D3DCOLOR colourKey = options.ColorKey;
    D3DFORMAT format = options.Format == D3DFMT_UNKNOWN ? DefaultFormat(image.Format, colourKey != 0) : options.Format;

    const bool signedSource = FindPixelFormat(static_cast<std::uint32_t>(image.Format)).Class == FormatClass::Signed;
    const DWORD filter = options.Filter != USE_DEFAULT ? options.Filter : DefaultImageFilter(image.Format);
    const DWORD mipFilter = options.MipFilter != USE_DEFAULT ? options.MipFilter
                            : signedSource                   ? ImageFilter::Point
                                                             : ImageFilter::Box;
    const bool levelFromLevel = FilterType(filter) == ImageFilter::None ||
                                FilterType(mipFilter) == ImageFilter::Point ||
                                FilterType(mipFilter) == ImageFilter::Box;

    PaletteEntry localPalette[PaletteSize];
    if (image.Palette != nullptr) {
        // The key in palette byte order (red, green, blue, alpha); keying then happens in the palette only.
        const PaletteEntry key = {static_cast<BYTE>(colourKey >> 16), static_cast<BYTE>(colourKey >> 8),
                                  static_cast<BYTE>(colourKey), static_cast<BYTE>(colourKey >> 24)};
        for (UINT i = 0; i < PaletteSize; ++i) {
            const PaletteEntry& entry = image.Palette[i];
            const bool keyed = colourKey != 0 && entry.Red == key.Red && entry.Green == key.Green &&
                               entry.Blue == key.Blue && entry.Alpha == key.Alpha;
            localPalette[i] = keyed ? PaletteEntry{0, 0, 0, 0} : entry;
        }
        colourKey = 0;
    } else {
        std::memset(localPalette, 0xFF, sizeof(localPalette));
    }

    if (options.PaletteOut != nullptr) {
        std::memcpy(options.PaletteOut, localPalette, sizeof(localPalette));
    } else if (format == D3DFMT_A8P8) {
        format = D3DFMT_A8R8G8B8;
    } else if (format == D3DFMT_P8) {
        // The keyed palette decides: entries the colour key cleared need the alpha channel too.
        format = (image.Palette != nullptr && HasTranslucentEntry(localPalette)) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }

    // USE_DEFAULT means no usage bits, for the device as for the fitting.
    const DWORD usage = options.Usage == USE_DEFAULT ? 0 : options.Usage;
    UINT mipLevels = options.MipLevels;
    result = FitTextureRequest(device, &width, &height, &mipLevels, usage, &format, options.Pool);
    if (FAILED(result)) {
        return result;
    }
    result = device->CreateTexture(width, height, mipLevels, usage, format, options.Pool, &state.texture);
    if (FAILED(result)) {
        state.texture = nullptr;
        return result;
    }
    if (options.Pool == D3DPOOL_DEFAULT) {
        result = device->CreateTexture(width, height, mipLevels, 0, format, D3DPOOL_SYSTEMMEM, &state.staging);
        if (FAILED(result)) {
            state.staging = nullptr;
            return result;
        }
    }
    IDirect3DTexture8* target = state.staging != nullptr ? state.staging : state.texture;
    const UINT textureLevels = target->GetLevelCount();

    UINT level = 0;
    for (const DecodedImage* source = &image; source != nullptr && level < textureLevels;
         source = source->NextLevel, ++level) {
        result = LoadLevel(target, level, *source, options.PaletteOut, localPalette, filter, colourKey);
        if (FAILED(result)) {
            return result;
        }
    }
    if (level < textureLevels) {
        if (levelFromLevel) {
            result = GenerateMipLevels(target, localPalette, decodedLevels - 1, mipFilter);
        } else {
            for (; level < textureLevels && SUCCEEDED(result); ++level) {
                result = LoadLevel(target, level, *lastDecoded, options.PaletteOut, localPalette, mipFilter, colourKey);
            }
        }
        if (FAILED(result)) {
            return result;
        }
    }
    if (state.staging != nullptr) {
        result = device->UpdateTexture(state.staging, state.texture);
        if (FAILED(result)) {
            return result;
        }
    }
    *texture = state.texture;
    state.texture = nullptr;
    return D3D_OK;
}

HRESULT CreateTextureFromImageMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                     IDirect3DTexture8** texture) {
    return CreateTextureFromImageMemory(device, data, size, TextureLoadOptions{}, texture);
}
