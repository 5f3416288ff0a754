// zqtex: the module's texture loader as a command. Inspects an image, or turns it into a
// texture of the requested size, mip count and format on a software device with the given
// limits, and writes that texture as DDS (every level) or PNG (one level).
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/zqtex/batch_convert.h"
#include "apps/zqtex/command_line.h"
#include "apps/zqtex/file_access.h"
#include "apps/zqtex/headless_device.h"
#include "apps/zqtex/image_description.h"
#include "apps/zqtex/refusal_message.h"
#include "apps/zqtex/request_changes.h"
#include "apps/zqtex/texture_files.h"
#include "pixels/pixel_format_table.h"
#include "texture/decoded_image.h"
#include "texture/texture_from_memory.h"

namespace {

// Returns exit status 1, for work that failed. Mistakes in the command line return 2 instead, from
// main and RunConvert.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zqtex: %s\n", message.c_str());
    return 1;
}

void Tell(const std::string& input, const std::string& message) {
    std::fprintf(stderr, "zqtex: '%s': %s\n", input.c_str(), message.c_str());
}

// Compares without regard to the case of letters in `text`, but only if `tail` is lower case:
// "A.DDS" ends with ".dds", while a tail of ".DDS" would not match "a.dds". Setting bit 0x20
// lowers an ASCII letter and leaves the dot as it is.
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
    const std::string& input = request.inputs[0];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadInputFile(input, &bytes, &error)) {
        return Fail(error);
    }
    DecodedImage image;
    image.Limits = request.image;
    ImageInfo info = {};
    if (FAILED(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), &info))) {
        return Fail("'" + input + "': " + DescribeRefusal(image.Refusal, request.image));
    }
    const ImageDescription description = {input, bytes.size(), info, image.Stored};
    const std::string text = request.json ? DescribeAsJson(description) : DescribeAsText(description);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Whether some pixel of the image can read an alpha other than 0xFF.
bool ImageHasAlpha(const std::vector<uint8_t>& bytes, const ImageInfo& info, const ImageLimits& limits) {
    // A format with alpha bits counts at once, without looking at the pixels, so the answer is
    // about what the format can hold.
    if (FindPixelFormat(static_cast<std::uint32_t>(info.Format)).AlphaBits > 0) {
        return true;
    }
    // A P8 pixel has no alpha bits of its own but can take alpha from its palette, so the image is
    // decoded again to look there. All palette entries are tested, whether or not a pixel uses
    // them.
    if (info.Format != D3DFMT_P8) {
        return false;
    }
    DecodedImage image;
    image.Limits = limits;
    if (FAILED(DecodeImage(&image, bytes.data(), static_cast<UINT>(bytes.size()), nullptr)) ||
        image.Palette == nullptr) {
        return false;
    }
    for (UINT i = 0; i < PaletteSize; ++i) {
        if (image.Palette[i].Alpha != 0xFF) {
            return true;
        }
    }
    return false;
}

