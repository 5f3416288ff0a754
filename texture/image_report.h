// What a reader tells about a file besides its pixels: what the container says it stores, and,
// when the reader refuses the file, why. Both travel beside the readers' result codes, which
// stay what they are; nothing here changes what a reader accepts.
#pragma once

#include <cstdint>

enum class ImageContainer : std::uint8_t { Unknown, Bmp, Dib, Tga, Ppm, Dds, Jpeg, Png };

// "BMP", "headerless bitmap", "TGA", "PPM", "DDS", "JPEG", "PNG"; "unknown" for Unknown.
const char* ContainerName(ImageContainer container);

// Targa and headerless bitmaps have no signature: a reader only guesses that the bytes are one.
inline bool IsGuessedContainer(ImageContainer container) {
    return container == ImageContainer::Tga || container == ImageContainer::Dib;
}

enum class RefusalClass : std::uint8_t {
    None,         // no reader took the bytes for its container
    CutShort,     // the data ends before the container's content does
    Unsupported,  // a variant of the container that the readers do not decode
    Damaged,      // the container contradicts itself or its own rules
    TooLarge,     // the picture is beyond the caller's ImageLimits
};

struct ImageRefusal {
    ImageContainer Container = ImageContainer::Unknown;
    RefusalClass Class = RefusalClass::None;
    std::uint64_t At = 0;      // CutShort: the size of the data, where it stops
    std::uint64_t Needed = 0;  // CutShort: the least size the container implies; 0: not known
    std::uint64_t Width = 0;   // TooLarge: the size the header gives
    std::uint64_t Height = 0;
    char What[120] = {};  // Unsupported, Damaged: the variant or the fault, e.g. "CMYK colour"
};

// How the container stores the picture, as far as its header tells. Set by the reader that
// accepts the bytes; the texts are static.
struct StoredImageFacts {
    ImageContainer Container = ImageContainer::Unknown;
    const char* ColourType = "";  // "RGB", "RGBA", "greyscale", "greyscale and alpha", "palette", ...
    std::uint32_t BitsPerSample = 0;
    std::uint32_t BitsPerPixel = 0;
    std::uint32_t PaletteEntries = 0;  // entries the file stores
    bool Transparency = false;         // an alpha channel, alpha bits or a transparency chunk
    const char* Compression = "none";
    bool Interlaced = false;  // interlaced PNG, progressive JPEG
    const char* Orientation = "top-down";
    std::uint32_t CubeFaces = 0;  // 0: not a cube map
};
