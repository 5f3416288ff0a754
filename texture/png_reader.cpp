// PNG images through libpng, read from memory. libpng's errors jump back to the point set on
// its read structure; no C++ object with a destructor may live across the jump.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "texture/decoded_image.h"

namespace {

constexpr double ScreenGamma = 2.2;
// Ancillary chunks are read whole before they are judged; none that matters here is large.
constexpr png_alloc_size_t ChunkBytesLimit = 8u << 20;
// This caps how many ancillary chunks libpng will keep for one image.
constexpr png_uint_32 ChunkCountLimit = 1000;
// Chunks whose content nothing here uses: skipped unread, whatever length they claim (libpng
// would otherwise take a text chunk's whole claimed length at once).
constexpr char UnusedChunks[] = "tEXt\0zTXt\0iTXt\0eXIf\0sPLT\0tIME\0pHYs\0oFFs\0pCAL\0sCAL\0hIST";
// Each name takes five bytes, four letters and a zero, and the literal's own terminator completes
// the last one: 55 bytes give 11 names. A name of another length would shift all those after it.
constexpr int UnusedChunkCount = static_cast<int>(sizeof(UnusedChunks) / 5);
constexpr size_t SignatureBytes = 8;

// PNG stores its integers most significant byte first, so 00 00 01 00 reads as 256. Each byte is
// widened before the shift so that a high top bit cannot overflow a signed int. The caller must
// have four bytes available.
uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

struct PngSource {
    png_const_bytep next;
    size_t remaining;
    // DecodePng reads this after the jump to tell data that ended early from data that is damaged.
    bool ranOut;  // a read asked for bytes past the end
};

// libpng calls this for every read and expects exactly length bytes or no return at all. png_error
// leaves through JumpBack, so the copy below runs only when enough bytes remain.
void ReadFromMemory(png_structp png, png_bytep destination, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->remaining) {
        source->ranOut = true;
        png_error(png, "read error");
    }
    std::memcpy(destination, source->next, length);
    source->next += length;
    source->remaining -= length;
}

// The library's words for a fatal error, kept for the refusal.
struct ErrorText {
    char text[sizeof(ImageRefusal::What)];
};

void JumpBack(png_structp png, png_const_charp message) {
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    if (error != nullptr && message != nullptr) {
        // ErrorText starts zeroed and the last byte is never written, so a message that is too
        // long is cut but stays terminated.
        std::strncpy(error->text, message, sizeof(error->text) - 1);
    }
    // libpng requires its error handler not to return. The value 1 makes setjmp in DecodePng
    // return a second time, into its failure branch.
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The byte count per pixel that DecodePng expects of libpng's output; the default covers the
// one-byte formats L8 and P8.
UINT ChannelsOf(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_A8L8: return 2;
    default: return 1;
    }
}

// The state a jump must not lose lives outside the function that calls setjmp.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytepp rows = nullptr;
    PngSource source = {nullptr, 0, false};
    ErrorText error = {};
    png_color rawPalette[PNG_MAX_PALETTE_LENGTH] = {};
    int paletteCount = 0;
    double fileGamma = 0;
    bool gammaSet = false;

    // This runs in ReadPng's frame once DecodePng has returned, whether normally or after a jump.
    // The row table holds only pointers into the image's pixels, so freeing it leaves the pixels
    // alone.
    ~PngReadState() {
        if (png != nullptr) {
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        }
        std::free(rows);
    }
};

const char* ColourTypeName(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return "greyscale";
    case PNG_COLOR_TYPE_RGB: return "RGB";
    case PNG_COLOR_TYPE_PALETTE: return "palette";
    case PNG_COLOR_TYPE_GRAY_ALPHA: return "greyscale and alpha";
    case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
    default: return "unknown";
    }
}

constexpr ImageContainer Png = ImageContainer::Png;

