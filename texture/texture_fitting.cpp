/*
 * Turns a texture request into a size, level count and format the device reports it supports. The
 * size is clamped and rounded in steps that build on each other, and the level count follows from
 * the final size. The format is then chosen by walking the format table, asking the device about
 * each texture format and ranking the substitutes with FormatCost. Results stay in locals until
 * the end, so a failed call leaves the caller's values as they were.
 */
#include "texture/texture_fitting.h"

#include <cstdint>

#include "pixels/pixel_format_table.h"
#include "pixels/surface_loading.h"

namespace {

// The largest DWORD, above any sum of channel costs, so it cannot be mistaken for a real cost.
constexpr DWORD Unusable = 0xFFFFFFFFu;
constexpr DWORD AcceptedUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL;

// Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, but 12 & 11 is 8. Zero
// would pass the bit test and is excluded separately.
bool IsPowerOfTwo(UINT value) { return value != 0 && (value & (value - 1)) == 0; }

// Rounds up, so 300 gives 512 and 0 gives 1. The loop stops at 0x80000000 because one more shift
// would wrap to 0 and never end.
UINT NextPowerOfTwo(UINT value) {
    UINT result = 1;
    while (result < value && result < 0x80000000u) {
        result <<= 1;
    }
    return result;
}

// The longer side decides, as the chain runs until both sides are 1: 256 by 64 has 9 levels.
UINT FullChainLength(UINT width, UINT height) {
    UINT side = width > height ? width : height;
    UINT levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// With 8 bits requested, 5 offered cost 3 * 65536 and none cost 0x1000000. With 5 requested, 8
// offered cost 3; with none requested, any number costs 0x100.
DWORD ChannelCost(DWORD requested, DWORD candidate) {
    if (candidate > requested) {
        return requested == 0 ? 0x100u : candidate - requested;
    }
    if (candidate < requested) {
        return candidate == 0 ? 0x1000000u : (requested - candidate) * 65536u;
    }
    return 0;
}

}  // namespace

DWORD FormatCost(const PixelFormatInfo& requested, const PixelFormatInfo& candidate) {
    if (candidate.CanSubstitute == 0) {
        return Unusable;
    }
    // Formats of different classes do not replace each other, except that a colour format may
    // stand in for a palettized or luminance one.
    if (requested.Class != candidate.Class) {
        const bool colourServesRequest = candidate.Class == FormatClass::Color &&
                                         (requested.Class == FormatClass::Palettized ||
                                          requested.Class == FormatClass::Luminance);
        if (!colourServesRequest) {
            return Unusable;
        }
    }
    // Five channels at most 0x1000000 each: the sum stays below 2^32 - 1.
    return ChannelCost(requested.LumaBits, candidate.LumaBits) + ChannelCost(requested.AlphaBits, candidate.AlphaBits) +
           ChannelCost(requested.RedBits, candidate.RedBits) + ChannelCost(requested.GreenBits, candidate.GreenBits) +
           ChannelCost(requested.BlueBits, candidate.BlueBits);
}

HRESULT FitTextureRequest(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* mipLevels, DWORD usage,
                          D3DFORMAT* format, D3DPOOL pool) {
    if (device == nullptr || width == nullptr || height == nullptr || mipLevels == nullptr || format == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The default must become 0 before the mask test below, which accepts only the two listed
    // usage bits.
    if (usage == USE_DEFAULT) {
        usage = 0;
    }
    if ((usage & ~AcceptedUsage) != 0 ||
        (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)) {
        return D3DERR_INVALIDCALL;
    }

    IDirect3D8* direct3d = nullptr;
    // GetDirect3D adds a reference, so each path after its success has to release it.
    HRESULT result = device->GetDirect3D(&direct3d);
    if (FAILED(result)) {
        return result;
    }
    D3DCAPS8 caps = {};
    D3DDISPLAYMODE mode = {};
    result = device->GetDeviceCaps(&caps);
    if (SUCCEEDED(result)) {
        result = device->GetDisplayMode(&mode);
    }
    if (FAILED(result)) {
        direct3d->Release();
        return result;
    }

    UINT w = *width == 0 ? 1 : *width;
    UINT h = *height == 0 ? 1 : *height;
    // A limit of 0 is no limit: no device can make a texture of width 0.
    if (caps.MaxTextureWidth != 0 && w > caps.MaxTextureWidth) {
        w = caps.MaxTextureWidth;
    }
    if (caps.MaxTextureHeight != 0 && h > caps.MaxTextureHeight) {
        h = caps.MaxTextureHeight;
    }
    // Held in 64 bits so that multiplying by a side cannot overflow. With a ratio of 8, 1024 by 16
    // becomes 128 by 16. A square-only device is treated as ratio 1, and a reported ratio of 0
    // sets no limit.
    const uint64_t aspect = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps.MaxTextureAspectRatio;
    if (aspect != 0) {
        if (w > aspect * h) {
            w = static_cast<UINT>(aspect * h);
        }
        if (h > aspect * w) {
            h = static_cast<UINT>(aspect * w);
        }
    }
    // Rounding comes after the clamps and goes upwards: 300 by 200 becomes 512 by 256.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    // DXT formats store blocks of 4 by 4 texels, so each side becomes a multiple of 4 and at least
    // 4; 5 becomes 8.
    if (IsDxtFormat(*format)) {
        w = w < 4 ? 4 : (w + 3u) & ~3u;
        h = h < 4 ? 4 : (h + 3u) & ~3u;
    }

    UINT levels = 1;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) && IsPowerOfTwo(w) && IsPowerOfTwo(h)) {
        const UINT full = FullChainLength(w, h);
        const UINT requested = *mipLevels;
        // A request for 12 levels at 256 by 64 is cut to the full 9. Without mipmap support, or
        // with a side that is not a power of two, the single level set above stands.
        levels = (requested == 0 || requested == USE_DEFAULT || requested > full) ? full : requested;
    }

    const PixelFormatInfo& wanted = FindPixelFormat(static_cast<std::uint32_t>(*format));
    const PixelFormatInfo* best = nullptr;
    DWORD bestCost = Unusable;
    for (const PixelFormatInfo& row : PixelFormatTable()) {
        if (row.IsTextureFormat == 0) {
            continue;
        }
        const auto rowFormat = static_cast<D3DFORMAT>(row.Format);
        if (FAILED(direct3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, mode.Format, usage,
                                               D3DRTYPE_TEXTURE, rowFormat))) {
            continue;
        }
        // An exact match ends the search whatever was found before, and is taken even if the row
        // may not serve as a substitute.
        if (rowFormat == *format) {
            best = &row;
            break;
        }
        if (row.CanSubstitute == 0) {
            continue;
        }
        const DWORD cost = FormatCost(wanted, row);
        if (cost == Unusable) {
            continue;
        }
        // Equal costs go to the format with fewer bits per pixel; if those are equal too, the
        // earlier row stays.
        if (best == nullptr || cost < bestCost || (cost == bestCost && row.BitsPerPixel < best->BitsPerPixel)) {
            best = &row;
            bestCost = cost;
        }
    }
    direct3d->Release();
    if (best == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    *width = w;
    *height = h;
    *mipLevels = levels;
    *format = static_cast<D3DFORMAT>(best->Format);
    return D3D_OK;
}
