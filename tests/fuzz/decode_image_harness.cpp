// The whole dispatch: whichever reader accepts the bytes, the record and the description it
// hands back must agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/touch_decoded_image.h"
#include "texture/decoded_image.h"

namespace {

// Writing the result to a volatile keeps the compiler from dropping the walk over the decoded
// memory.
volatile unsigned g_touched;

// Aborting is what makes the fuzzer count the input as a failure and keep it.
[[noreturn]] void Disagreement(const char* what) {
    std::fprintf(stderr, "DecodeImage: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input(data, size);
    DecodedImage image;
    ImageInfo info;
    // A fixed non-zero pattern, so that a failed decode which clears or partly fills the
    // description is noticed.
    std::memset(&info, 0xA5, sizeof(info));
    const ImageInfo untouched = info;
    const HRESULT result = DecodeImage(&image, input.Data(), input.Size(), &info);
    if (FAILED(result)) {
        if (result != E_UNRECOGNISED_IMAGE) {
            Disagreement("a failure other than E_UNRECOGNISED_IMAGE");
        }
        if (std::memcmp(&info, &untouched, sizeof(info)) != 0) {
            Disagreement("the description was written on failure");
        }
        if (image.Pixels != nullptr || image.Palette != nullptr || image.NextLevel != nullptr ||
            image.NextFace != nullptr) {
            Disagreement("a failed decode left memory in the record");
        }
        return 0;
    }
    g_touched = TouchDecodedImage(image);
    UINT levels = 0;
    // The base image counts as a level, so a picture without a chain gives 1.
    for (const DecodedImage* level = &image; level != nullptr; level = level->NextLevel) {
        ++levels;
    }
    // Right and bottom stand for width and height, which holds only for a rectangle starting at 0,
    // 0.
    if (info.Width != static_cast<UINT>(image.Rect.right) || info.Height != static_cast<UINT>(image.Rect.bottom) ||
        info.Depth != 1 || info.MipLevels != levels || info.Format != image.Format) {
        Disagreement("the description differs from the record");
    }
    return 0;
}
