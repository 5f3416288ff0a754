/*
 * Turns the command-line arguments into a ToolRequest and supplies the help texts.
 * ParseCommandLine settles the command and any request for help, then ParseArguments walks the
 * remaining arguments once, storing each option as it is met. Checks that need the whole line,
 * such as the number of inputs against the kind of output, come after that walk. The first mistake
 * ends parsing with a message and can leave the request partly filled.
 */
#include "apps/zqtex/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "apps/zqtex/format_names.h"
#include "pixels/surface_loading.h"

namespace {

constexpr char OverviewText[] =
    "usage: zqtex info FILE [--json] [image options]\n"
    "       zqtex convert FILE -o OUT.dds|OUT.png [options]\n"
    "       zqtex convert FILE... -o DIR/ [--to dds|png] [--jobs N] [options]\n"
    "The module's texture loader as a command: info describes an image as the loader reads it;\n"
    "convert makes a texture of it on a software device and writes that texture.\n"
    "zqtex info --help and zqtex convert --help list each command's options.\n";

// HelpText appends this to the help of both commands, so the shared options are worded once.
constexpr char ImageOptions[] =
    "image options:\n"
    "  --max-image-side N       widest and tallest picture decoded (default 65536)\n"
    "  --max-image-pixels N     most pixels in a picture decoded (default 67108864)\n";

constexpr char InfoHelp[] =
    "usage: zqtex info FILE [--json] [image options]\n"
    "Describes an image: its size, mip levels and the format the loader decodes it to, then the\n"
    "container, the stored colour type and depth, palette, transparency, compression, interlacing,\n"
    "orientation, cube faces and file size.\n"
    "  --json                   the same as one JSON object\n";

// The defaults named here are plain text. They have to be kept in step by hand with the initial
// values in ToolRequest and DeviceLimits, such as 4096 for --max-size.
constexpr char ConvertHelp[] =
    "usage: zqtex convert FILE -o OUT.dds|OUT.png [options]\n"
    "       zqtex convert FILE... -o DIR/ [--to dds|png] [--jobs N] [options]\n"
    "Makes a texture of the image and writes every level as DDS, or one level as PNG. With a\n"
    "folder for -o (ending in /, or an existing folder) each input becomes DIR/NAME.dds or .png,\n"
    "converted in parallel. Changes the loader makes to the request are told on standard error.\n"
    "  --to dds|png             the kind of file a folder receives (default dds)\n"
    "  --jobs N                 files converted at once (default: one per processor)\n"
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
    "  --max-size N             largest texture side, at least 1 (default 4096)\n"
    "  --max-aspect N           largest ratio of the sides (default 0: any)\n"
    "  --formats LIST           comma-separated formats the device offers (default: all)\n";

}  // namespace

const char* HelpText(ToolRequest::Command command) {
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // for the caller.
    static const std::string Info = std::string(InfoHelp) + ImageOptions;
    static const std::string Convert = std::string(ConvertHelp) + ImageOptions;
    static const std::string Overview = std::string(OverviewText);
    switch (command) {
    case ToolRequest::Command::Info: return Info.c_str();
    case ToolRequest::Command::Convert: return Convert.c_str();
    case ToolRequest::Command::Help: break;
    }
    return Overview.c_str();
}

namespace {

// Accepts a whole string that is one number no greater than limit; *value is written only on
// success. The leading sign is refused by hand because strtoull takes "-1" and wraps it to a huge
// value.
bool ParseNumber(const std::string& text, unsigned long long limit, unsigned long long* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoull reports overflow through errno but does not clear it on success, so an old error
    // would be mistaken for a new one.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" is 16, "16" is 16 and "010" is octal 8. Hexadecimal
    // without 0x, such as "FF00FF00", is refused, and so is trailing text as in "12px", where end
    // stops at the p.
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > limit) {
        return false;
    }
    *value = parsed;
    return true;
}

// Cuts at commas. An empty text gives no parts and a comma at the very end adds none, but an empty
// part elsewhere is kept: "a,,b" gives "a", "" and "b".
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

