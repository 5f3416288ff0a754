// zqvis: drives the visualisation module as a player does. For now it renders offline: each
// chosen effect from generated audio into PNG frames and a contact sheet.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/zqvis/contact_sheet.h"
#include "apps/zqvis/offline_renderer.h"

namespace {

constexpr int EffectKinds = 7;

struct Options {
    std::vector<int> effects;
    OfflineRenderRequest request;
    std::string outputDir = "zqvis-demo";
    std::string modulePath;
    bool writeFrames = true;
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: zqvis [options]\n"
                 "Renders effects of the zq_visual module from generated audio into PNG files.\n"
                 "With no options it renders every effect the module carries (a short demo).\n\n"
                 "  --effect N|all     effect kind 0 to 6, or all (default all)\n"
                 "  --frames N         frames per effect, 1 to 10000 (default 48)\n"
                 "  --size WxH         frame size, 16x16 to 4096x4096 (default 320x240)\n"
                 "  --out DIR          output folder (default zqvis-demo)\n"
                 "  --sheet-only       write only the contact sheet of each effect\n"
                 "  --module PATH      the module library to load (default: the one built with zqvis,\n"
                 "                     or $ZQ_VISUAL_MODULE)\n"
                 "  --help             this text\n");
}

bool ParseInt(const std::string& text, int low, int high, int* value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = arg + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            std::exit(0);
        } else if (arg == "--effect") {
            if (!value(&text)) {
                return false;
            }
            int kind = 0;
            if (text == "all") {
                options->effects.clear();
            } else if (ParseInt(text, 0, EffectKinds - 1, &kind)) {
                options->effects.push_back(kind);
            } else {
                *error = "--effect takes 0 to 6 or all, not '" + text + "'";
                return false;
            }
        } else if (arg == "--frames") {
            if (!value(&text) || !ParseInt(text, 1, 10000, &options->request.frames)) {
                *error = error->empty() ? "--frames takes a number from 1 to 10000" : *error;
                return false;
            }
        } else if (arg == "--size") {
            if (!value(&text)) {
                return false;
            }
            const auto x = text.find('x');
            if (x == std::string::npos || !ParseInt(text.substr(0, x), 16, 4096, &options->request.width) ||
                !ParseInt(text.substr(x + 1), 16, 4096, &options->request.height)) {
                *error = "--size takes WxH with each side 16 to 4096, not '" + text + "'";
                return false;
            }
        } else if (arg == "--out") {
            if (!value(&options->outputDir)) {
                return false;
            }
        } else if (arg == "--module") {
            if (!value(&options->modulePath)) {
                return false;
            }
        } else if (arg == "--sheet-only") {
            options->writeFrames = false;
        } else {
            *error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    return true;
}

std::string DefaultModulePath() {
    if (const char* fromEnvironment = std::getenv("ZQ_VISUAL_MODULE")) {
        return fromEnvironment;
    }
    return ZQ_DEFAULT_MODULE_PATH;
}

bool Save(const std::string& path, const RgbaImage& image) {
    std::string error;
    if (!WritePng(path, image, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 2;
    }
    const bool allEffects = options.effects.empty();
    if (allEffects) {
        for (int kind = 0; kind < EffectKinds; ++kind) {
            options.effects.push_back(kind);
        }
    }
    ModuleLibrary module;
    const std::string modulePath = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    if (!module.Load(modulePath, &error)) {
        std::fprintf(stderr, "zqvis: %s\n", error.c_str());
        return 1;
    }
    std::error_code made;
    std::filesystem::create_directories(options.outputDir, made);
    if (made) {
        std::fprintf(stderr, "zqvis: cannot create %s: %s\n", options.outputDir.c_str(), made.message().c_str());
        return 1;
    }
    // The effects make the player's own folder current while they start, so every file is
    // written through a path that does not depend on the current directory.
    const std::string outputFolder = std::filesystem::absolute(options.outputDir).string();

    int rendered = 0;
    int failed = 0;
    for (const int kind : options.effects) {
        OfflineRenderRequest request = options.request;
        request.effect = kind;
        std::vector<RgbaImage> frames;
        OfflineRenderer renderer(module);
        const bool ok = renderer.Render(
            request, &frames,
            [kind](int done, int total) {
                std::fprintf(stderr, "\reffect %d: frame %d/%d", kind, done, total);
                std::fflush(stderr);
            },
            &error);
        if (!ok) {
            std::fprintf(stderr, "%seffect %d: %s\n", frames.empty() ? "" : "\n", kind, error.c_str());
            ++failed;
            continue;
        }
        std::fprintf(stderr, "\n");
        const std::string prefix = outputFolder + "/effect" + std::to_string(kind);
        bool saved = true;
        if (options.writeFrames) {
            for (std::size_t f = 0; f < frames.size() && saved; ++f) {
                char name[32];
                std::snprintf(name, sizeof name, "_frame%04zu.png", f);
                saved = Save(prefix + name, frames[f]);
            }
        }
        saved = saved && Save(prefix + "_sheet.png", MakeContactSheet(frames, 8, 2));
        if (!saved) {
            return 1;
        }
        std::printf("effect %d: %zu frames of %dx%d in %s\n", kind, frames.size(), request.width, request.height,
                    options.outputDir.c_str());
        ++rendered;
    }
    if (rendered == 0) {
        std::fprintf(stderr, "zqvis: no effect could be rendered\n");
        return 1;
    }
    // In the demo, effects this build does not carry yet are reported above but are no failure.
    return allEffects || failed == 0 ? 0 : 1;
}