// Runs the whole libpng part. Only plain data is in scope here when libpng jumps back.
HRESULT DecodePng(DecodedImage* image, PngReadState* state, UINT size) {
    // Locals changed after setjmp have no dependable value once libpng jumps back, so this branch
    // reads only the parameters and what they point to. It must come before the libpng calls
    // below, since any of them may jump.
    if (setjmp(png_jmpbuf(state->png)) != 0) {
        if (state->source.ranOut) {
            return image->RefuseCutShort(Png, size, 0);
        }
        return image->Refuse(Png, RefusalClass::Damaged, E_FAIL, "%s", state->error.text);
    }
    png_structp png = state->png;
    png_infop info = state->info;
    png_set_read_fn(png, &state->source, ReadFromMemory);
    const uint32_t side = image->Limits.MaxSide < PNG_UINT_31_MAX ? image->Limits.MaxSide : PNG_UINT_31_MAX;
    png_set_user_limits(png, side, side);
    png_set_chunk_malloc_max(png, ChunkBytesLimit);
    png_set_chunk_cache_max(png, ChunkCountLimit);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, reinterpret_cast<png_const_bytep>(UnusedChunks),
                                UnusedChunkCount);
    // Reads up to the first image data, so the palette, transparency and gamma chunks that precede
    // it can be queried below. The limits and the skip list must be set before this call.
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    // A first choice by colour type; transparency and the filler byte may still widen it below.
    D3DFORMAT format = D3DFMT_UNKNOWN;
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: format = D3DFMT_L8; break;
    case PNG_COLOR_TYPE_RGB: format = D3DFMT_R8G8B8; break;
    case PNG_COLOR_TYPE_PALETTE: format = D3DFMT_P8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: format = D3DFMT_A8L8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: format = D3DFMT_A8R8G8B8; break;
    default: return image->Refuse(Png, RefusalClass::Damaged, E_FAIL, "colour type %d", colourType);
    }
    if (width > INT32_MAX || height > INT32_MAX) {
        return image->Refuse(Png, RefusalClass::Damaged, E_FAIL, "a width of %u and a height of %u", width, height);
    }
    // ReadPng makes this check early only when the header stands where it expects it; here it
    // applies to the size libpng has parsed.
    if (!image->AdmitSize(Png, width, height)) {
        return E_FAIL;
    }
    StoredImageFacts& stored = image->Stored;
    // These facts describe the file, so they are taken before any transformation is applied:
    // 16-bit RGBA gives 64 bits per pixel although 32 are delivered.
    stored.ColourType = ColourTypeName(colourType);
    stored.BitsPerSample = static_cast<uint32_t>(bitDepth);
    stored.BitsPerPixel = static_cast<uint32_t>(bitDepth) * png_get_channels(png, info);
    stored.Transparency = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    stored.Compression = "deflate";
    stored.Interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

    if (bitDepth == 16) {
        png_set_strip_16(png);
    }
    // Packing gives each 1, 2 or 4-bit sample a byte of its own without changing its value, which
    // is right for palette indices. Grey must also be scaled to the full range: a 2-bit 2 becomes
    // 170.
    if (bitDepth < 8) {
        png_set_packing(png);
        if (colourType == PNG_COLOR_TYPE_GRAY) {
            png_set_expand(png);
        }
    }
    int srgbIntent = 0;
    // An sRGB chunk takes precedence, and the samples then stay as they are. Otherwise the file's
    // gamma is applied; 0.45455 times 2.2 is about 1, which changes next to nothing.
    if (png_get_sRGB(png, info, &srgbIntent) == 0 && png_get_gAMA(png, info, &state->fileGamma) != 0) {
        png_set_gamma(png, ScreenGamma, state->fileGamma);
        state->gammaSet = true;
    }
    // Expansion turns the transparent colour into an alpha channel, so the format must gain one
    // too. Palette images are left out because expansion would replace their indices with colours;
    // their alphas go into the palette at the end.
    if (format != D3DFMT_P8 && png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
        png_set_expand(png);
        if (format == D3DFMT_R8G8B8) {
            format = D3DFMT_A8R8G8B8;
        } else if (format == D3DFMT_L8) {
            format = D3DFMT_A8L8;
        }
    }
    // PNG delivers red first, while these Direct3D formats hold blue in the lowest byte.
    if (format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8) {
        png_set_bgr(png);
    }
    // Only RGB without transparency still has this format here. The fourth byte is set to 0xFF to
    // fill out the 32-bit pixel.
    if (format == D3DFMT_R8G8B8) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        format = D3DFMT_X8R8G8B8;
    }
    // The palette as stored; the gamma table below is the only correction applied to it.
    if (format == D3DFMT_P8 && png_get_valid(png, info, PNG_INFO_PLTE) != 0) {
        png_colorp palette = nullptr;
        if (png_get_PLTE(png, info, &palette, &state->paletteCount) != 0 && palette != nullptr) {
            if (state->paletteCount > PNG_MAX_PALETTE_LENGTH) {
                state->paletteCount = PNG_MAX_PALETTE_LENGTH;
            }
            // The copy must be made before png_read_update_info, because libpng may correct its
            // own palette for gamma when it sets up the transformations, and the table below would
            // then correct it twice.
            std::memcpy(state->rawPalette, palette, sizeof(png_color) * static_cast<size_t>(state->paletteCount));
        }
    }

    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        stored.PaletteEntries = static_cast<uint32_t>(state->paletteCount);
    }

    // All transformations must be requested before this call. From here on libpng reports the
    // channels and row bytes of the converted rows.
    png_read_update_info(png, info);
    if (png_get_channels(png, info) != ChannelsOf(format)) {
        return image->Refuse(Png, RefusalClass::Unsupported, E_FAIL, "%u channels after expansion",
                             png_get_channels(png, info));
    }
    const size_t pitch = png_get_rowbytes(png, info);
    // Dividing back exposes a product that wrapped in size_t: with 32 bits, 65536 times 65536
    // gives 0, and 0 / 65536 is not the pitch. A height of 0 is replaced by 1 to avoid dividing by
    // zero.
    if (pitch > UINT32_MAX || pitch * height / (height == 0 ? 1 : height) != pitch) {
        return image->Refuse(Png, RefusalClass::Unsupported, E_FAIL, "more than 4 GiB of pixels");
    }
    image->Format = format;
    image->Pitch = static_cast<UINT>(pitch);
    image->Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (!image->AllocatePixels(pitch * height, false)) {
        return E_OUTOFMEMORY;
    }
    // Plain malloc, owned by the state, so that the table is still freed if png_read_image jumps.
    state->rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * (height == 0 ? 1 : height)));
    if (state->rows == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        state->rows[y] = image->Pixels + y * pitch;
    }
    // Interlaced images need several passes over the same rows, so the whole picture must be
    // addressable at once.
    png_read_image(png, state->rows);

    if (format == D3DFMT_P8) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
            png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        }
        BYTE gamma[256];
        // Without a usable gamma the table is the identity, which also keeps the exponent's
        // divisor away from zero.
        const bool correct = state->gammaSet && state->fileGamma > 0.000001 && ScreenGamma > 0.000001;
        for (int i = 0; i < 256; ++i) {
            // Adding 0.5 rounds to nearest. For a file gamma of 1.0 the exponent is 1 / 2.2, and
            // entry 64 becomes 136.
            gamma[i] =
                correct ? static_cast<BYTE>(std::pow(i / 255.0, 1.0 / (state->fileGamma * ScreenGamma)) * 255.0 + 0.5)
                        : static_cast<BYTE>(i);
        }
        if (!image->AllocatePalette()) {
            return E_OUTOFMEMORY;
        }
        for (int i = 0; i < state->paletteCount; ++i) {
            const png_color& entry = state->rawPalette[i];
            // The transparency chunk may list fewer alphas than there are colours; the remaining
            // entries are opaque. Alpha is not gamma-corrected.
            const BYTE alpha = (alphas != nullptr && i < alphaCount) ? alphas[i] : 0xFF;
            image->Palette[i] = {gamma[entry.red], gamma[entry.green], gamma[entry.blue], alpha};
        }
    }
    return S_OK;
}

}  // namespace

