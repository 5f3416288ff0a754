/*
 * Puts the loader's failures into words for the command's error messages. DescribeFailure starts
 * from a result code and hands over to DescribeRefusal when the image itself was not recognised;
 * `zqtex info`, which makes no texture, calls DescribeRefusal directly. Neither prints anything,
 * and the caller adds the file name.
 */
#include "apps/zqtex/refusal_message.h"

#include <cstdio>

#include "texture/decoded_image.h"

std::string DescribeRefusal(const ImageRefusal& refusal, const ImageLimits& limits) {
    const std::string container = ContainerName(refusal.Container);
    switch (refusal.Class) {
    case RefusalClass::CutShort: {
        std::string text = "a " + container + " file cut short at byte " + std::to_string(refusal.At);
        // The size is told only when it says more than the place of the cut: At 100 with Needed
        // 128 adds "at least 128 bytes", while Needed 0 or 100 adds nothing.
        if (refusal.Needed > refusal.At) {
            text += " (its headers need at least " + std::to_string(refusal.Needed) + " bytes)";
        }
        return text;
    }
    case RefusalClass::Unsupported: return "a kind of " + container + " that the loader does not read: " + refusal.What;
    case RefusalClass::Damaged: return "a damaged " + container + " file: " + refusal.What;
    case RefusalClass::TooLarge:
        return "the " + container + " picture is " + std::to_string(refusal.Width) + " x " +
               std::to_string(refusal.Height) + " pixels, beyond the limit of " + std::to_string(limits.MaxSide) +
               " pixels a side and " + std::to_string(limits.MaxPixels) +
               " pixels in all (--max-image-side and --max-image-pixels raise it)";
    // Without a recorded reason, the text after the switch says that no known kind of image was
    // found.
    case RefusalClass::None: break;
    }
    return "not an image of a known kind (BMP, TGA, PPM, DDS, JPEG or PNG)";
}

std::string DescribeFailure(HRESULT result, const ImageRefusal& refusal, const ImageLimits& limits) {
    switch (result) {
    // Only this code makes use of `refusal` and `limits`; the other results are described by the
    // code alone.
    case E_UNRECOGNISED_IMAGE: return DescribeRefusal(refusal, limits);
    case D3DERR_NOTAVAILABLE: return "the device offers no texture format that can hold this image";
    case D3DERR_INVALIDCALL: return "the request is not valid for this image and device";
    case E_OUTOFMEMORY: return "out of memory";
    default: break;
    }
    char code[16];
    // The cast gives %X the unsigned value it expects. The result is ten characters and a
    // terminator, which fits in the 16 bytes.
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(result));
    return std::string("texture creation failed (") + code + ")";
}