// Converts one file and returns its exit status. The output's name and writability are checked
// before the input is read and the device made, so a bad target fails early. Each call makes its
// own device, which batch jobs rely on as they call this for every item.
int ConvertOne(const ToolRequest& request, const std::string& input, const std::string& output) {
    const bool toDds = EndsWith(output, ".dds");
    const bool toPng = EndsWith(output, ".png");
    if (!toDds && !toPng) {
        return Fail("the output must end in .dds or .png: '" + output + "'");
    }
    std::string error;
    if (!CheckOutputWritable(output, &error)) {
        return Fail(error);
    }
    std::vector<uint8_t> bytes;
    if (!ReadInputFile(input, &bytes, &error)) {
        return Fail(error);
    }
    HeadlessDevice device;
    if (!device.Create(request.device, &error)) {
        return Fail(error);
    }
    ImageInfo imageInfo = {};
    ImageRefusal refusal;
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
    options.ImageInfoOut = &imageInfo;
    options.RefusalOut = &refusal;
    IDirect3DTexture8* texture = nullptr;
    // A named object, so that it lives past the texture creation below; an unnamed temporary would
    // end with this statement.
    const DxtQualityScope dxtQuality(request.dxtQuality);
    const HRESULT result = CreateTextureFromImageMemory(device.Device(), bytes.data(), static_cast<UINT>(bytes.size()),
                                                        options, &texture);
    if (FAILED(result)) {
        return Fail("'" + input + "': " + DescribeFailure(result, refusal, request.image));
    }
    D3DSURFACE_DESC top = {};
    texture->GetLevelDesc(0, &top);
    const MadeTexture made = {top.Width, top.Height, texture->GetLevelCount(), top.Format};
    // A key of 0 means no colour key, and a key with alpha FF can match an opaque pixel. Only
    // other keys need ImageHasAlpha, which may decode the image a second time; for the rest `true`
    // is passed, and DescribeRequestChanges does not look at it.
    const bool keyed = request.colorKey != 0 && (request.colorKey >> 24) != 0xFF;
    for (const std::string& change :
         DescribeRequestChanges(request, imageInfo, made, !keyed || ImageHasAlpha(bytes, imageInfo, request.image))) {
        Tell(input, change);
    }
    std::string warning;
    const bool written = toDds ? WriteTextureDds(texture, output, &error, &warning)
                               : WriteTextureLevelPng(device.Device(), texture, request.level, output, &error);
    // Released here, after both writers are done with it and before `device` goes out of scope and
    // releases the device.
    texture->Release();
    if (!warning.empty()) {
        std::fprintf(stderr, "zqtex: warning: %s\n", warning.c_str());
    }
    // A warning alone does not change the exit status; only a failed write does.
    return written ? 0 : Fail(error);
}

// NAME of FOLDER/NAME.EXT.
std::string Stem(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A single conversion uses the output as a file path, a batch uses it as a folder. The batch path
// reads output.back() and items[0], so it needs a non-empty output and at least one input.
int RunConvert(const ToolRequest& request) {
    if (!request.batch) {
        return ConvertOne(request, request.inputs[0], request.output);
    }
    const std::string folder = request.output.back() == '/' ? request.output : request.output + "/";
    std::vector<BatchItem> items;
    std::set<std::string> outputs;
    for (const std::string& input : request.inputs) {
        BatchItem item = {input, folder + Stem(input) + "." + request.batchType};
        // Finds clashes before anything is written: x/a.png and y/a.tga would both become a.dds in
        // the output folder, and the later would replace the earlier.
        if (!outputs.insert(item.output).second) {
            std::fprintf(stderr,
                         "zqtex: convert: two inputs would both write '%s' (zqtex convert --help lists the options)\n",
                         item.output.c_str());
            return 2;
        }
        items.push_back(item);
    }
    std::string error;
    // Testing the first output is enough to find an unusable folder before the jobs start;
    // ConvertOne still checks each file.
    if (!MakeOutputFolder(folder, &error) || !CheckOutputWritable(items[0].output, &error)) {
        return Fail(error);
    }
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, hence the final fallback to one
    // job.
    const unsigned jobs = request.jobs != 0 ? request.jobs : processors != 0 ? processors : 1;
    return RunBatch(items, jobs,
                    [&request](const BatchItem& item) { return ConvertOne(request, item.input, item.output); });
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    ToolRequest request;
    std::string error;
    // A command line that cannot be parsed ends with 2, apart from the 1 of a failed conversion.
    if (!ParseCommandLine(arguments, &request, &error)) {
        std::fprintf(stderr, "zqtex: %s\n", error.c_str());
        return 2;
    }
    switch (request.command) {
    case ToolRequest::Command::Info: return RunInfo(request);
    case ToolRequest::Command::Convert: return RunConvert(request);
    // Help leaves the switch to print its text on standard output and end with 0.
    case ToolRequest::Command::Help: break;
    }
    std::fputs(HelpText(request.helpFor), stdout);
    return 0;
}