// The first part must be a filter type and the others flags, in any order. *filter is written only
// when every part is known, so a refused text leaves it as it was.
bool ParseFilter(const std::string& text, DWORD* filter) {
    const std::vector<std::string> parts = Split(text);
    if (parts.empty()) {
        return false;
    }
    static const char* const Types[] = {"none", "point", "linear", "triangle", "box"};
    DWORD value = 0;
    // Relies on the ImageFilter types following None one by one in the order of Types: "linear" is
    // entry 2 and becomes None + 2. None itself must not be 0, since 0 means below that no type
    // matched.
    for (DWORD i = 0; i < 5; ++i) {
        if (parts[0] == Types[i]) {
            value = ImageFilter::None + i;
        }
    }
    if (value == 0) {
        return false;
    }
    // Flags are or-ed together, so repeating one changes nothing. An empty part, as in
    // "linear,,dither", matches no flag and is refused.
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

namespace {

// The bare word "help" counts through this test only, which is applied to the first argument;
// later on it can be a file name.
bool IsHelp(const std::string& argument) { return argument == "--help" || argument == "-h" || argument == "help"; }

// False also when the path does not exist or cannot be examined.
bool IsFolder(const std::string& path) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Reads the arguments after the command; false with a message on a mistake.
bool ParseArguments(const std::vector<std::string>& arguments, bool info, ToolRequest* request, std::string* error) {
    // Starts at 1 because arguments[0] is the command.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool imageOption = option == "--max-image-side" || option == "--max-image-pixels";
        // Checked before any value is read, so "info a.png --width 5" complains about --width and
        // not about the 5. Arguments without a leading dash pass and are collected as inputs
        // further down.
        if (info && !imageOption && option != "--json" && !option.empty() && option[0] == '-') {
            *error = "info takes a file, --json and image options, not '" + option + "'";
            return false;
        }
        // Each option that reads value below must be listed here; otherwise value stays empty and
        // the argument after it is parsed on its own.
        const bool takesValue = option == "-o" || option == "--width" || option == "--height" || option == "--mips" ||
                                option == "--format" || option == "--filter" || option == "--mip-filter" ||
                                option == "--colorkey" || option == "--level" || option == "--max-size" ||
                                option == "--max-aspect" || option == "--formats" || option == "--to" ||
                                option == "--dxt-quality" || option == "--jobs" || imageOption;
        std::string value;
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                *error = option + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "-o -x.dds" names a file that
            // starts with a dash. The reference option still refers to the option itself after i
            // moves on.
            value = arguments[++i];
        }
        unsigned long long number = 0;
        // Reads value into a field of whatever integer type target points to. The cast narrows
        // without a check, so limit must fit that type. "--jobs 0" parses but lies below least,
        // which gives "--jobs needs a number from 1 to 1024, not '0'".
        auto numberOption = [&](unsigned long long least, unsigned long long limit, auto* target) {
            if (!ParseNumber(value, limit, &number) || number < least) {
                *error = option + " needs a number from " + std::to_string(least) + " to " + std::to_string(limit) +
                         ", not '" + value + "'";
                return false;
            }
            *target = static_cast<std::remove_pointer_t<decltype(target)>>(number);
            return true;
        };
        if (option == "-o") {
            request->output = value;
        } else if (option == "--json") {
            request->json = true;
        } else if (option == "--to") {
            if (value != "dds" && value != "png") {
                *error = "--to takes dds or png, not '" + value + "'";
                return false;
            }
            request->batchType = value;
        } else if (option == "--jobs") {
            if (!numberOption(1, 1024, &request->jobs)) {
                return false;
            }
        } else if (option == "--width") {
            // The limit stops one short of 0xFFFFFFFF, the field's initial value, so a given width
            // cannot be confused with one left out. Height and mip levels do the same.
            if (!numberOption(0, 0xFFFFFFFEull, &request->width)) {
                return false;
            }
        } else if (option == "--height") {
            if (!numberOption(0, 0xFFFFFFFEull, &request->height)) {
                return false;
            }
        } else if (option == "--mips") {
            if (!numberOption(0, 0xFFFFFFFEull, &request->mipLevels)) {
                return false;
            }
        } else if (option == "--level") {
            if (!numberOption(0, 31, &request->level)) {
                return false;
            }
        } else if (option == "--max-size") {
            // A device whose largest texture has no texels cannot make any.
            if (!numberOption(1, 0xFFFFFFFFull, &request->device.maxSize)) {
                return false;
            }
        } else if (option == "--max-aspect") {
            if (!numberOption(0, 0xFFFFFFFFull, &request->device.maxAspect)) {
                return false;
            }
        } else if (option == "--max-image-side") {
            if (!numberOption(0, 0xFFFFFFFFull, &request->image.MaxSide)) {
                return false;
            }
        } else if (option == "--max-image-pixels") {
            // The limit is the largest 64-bit value, so here only the errno test in ParseNumber
            // can catch a number that is too big.
            if (!numberOption(0, 0xFFFFFFFFFFFFFFFFull, &request->image.MaxPixels)) {
                return false;
            }
        } else if (option == "--colorkey") {
            if (!numberOption(0, 0xFFFFFFFFull, &request->colorKey)) {
                return false;
            }
        } else if (option == "--format") {
            if (!ParseFormatName(value, &request->format)) {
                *error = "unknown format '" + value + "'";
                return false;
            }
        } else if (option == "--filter" || option == "--mip-filter") {
            // Both options share one parser and differ only in the field that receives the result.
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
                // UNKNOWN is a valid name for --format but is refused here, because the list names
                // formats the device offers.
                if (!ParseFormatName(name, &format) || format == D3DFMT_UNKNOWN) {
                    *error = "unknown format '" + name + "' in --formats";
                    return false;
                }
                // Appends, so a second --formats adds to the first. With "DXT1,DXT5" the list
                // gains two entries.
                request->device.formats.push_back(format);
            }
            // Reached with an empty list when the value is an empty string, since Split then gives
            // no names and the loop does not run.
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
        } else {
            // Inputs and options may be mixed in any order; inputs keep the order in which they
            // were given.
            request->inputs.push_back(option);
        }
    }
    if (request->inputs.empty()) {
        *error = arguments[0] + " needs an input file";
        return false;
    }
    if (info) {
        if (request->inputs.size() > 1) {
            *error = "info takes one file ('" + request->inputs[0] + "' and '" + request->inputs[1] + "' given)";
            return false;
        }
        // The checks below concern the output, which info does not have.
        return true;
    }
    if (request->output.empty()) {
        *error = "convert needs an output file (-o OUT.dds, -o OUT.png or -o DIR/)";
        return false;
    }
    // A trailing slash makes it a batch even when the folder does not exist yet, while "-o out" is
    // one only if out is already a folder. A single input can be a batch too. back() needs the
    // check for an empty output above.
    request->batch = request->output.back() == '/' || IsFolder(request->output);
    if (request->inputs.size() > 1 && !request->batch) {
        *error = "several inputs need a folder for -o (ending in /), not '" + request->output + "'";
        return false;
    }
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, ToolRequest* request, std::string* error) {
    // Running the tool with no arguments counts as asking for help, not as a mistake.
    if (arguments.empty() || IsHelp(arguments[0])) {
        request->command = ToolRequest::Command::Help;
        return true;
    }
    if (arguments[0] != "convert" && arguments[0] != "info") {
        *error = "unknown command '" + arguments[0] + "' (zqtex --help lists the commands)";
        return false;
    }
    const bool info = arguments[0] == "info";
    const ToolRequest::Command command = info ? ToolRequest::Command::Info : ToolRequest::Command::Convert;
    // Looks through the whole line before any option is parsed, so "convert --bad --help" shows
    // the help instead of complaining about --bad.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--help" || arguments[i] == "-h") {
            request->command = ToolRequest::Command::Help;
            request->helpFor = command;
            return true;
        }
    }
    request->command = command;
    // The message gets the command in front and a pointer to its help behind, for example
    // "convert: --jobs needs a number from 1 to 1024, not '0' (zqtex convert --help lists the
    // options)".
    if (!ParseArguments(arguments, info, request, error)) {
        *error = arguments[0] + ": " + *error + " (zqtex " + arguments[0] + " --help lists the options)";
        return false;
    }
    return true;
}
