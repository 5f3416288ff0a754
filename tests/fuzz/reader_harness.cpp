// One reader on arbitrary bytes; ZQ_FUZZ_READER names the DecodedImage member under test.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/touch_decoded_image.h"
#include "texture/decoded_image.h"

namespace {
volatile unsigned g_touched;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzInput input(data, size);
    DecodedImage image;
    if (SUCCEEDED(image.ZQ_FUZZ_READER(input.Data(), input.Size()))) {
        g_touched = TouchDecodedImage(image);
    }
    return 0;
}
