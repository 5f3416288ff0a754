/*
 * Manages the memory a record holds and the refusal it keeps while several readers try the same
 * bytes. Buffers come from malloc and are freed only under their ownership flags, so a record can
 * also point at borrowed bytes; chained records are deleted. The refusal methods share one
 * ranking, which decides whether a new reason replaces the kept one.
 */
#include "texture/decoded_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Deletes a chain iteratively along `link`, so that a long chain cannot exhaust the stack;
// each record's own other chain goes with it through its destructor.
void DeleteChain(DecodedImage* record, DecodedImage* DecodedImage::*link) {
    while (record != nullptr) {
        DecodedImage* next = record->*link;
        // The link is cut first because the destructor runs Clear, which would otherwise follow
        // the rest of the chain and recurse.
        record->*link = nullptr;
        delete record;
        record = next;
    }
}

// Whether a refusal for `container` replaces the one already kept.
bool Outranks(const ImageRefusal& kept, ImageContainer container) {
    if (container == ImageContainer::Unknown) {
        return false;
    }
    if (kept.Class == RefusalClass::None) {
        return true;
    }
    // A kept Tga refusal gives way to one for Png, but a kept Dds refusal stays whatever follows.
    return IsGuessedContainer(kept.Container) && !IsGuessedContainer(container);
}

}  // namespace

DecodedImage::~DecodedImage() { Clear(); }

void DecodedImage::Clear() {
    if (OwnsPixels) {
        std::free(Pixels);
    }
    if (OwnsPalette) {
        std::free(Palette);
    }
    DeleteChain(NextLevel, &DecodedImage::NextLevel);
    NextLevel = nullptr;
    DeleteChain(NextFace, &DecodedImage::NextFace);
    NextFace = nullptr;
    // With pointers and flags reset, a later Clear or the destructor frees nothing twice.
    Pixels = nullptr;
    Palette = nullptr;
    OwnsPixels = FALSE;
    OwnsPalette = FALSE;
}

bool DecodedImage::AllocatePixels(size_t bytes, bool zeroed) {
    // malloc(0) may return null, which would pass for a lack of memory.
    void* buffer = std::malloc(bytes == 0 ? 1 : bytes);
    if (buffer == nullptr) {
        return false;
    }
    if (zeroed) {
        std::memset(buffer, 0, bytes);
    }
    // The old buffer goes only once the new one exists, so a failure leaves the record unchanged.
    if (OwnsPixels) {
        std::free(Pixels);
    }
    Pixels = static_cast<BYTE*>(buffer);
    OwnsPixels = TRUE;
    return true;
}

bool DecodedImage::AllocatePalette() {
    void* buffer = std::malloc(PaletteSize * sizeof(PaletteEntry));
    if (buffer == nullptr) {
        return false;
    }
    std::memset(buffer, 0xFF, PaletteSize * sizeof(PaletteEntry));
    if (OwnsPalette) {
        std::free(Palette);
    }
    Palette = static_cast<PaletteEntry*>(buffer);
    OwnsPalette = TRUE;
    return true;
}

bool DecodedImage::AdmitSize(ImageContainer container, std::uint64_t width, std::uint64_t height) {
    if (FitsImageLimits(Limits, width, height)) {
        return true;
    }
    if (Oversized.Width == 0 && Oversized.Height == 0) {
        Oversized = {width, height};
    }
    if (Outranks(Refusal, container)) {
        // Refuse resets the whole Refusal, so the sizes must be stored after it.
        Refuse(container, RefusalClass::TooLarge, E_FAIL, "beyond the limits");
        Refusal.Width = width;
        Refusal.Height = height;
    }
    return false;
}

HRESULT DecodedImage::Refuse(ImageContainer container, RefusalClass kind, HRESULT result, const char* what, ...) {
    if (!Outranks(Refusal, container)) {
        return result;
    }
    Refusal = {};
    Refusal.Container = container;
    Refusal.Class = kind;
    std::va_list arguments;
    va_start(arguments, what);
    std::vsnprintf(Refusal.What, sizeof(Refusal.What), what, arguments);
    va_end(arguments);
    return result;
}

HRESULT DecodedImage::RefuseCutShort(ImageContainer container, std::uint64_t at, std::uint64_t needed) {
    if (Outranks(Refusal, container)) {
        Refusal = {};
        Refusal.Container = container;
        Refusal.Class = RefusalClass::CutShort;
        Refusal.At = at;
        Refusal.Needed = needed;
    }
    return E_FAIL;
}
