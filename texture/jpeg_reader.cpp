// JPEG images through libjpeg, decoded from memory. libjpeg reports fatal errors through
// error_exit, which jumps back here; no C++ object with a destructor may live across the jump.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "texture/decoded_image.h"

namespace {

struct JumpingErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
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
    std::longjmp(manager->jump, 1);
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

} // namespace

HRESULT DecodedImage::ReadJpeg(const void* data, UINT size) {
    if (data == nullptr || size == 0) {
        return E_FAIL;
    }
    jpeg_decompress_struct decompressor;
    JumpingErrorManager errors;
    std::memset(&decompressor, 0, sizeof(decompressor));
    decompressor.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpBack;
    errors.base.output_message = DiscardMessage;
    // volatile: read after a jump back.
    volatile HRESULT result = E_FAIL;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&decompressor);
        return result;
    }
    jpeg_create_decompress(&decompressor);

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
    jpeg_start_decompress(&decompressor);

    const JDIMENSION width = decompressor.output_width;
    const JDIMENSION height = decompressor.output_height;
    const int components = decompressor.output_components;
    if (components == 1) {
        Format = D3DFMT_L8;
        Pitch = width;
    } else if (components == 3) {
        Format = D3DFMT_X8R8G8B8;
        Pitch = width * 4;  // libjpeg limits a side to 65500
    } else {
        jpeg_destroy_decompress(&decompressor);
        return E_FAIL;
    }
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (!AllocatePixels(size_t{Pitch} * height)) {
        jpeg_destroy_decompress(&decompressor);
        return E_OUTOFMEMORY;
    }
    // alloc_sarray does not return null: it leaves through error_exit, which now means memory.
    result = E_OUTOFMEMORY;
    JSAMPARRAY row = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
                                                       width * static_cast<JDIMENSION>(components), 1);
    result = E_FAIL;
    if (row == nullptr) {
        jpeg_destroy_decompress(&decompressor);
        return E_OUTOFMEMORY;
    }
    while (decompressor.output_scanline < height) {
        BYTE* target = Pixels + size_t{decompressor.output_scanline} * Pitch;
        jpeg_read_scanlines(&decompressor, row, 1);
        const JSAMPLE* samples = row[0];
        if (components == 1) {
            std::memcpy(target, samples, width);
        } else {
            for (JDIMENSION x = 0; x < width; ++x, samples += 3, target += 4) {
                target[0] = samples[2];
                target[1] = samples[1];
                target[2] = samples[0];
                target[3] = 0;
            }
        }
    }
    jpeg_finish_decompress(&decompressor);
    jpeg_destroy_decompress(&decompressor);
    return S_OK;
}
