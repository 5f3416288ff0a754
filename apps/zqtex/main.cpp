// zqtex: the module's texture loader as a command. Inspects an image, or turns it into a
// texture of the requested size, mip count and format on a software device with the given
// limits, and writes that texture as DDS (every level) or PNG (one level).
#include <cstdio>
#include <string>
#include <vector>

#include "apps/zqtex/command_line.h"
#include "apps/zqtex/format_names.h"
#include "apps/zqtex/headless_device.h"
#include "apps/zqtex/texture_files.h"
#include "texture/decoded_image.h"
#include "texture/texture_from_memory.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "zqtex: %s\n", message.c_str());
    return 1;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open '" + path + "'";
        return false;
    }
    uint8_t chunk[65536];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + count);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        *error = "cannot read '" + path + "'";
        return false;
    }
    if (bytes->empty()) {
        *error = "'" + path + "' is empty";
        return false;
    }
    if (bytes->size() > 0xFFFFFFFFu) {
        *error = "'" + path + "' is larger than 4 GiB";
        return false;
    }
    return true;
}

std::string HexResult(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(result));
    return text;
}

std::string Explain(HRESULT result) {
    switch (result) {
    case E_UNRECOGNISED_IMAGE:
        return "not an image of a known kind (BMP, TGA, PPM, DDS, JPEG or PNG), or a damaged one";
    case D3DERR_NOTAVAILABLE: return "the device offers no texture format that can hold this image";
    case D3DERR_INVALIDCALL: return "the request is not valid for this image and device";
    case E_OUTOFMEMORY: return "out of memory";
    default: return "texture creation failed (" + HexResult(result) + ")";
    }
}

// A picture refused for its size, told with the limit it broke and how to raise it.
std::string ExplainOversized(const DecodedImage& image) {
    const ImageLimits& limits = image.Limits;
    return "the picture is " + std::to_string(image.Oversized.Width) + " x " + std::to_string(image.Oversized.Height) +
           " pixels, beyond the limit of " + std::to_string(limits.MaxSide) + " pixels a side and " +
           std::to_string(limits.MaxPixels) + " pixels in all (--max-image-side and --max-image-pixels raise it)";
}

bool WasOversized(const DecodedImage& image) { return image.Oversized.Width != 0 || image.Oversized.Height != 0; }

bool EndsWith(const std::string& text, const std::string& tail) {
    if (text.size() < tail.size()) {
        return false;
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if ((c | 0x20) != tail[i] && c != tail[i]) {
            return false;
        }
    }
    return true;
}

int RunInfo(const ToolRequest& request) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(request.input, &bytes, &error)) {
        return Fail(error);
    }
    DecodedImage image;
    image.Limits = request.image;
    ImageInfo info = {};
    const HRESULT result = DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), &info);
    if (FAILED(result)) {
        return Fail("'" + request.input + "': " + (WasOversized(image) ? ExplainOversized(image) : Explain(result)));
    }
    std::printf("width: %u\nheight: %u\ndepth: %u\nmip levels: %u\nformat: %s\n", info.Width, info.Height, info.Depth,
                info.MipLevels, FormatName(info.Format).c_str());
    return 0;
}

int RunConvert(const ToolRequest& request) {
    const bool toDds = EndsWith(request.output, ".dds");
    const bool toPng = EndsWith(request.output, ".png");
    if (!toDds && !toPng) {
        return Fail("the output must end in .dds or .png: '" + request.output + "'");
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(request.input, &bytes, &error)) {
        return Fail(error);
    }
    HeadlessDevice device;
    if (!device.Create(request.device, &error)) {
        return Fail(error);
    }
    TextureLoadOptions options;
    options.Width = request.width;
    options.Height = request.height;
    options.MipLevels = request.mipLevels;
    options.Format = request.format;
    options.Filter = request.filter;
    options.MipFilter = request.mipFilter;
    options.ColorKey = request.colorKey;
    options.Pool = D3DPOOL_MANAGED;
    options.Limits = request.image;
    IDirect3DTexture8* texture = nullptr;
    const DxtQualityScope dxtQuality(request.dxtQuality);
    const HRESULT result = CreateTextureFromImageMemory(device.Device(), bytes.data(), static_cast<UINT>(bytes.size()),
                                                        options, &texture);
    if (FAILED(result)) {
        if (result == E_UNRECOGNISED_IMAGE) {
            // Decoding again stops at the header of a picture refused for its size.
            DecodedImage image;
            image.Limits = request.image;
            if (FAILED(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr)) &&
                WasOversized(image)) {
                return Fail("'" + request.input + "': " + ExplainOversized(image));
            }
        }
        return Fail("'" + request.input + "': " + Explain(result));
    }
    const bool written = toDds ? WriteTextureDds(texture, request.output, &error)
                               : WriteTextureLevelPng(device.Device(), texture, request.level, request.output, &error);
    texture->Release();
    return written ? 0 : Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ToolRequest request;
    std::string error;
    if (!ParseCommandLine(arguments, &request, &error)) {
        std::fprintf(stderr, "zqtex: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    switch (request.command) {
    case ToolRequest::Command::Info: return RunInfo(request);
    case ToolRequest::Command::Convert: return RunConvert(request);
    case ToolRequest::Command::Help: break;
    }
    std::fputs(kUsage, stdout);
    return 0;
}
