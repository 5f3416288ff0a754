/*
 * Offers the bytes to each reader in the order of the table and stops at the first success.
 * Between tries the record is emptied, while Refusal gathers across them, so a total failure can
 * still tell why.
 */
#include "texture/decoded_image.h"

namespace {

using Reader = HRESULT (DecodedImage::*)(const void*, UINT);

struct ContainerReader {
    Reader read;
    ImageContainer container;
};

// Containers with a signature first; Targa has none and a headerless bitmap must come last,
// since its first bytes would otherwise be judged as some other container.
constexpr ContainerReader Readers[] = {
    {&DecodedImage::ReadBmpFile, ImageContainer::Bmp}, {&DecodedImage::ReadPpm, ImageContainer::Ppm},
    {&DecodedImage::ReadDds, ImageContainer::Dds},     {&DecodedImage::ReadJpeg, ImageContainer::Jpeg},
    {&DecodedImage::ReadPng, ImageContainer::Png},     {&DecodedImage::ReadTga, ImageContainer::Tga},
    {&DecodedImage::ReadDib, ImageContainer::Dib},
};

}  // namespace

HRESULT DecodeImage(DecodedImage* decoded, const void* data, UINT size, ImageInfo* info) {
    if (decoded == nullptr || data == nullptr) {
        return E_UNRECOGNISED_IMAGE;
    }
    decoded->Refusal = {};
    for (const ContainerReader& reader : Readers) {
        // Reset for each try, because a reader may describe the storage and then fail, as ReadJpeg
        // does on a size it cannot admit.
        decoded->Stored = {};
        if (SUCCEEDED((decoded->*reader.read)(data, size))) {
            // Drops what earlier readers recorded before this one accepted the bytes.
            decoded->Refusal = {};
            decoded->Stored.Container = reader.container;
            if (info != nullptr) {
                // Counts the record itself plus its NextLevel chain, so a cube map reports the
                // levels of its first face.
                UINT levels = 1;
                for (const DecodedImage* level = decoded->NextLevel; level != nullptr; level = level->NextLevel) {
                    ++levels;
                }
                info->Width = static_cast<UINT>(decoded->Rect.right);
                info->Height = static_cast<UINT>(decoded->Rect.bottom);
                info->Depth = 1;
                info->MipLevels = levels;
                info->Format = decoded->Format;
            }
            return D3D_OK;
        }
        decoded->Clear();
    }
    return E_UNRECOGNISED_IMAGE;
}
