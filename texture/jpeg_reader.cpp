// JPEG images through libjpeg, decoded from memory. libjpeg reports fatal errors through
// error_exit, which jumps back here; no C++ object with a destructor may live across the jump.
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "texture/decoded_image.h"

namespace {

struct JumpingErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];  // the library's words for the error that jumped back
};

struct MemorySource {
    jpeg_source_mgr base;
    const JOCTET* data;
    size_t size;
    bool handedOver;
};

void DiscardMessage(j_common_ptr) {}

void JumpBack(j_common_ptr info) {
    auto* manager = reinterpret_cast<JumpingErrorManager*>(info->err);
    (*info->err->output_message)(info);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

constexpr ImageContainer Jpeg = ImageContainer::Jpeg;

const char* ColourSpaceName(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_GRAYSCALE: return "greyscale";
    case JCS_RGB: return "RGB";
    case JCS_YCbCr: return "YCbCr";
    case JCS_CMYK: return "CMYK";
    case JCS_YCCK: return "YCCK";
    default: return "unknown";
    }
}

void DescribeStorage(StoredImageFacts* stored, const jpeg_decompress_struct& decompressor) {
    stored->ColourType = ColourSpaceName(decompressor.jpeg_color_space);
    stored->BitsPerSample = static_cast<uint32_t>(decompressor.data_precision);
    stored->BitsPerPixel = static_cast<uint32_t>(decompressor.data_precision * decompressor.num_components);
    stored->Interlaced = decompressor.progressive_mode != 0;
    stored->Compression = decompressor.progressive_mode != 0 ? "progressive DCT"
                          : decompressor.arith_code != 0     ? "DCT, arithmetic coding"
                                                             : "baseline DCT";
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The whole image is handed over on the first call. A second call means the decoder wants
// bytes past the end: the data is cut short, which is a fatal error rather than a reason to
// feed the image again from its start.
boolean FillInputBuffer(j_decompress_ptr info) {
    auto* source = reinterpret_cast<MemorySource*>(info->src);
    if (source->handedOver) {
        ERREXIT(info, JERR_INPUT_EOF);
    }
    source->handedOver = true;
    source->base.next_input_byte = source->data;
    source->base.bytes_in_buffer = source->size;
    return TRUE;
}

// A skip past the end stops at the end; the next read then fails.
void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* source = info->src;
    auto skip = static_cast<size_t>(count);
    while (skip > source->bytes_in_buffer) {
        skip -= source->bytes_in_buffer;
        source->next_input_byte += source->bytes_in_buffer;
        source->bytes_in_buffer = 0;
        (*source->fill_input_buffer)(info);
    }
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

// Room for three full-size components of coefficients (two bytes each), as a progressive
// colour picture at the size limit needs, and the library's row buffers beside them.
long DecoderMemoryLimit(const ImageLimits& limits) {
    constexpr uint64_t RowBuffers = uint64_t{64} << 20;
    const uint64_t pixels = limits.MaxPixels < (uint64_t{1} << 40) ? limits.MaxPixels : (uint64_t{1} << 40);
    const uint64_t bytes = pixels * 3 * 2 + RowBuffers;
    return bytes < static_cast<uint64_t>(LONG_MAX) ? static_cast<long>(bytes) : LONG_MAX;
}

// Every scan of a progressive file is a pass over the whole picture, and a scan of end-of-band
// runs costs a few bytes: a megabyte could ask for ten thousand passes. The passes are counted
// in pictures at the size limit: at least this many scans, more for smaller pictures.
constexpr uint64_t ScanPassesAtTheLimit = 100;

struct ScanCounter {
    jpeg_progress_mgr base;
    int limit;
    bool exceeded;
};

void RefuseExcessScans(j_common_ptr info) {
    auto* counter = reinterpret_cast<ScanCounter*>(info->progress);
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > counter->limit) {
        counter->exceeded = true;
        ERREXIT(info, JERR_BAD_PROGRESSION);
    }
}

int ScanLimit(const ImageLimits& limits, uint64_t width, uint64_t height) {
    const uint64_t area = width * height == 0 ? 1 : width * height;
    const uint64_t passes = ScanPassesAtTheLimit * (limits.MaxPixels / area);
    const uint64_t scans = passes > ScanPassesAtTheLimit ? passes : ScanPassesAtTheLimit;
    return scans < INT_MAX ? static_cast<int>(scans) : INT_MAX;
}

constexpr JDIMENSION RowsPerRead = 4;  // at least the largest vertical sampling factor

// Kept out of ReadJpeg: a function that calls setjmp is compiled with few optimisations.
[[gnu::noinline]] void StoreRgbRowAsXrgb(const JSAMPLE* samples, JDIMENSION width, BYTE* target) {
    for (JDIMENSION x = 0; x < width; ++x, samples += 3, target += 4) {
        target[0] = samples[2];
        target[1] = samples[1];
        target[2] = samples[0];
        target[3] = 0;
    }
}

// The top byte of an X8R8G8B8 pixel from a JPEG is 0: the fourth byte of each pixel in memory
// (both builds are little-endian). Four pixels are masked at a time; byte stores between the
// library's wide ones would stall.
[[gnu::noinline]] void ClearFillerBytes(BYTE* row, JDIMENSION width) {
    using FourPixels = uint32_t __attribute__((vector_size(16)));
    constexpr FourPixels KeepColour = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    JDIMENSION x = 0;
    for (; x + 4 <= width; x += 4) {
        FourPixels pixels;
        std::memcpy(&pixels, row + 4 * size_t{x}, sizeof(pixels));
        pixels &= KeepColour;
        std::memcpy(row + 4 * size_t{x}, &pixels, sizeof(pixels));
    }
    for (; x < width; ++x) {
        row[4 * size_t{x} + 3] = 0;
    }
}

}  // namespace

