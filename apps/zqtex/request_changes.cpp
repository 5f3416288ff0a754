/*
 * Compares a convert request with the texture that came out and explains each difference. Format,
 * size, mip count and colour key are checked in that order, each adding at most one message, so an
 * empty result means there is nothing to tell. The reasons are worked out from the request's
 * device limits and the finished texture, not reported by the loader, so they have to follow the
 * loader's rules when those change.
 */
#include "apps/zqtex/request_changes.h"

#include <cstdio>

#include "apps/zqtex/format_names.h"
#include "pixels/pixel_format_table.h"

namespace {

// Both 0 and 0xFFFFFFFF count as leaving the choice to the loader, so they are not compared with
// the result.
bool Given(UINT value) { return value != 0 && value != 0xFFFFFFFFu; }

std::string Size(UINT width, UINT height) { return std::to_string(width) + "x" + std::to_string(height); }

// An empty list means that --formats set no restriction, in step with HeadlessDevice::Create,
// which then keeps the default formats. True therefore does not prove that the device has the
// format.
bool Offers(const DeviceLimits& device, D3DFORMAT format) {
    if (device.formats.empty()) {
        return true;
    }
    for (D3DFORMAT offered : device.formats) {
        if (offered == format) {
            return true;
        }
    }
    return false;
}

// The device limits and format rules that can account for a size change.
std::string SizeReasons(const ToolRequest& request, UINT askedWidth, UINT askedHeight, const MadeTexture& made) {
    std::vector<std::string> reasons;
    const DeviceLimits& device = request.device;
    if (askedWidth > device.maxSize || askedHeight > device.maxSize) {
        reasons.push_back("the device's largest side is " + std::to_string(device.maxSize) + " (--max-size)");
    }
    if (device.squareOnly) {
        // A square texture meets any aspect limit, so that limit is named only when squares are
        // not required. A maxAspect of 0 means no limit.
        reasons.push_back("the device takes square textures only (--square)");
    } else if (device.maxAspect != 0) {
        reasons.push_back("the device's sides differ at most " + std::to_string(device.maxAspect) +
                          " times (--max-aspect)");
    }
    if (device.powerOfTwo) {
        reasons.push_back("the device takes powers of two only (--pow2)");
    }
    if (IsDxtFormat(made.format)) {
        reasons.push_back(FormatName(made.format) + " is stored in blocks of 4x4");
    }
    std::string text;
    for (const std::string& reason : reasons) {
        // The first reason is joined to the sentence with a colon and later ones with semicolons;
        // with no reasons the text stays empty and the sentence ends at the size.
        text += (text.empty() ? ": " : "; ") + reason;
    }
    return text;
}

}  // namespace

std::vector<std::string> DescribeRequestChanges(const ToolRequest& request, const ImageInfo& image,
                                                const MadeTexture& made, bool imageHasAlpha) {
    std::vector<std::string> changes;
    // D3DFMT_UNKNOWN leaves the format to the loader, so whatever was made is as asked.
    if (request.format != D3DFMT_UNKNOWN && request.format != made.format) {
        const bool palettised = request.format == D3DFMT_P8 || request.format == D3DFMT_A8P8;
        // The palettised case comes first because its reason holds even if the device offers the
        // format. The last reason covers a format that --formats does not rule out.
        const char* why = palettised ? ": the loader makes colour textures of palettised requests unless the caller "
                                       "takes the palette"
                          : !Offers(request.device, request.format) ? ": the device does not offer it (--formats)"
                                                                    : ": the device cannot make it";
        changes.push_back(FormatName(request.format) + " asked, " + FormatName(made.format) + " made" + why);
    }
    // A side that was not given is measured against the image's own, so a default size is still
    // reported when the device forced another.
    const UINT askedWidth = Given(request.width) ? request.width : image.Width;
    const UINT askedHeight = Given(request.height) ? request.height : image.Height;
    if (askedWidth != made.width || askedHeight != made.height) {
        // "Stretched" needs both sides at least as large as asked: 100x60 made as 128x64 is
        // stretched, while 300x100 made as 256x128 is fitted because the width shrank.
        const bool larger = made.width >= askedWidth && made.height >= askedHeight;
        changes.push_back(Size(askedWidth, askedHeight) + (larger ? " stretched to " : " fitted to ") +
                          Size(made.width, made.height) + SizeReasons(request, askedWidth, askedHeight, made));
    }
    if (Given(request.mipLevels) && request.mipLevels != made.levels) {
        // The device limit is tested first, since it too leaves a single level. The last case is a
        // request for more than the chain has: 10 levels asked of a 64x64 texture give 7, from 64
        // down to 1.
        const char* why = request.device.noMipmaps ? ": the device has no mipmaps (--no-mipmaps)"
                          : made.levels == 1       ? ": only textures whose sides are powers of two have mipmaps"
                                                   : ": the full chain of the texture";
        changes.push_back(std::to_string(request.mipLevels) + " mip levels asked, " + std::to_string(made.levels) +
                          " made" + why);
    }
    // The same test as `keyed` in ConvertOne, which relies on it when it passes `true` unchecked;
    // change both together. For the key 0x00FF00FF the message suggests 0xFFFF00FF.
    if (request.colorKey != 0 && (request.colorKey >> 24) != 0xFF && !imageHasAlpha) {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "the colour key 0x%08X matches nothing: the image has no alpha, so every pixel reads alpha FF "
                      "(0x%08X would match)",
                      request.colorKey, request.colorKey | 0xFF000000u);
        changes.push_back(text);
    }
    return changes;
}