HRESULT DecodedImage::ReadPng(const void* data, UINT size) {
    // png_sig_cmp compares at most eight bytes, however large size is. Data that fails here
    // returns without a refusal from this method.
    if (data == nullptr || size < 4 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, size) != 0) {
        return E_FAIL;
    }
    // Four bytes of the signature are enough to call the bytes a PNG, cut short in its signature.
    if (size < SignatureBytes) {
        return RefuseCutShort(Png, size, SignatureBytes);
    }
    // The size stands in the first chunk; it is weighed before libpng takes anything for it.
    const auto* bytes = static_cast<const uint8_t*>(data);
    // After the signature come a 4-byte length, the 4-byte name, then width and height, so 24
    // bytes are needed. A first chunk with another name is left for libpng to judge.
    if (size >= SignatureBytes + 16 && std::memcmp(bytes + SignatureBytes + 4, "IHDR", 4) == 0 &&
        !AdmitSize(Png, ReadBe32(bytes + SignatureBytes + 8), ReadBe32(bytes + SignatureBytes + 12))) {
        return E_FAIL;
    }
    // Declared here rather than in DecodePng so that its destructor is not in the frame that is
    // jumped back into; it cleans up on each return below.
    PngReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state.error, JumpBack, IgnoreWarning);
    if (state.png == nullptr) {
        return E_OUTOFMEMORY;
    }
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr) {
        return E_OUTOFMEMORY;
    }
    state.source = {static_cast<png_const_bytep>(data), size, false};
    return DecodePng(this, &state, size);
}