HRESULT DecodedImage::ReadJpeg(const void* data, UINT size) {
    if (data == nullptr || size == 0) {
        return E_FAIL;
    }
    // Only bytes that open with a start-of-image marker are called a JPEG when refused.
    const auto* start = static_cast<const uint8_t*>(data);
    const ImageContainer claim = size >= 2 && start[0] == 0xFF && start[1] == 0xD8 ? Jpeg : ImageContainer::Unknown;
    jpeg_decompress_struct decompressor;
    JumpingErrorManager errors;
    ScanCounter scans = {};
    std::memset(&decompressor, 0, sizeof(decompressor));
    decompressor.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpBack;
    errors.base.output_message = DiscardMessage;
    // volatile: read after a jump back.
    volatile HRESULT result = E_FAIL;
    if (setjmp(errors.jump) != 0) {
        const int code = errors.base.msg_code;
        jpeg_destroy_decompress(&decompressor);
        if (code == JERR_INPUT_EOF) {
            RefuseCutShort(claim, size, 0);
        } else if (scans.exceeded) {
            Refuse(claim, RefusalClass::Damaged, E_FAIL, "more than %d progressive scans", scans.limit);
        } else if (code != JERR_OUT_OF_MEMORY) {
            Refuse(claim, RefusalClass::Damaged, E_FAIL, "%s", errors.message);
        }
        return result;
    }
    jpeg_create_decompress(&decompressor);
    // A progressive picture is held whole as coefficients while its scans arrive; beyond this
    // the library fails instead of asking for more.
    decompressor.mem->max_memory_to_use = DecoderMemoryLimit(Limits);

    auto* source = static_cast<MemorySource*>((*decompressor.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_PERMANENT, sizeof(MemorySource)));
    source->base.init_source = InitSource;
    source->base.fill_input_buffer = FillInputBuffer;
    source->base.skip_input_data = SkipInputData;
    source->base.resync_to_restart = jpeg_resync_to_restart;
    source->base.term_source = TermSource;
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
    source->data = static_cast<const JOCTET*>(data);
    source->size = size;
    source->handedOver = false;
    decompressor.src = &source->base;

    jpeg_read_header(&decompressor, TRUE);
    DescribeStorage(&Stored, decompressor);
    if (!AdmitSize(claim, decompressor.image_width, decompressor.image_height)) {
        jpeg_destroy_decompress(&decompressor);
        return E_FAIL;
    }
    scans.base.progress_monitor = RefuseExcessScans;
    scans.limit = ScanLimit(Limits, decompressor.image_width, decompressor.image_height);
    decompressor.progress = &scans.base;
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo writes blue, green, red and a filler byte itself, straight into our rows;
    // the colour conversion is the same as for its plain RGB output.
    const bool bgrx = decompressor.out_color_space == JCS_RGB;
    if (bgrx) {
        decompressor.out_color_space = JCS_EXT_BGRX;
    }
#else
    const bool bgrx = false;
#endif
    jpeg_start_decompress(&decompressor);

    const JDIMENSION width = decompressor.output_width;
    const JDIMENSION height = decompressor.output_height;
    const int components = decompressor.output_components;
    if (components == 1) {
        Format = D3DFMT_L8;
        Pitch = width;
    } else if (components == 3 || (bgrx && components == 4)) {
        Format = D3DFMT_X8R8G8B8;
        Pitch = width * 4;  // libjpeg limits a side to 65500
    } else {
        const J_COLOR_SPACE space = decompressor.jpeg_color_space;
        jpeg_destroy_decompress(&decompressor);
        if (space == JCS_CMYK || space == JCS_YCCK) {
            return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "CMYK colour%s",
                          space == JCS_YCCK ? " (stored as YCCK)" : "");
        }
        return Refuse(claim, RefusalClass::Unsupported, E_FAIL, "%d colour components", components);
    }
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (!AllocatePixels(size_t{Pitch} * height, false)) {
        jpeg_destroy_decompress(&decompressor);
        return E_OUTOFMEMORY;
    }
    // Plain RGB output needs a row of its own to be spread to four bytes a pixel.
    JSAMPARRAY rgbRow = nullptr;
    if (components == 3) {
        // alloc_sarray does not return null: it leaves through error_exit, which here means memory.
        result = E_OUTOFMEMORY;
        rgbRow = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
                                                   width * 3, 1);
        result = E_FAIL;
        if (rgbRow == nullptr) {
            jpeg_destroy_decompress(&decompressor);
            return E_OUTOFMEMORY;
        }
    }
    while (decompressor.output_scanline < height) {
        const JDIMENSION first = decompressor.output_scanline;
        BYTE* target = Pixels + size_t{first} * Pitch;
        if (rgbRow != nullptr) {
            jpeg_read_scanlines(&decompressor, rgbRow, 1);
            StoreRgbRowAsXrgb(rgbRow[0], width, target);
            continue;
        }
        // Straight into our rows, as many at a time as the library makes in one go, so that it
        // need not keep a spare row of its own.
        JSAMPROW rows[RowsPerRead];
        const JDIMENSION wanted = height - first < RowsPerRead ? height - first : RowsPerRead;
        for (JDIMENSION i = 0; i < wanted; ++i) {
            rows[i] = target + size_t{i} * Pitch;
        }
        const JDIMENSION read = jpeg_read_scanlines(&decompressor, rows, wanted);
        if (components == 4) {
            for (JDIMENSION i = 0; i < read; ++i) {
                ClearFillerBytes(rows[i], width);
            }
        }
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return S_OK;
}
