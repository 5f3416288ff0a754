#include "apps/zqtex/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "apps/zqtex/format_names.h"
#include "pixels/surface_loading.h"

const char* const kUsage =
    "usage: zqtex info FILE [image options]\n"
    "       zqtex convert FILE -o OUT.dds|OUT.png [options]\n"
    "image options:\n"
    "  --max-image-side N       widest and tallest picture decoded (default 65536)\n"
    "  --max-image-pixels N     most pixels in a picture decoded (default 67108864)\n"
    "texture options:\n"
    "  --width N --height N     texture size (default: the image's)\n"
    "  --mips N                 mip levels (default 0: the full chain)\n"
    "  --format NAME            texture format, e.g. A8R8G8B8, R5G6B5, DXT1 (default: from the image)\n"
    "  --filter F, --mip-filter F\n"
    "                           none|point|linear|triangle|box, with ,dither ,clamp-u ,clamp-v ,clamp-w ,clamp\n"
    "  --colorkey 0xAARRGGBB    colour that becomes transparent black\n"
    "  --level N                the level a PNG output shows (default 0)\n"
    "  --dxt-quality default|best  best: closer DXT colours, several times slower\n"
    "device options:\n"
    "  --pow2 --square --no-mipmaps\n"
    "  --max-size N --max-aspect N\n"
    "  --formats LIST           comma-separated formats the device offers (default: all)\n";

namespace {

bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > limit) {
        return false;
    }
    *value = parsed;
    return true;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, ',')) {
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

bool ParseFilter(const std::string& text, DWORD* filter) {
    const std::vector<std::string> parts = Split(text);
    if (parts.empty()) {
        return false;
    }
    static const char* const kTypes[] = {"none", "point", "linear", "triangle", "box"};
    DWORD value = 0;
    for (DWORD i = 0; i < 5; ++i) {
        if (parts[0] == kTypes[i]) {
            value = ImageFilter::None + i;
        }
    }
    if (value == 0) {
        return false;
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i] == "dither") {
            value |= ImageFilter::Dither;
        } else if (parts[i] == "clamp-u") {
            value |= ImageFilter::ClampU;
        } else if (parts[i] == "clamp-v") {
            value |= ImageFilter::ClampV;
        } else if (parts[i] == "clamp-w") {
            value |= ImageFilter::ClampW;
        } else if (parts[i] == "clamp") {
            value |= ImageFilter::ClampU | ImageFilter::ClampV;
        } else {
            return false;
        }
    }
    *filter = value;
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, ToolRequest* request, std::string* error) {
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h" || arguments[0] == "help") {
        request->command = ToolRequest::Command::Help;
        return true;
    }
    if (arguments[0] != "convert" && arguments[0] != "info") {
        *error = "unknown command '" + arguments[0] + "'";
        return false;
    }
    const bool info = arguments[0] == "info";
    request->command = info ? ToolRequest::Command::Info : ToolRequest::Command::Convert;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool imageOption = option == "--max-image-side" || option == "--max-image-pixels";
        if (info && !imageOption && !option.empty() && option[0] == '-') {
            *error = "info takes one file and image options, not '" + option + "'";
            return false;
        }
        const bool takesValue = option == "-o" || option == "--width" || option == "--height" || option == "--mips" ||
                                option == "--format" || option == "--filter" || option == "--mip-filter" ||
                                option == "--colorkey" || option == "--level" || option == "--max-size" ||
                                option == "--max-aspect" || option == "--formats" || option == "--dxt-quality" ||
                                imageOption;
        std::string value;
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                *error = option + " needs a value";
                return false;
            }
            value = arguments[++i];
        }
        unsigned long long number = 0;
        auto numberOption = [&](unsigned long long limit, auto* target) {
            if (!ParseNumber(value, limit, &number)) {
                *error = option + " needs a number up to " + std::to_string(limit) + ", not '" + value + "'";
                return false;
            }
            *target = static_cast<std::remove_pointer_t<decltype(target)>>(number);
            return true;
        };
        if (option == "-o") {
            request->output = value;
        } else if (option == "--width") {
            if (!numberOption(0xFFFFFFFEull, &request->width))
                return false;
        } else if (option == "--height") {
            if (!numberOption(0xFFFFFFFEull, &request->height))
                return false;
        } else if (option == "--mips") {
            if (!numberOption(0xFFFFFFFEull, &request->mipLevels))
                return false;
        } else if (option == "--level") {
            if (!numberOption(31, &request->level))
                return false;
        } else if (option == "--max-size") {
            if (!numberOption(0xFFFFFFFFull, &request->device.maxSize))
                return false;
        } else if (option == "--max-aspect") {
            if (!numberOption(0xFFFFFFFFull, &request->device.maxAspect))
                return false;
        } else if (option == "--max-image-side") {
            if (!numberOption(0xFFFFFFFFull, &request->image.MaxSide))
                return false;
        } else if (option == "--max-image-pixels") {
            if (!numberOption(0xFFFFFFFFFFFFFFFFull, &request->image.MaxPixels))
                return false;
        } else if (option == "--colorkey") {
            if (!numberOption(0xFFFFFFFFull, &request->colorKey))
                return false;
        } else if (option == "--format") {
            if (!ParseFormatName(value, &request->format)) {
                *error = "unknown format '" + value + "'";
                return false;
            }
        } else if (option == "--filter" || option == "--mip-filter") {
            if (!ParseFilter(value, option == "--filter" ? &request->filter : &request->mipFilter)) {
                *error = "unknown filter '" + value + "' (none, point, linear, triangle or box, then flags)";
                return false;
            }
        } else if (option == "--dxt-quality") {
            if (value != "default" && value != "best") {
                *error = "--dxt-quality is default or best, not '" + value + "'";
                return false;
            }
            request->dxtQuality = value == "best" ? DxtQuality::Best : DxtQuality::Default;
        } else if (option == "--formats") {
            for (const std::string& name : Split(value)) {
                D3DFORMAT format = D3DFMT_UNKNOWN;
                if (!ParseFormatName(name, &format) || format == D3DFMT_UNKNOWN) {
                    *error = "unknown format '" + name + "' in --formats";
                    return false;
                }
                request->device.formats.push_back(format);
            }
            if (request->device.formats.empty()) {
                *error = "--formats needs at least one format";
                return false;
            }
        } else if (option == "--pow2") {
            request->device.powerOfTwo = true;
        } else if (option == "--square") {
            request->device.squareOnly = true;
        } else if (option == "--no-mipmaps") {
            request->device.noMipmaps = true;
        } else if (!option.empty() && option[0] == '-') {
            *error = "unknown option '" + option + "'";
            return false;
        } else if (request->input.empty()) {
            request->input = option;
        } else {
            *error = "more than one input file ('" + request->input + "' and '" + option + "')";
            return false;
        }
    }
    if (request->input.empty()) {
        *error = arguments[0] + " needs an input file";
        return false;
    }
    if (!info && request->output.empty()) {
        *error = "convert needs an output file (-o OUT.dds or -o OUT.png)";
        return false;
    }
    return true;
}
