// Portable pixmaps, text ("P3") and raw ("P6"), always decoded to X8R8G8B8 with opaque alpha.
#include <cctype>
#include <cstdint>

#include "texture/decoded_image.h"

namespace {

bool IsSpace(uint8_t byte) { return std::isspace(byte) != 0; }

// Walks the header and the text samples. Next() yields one number at a time.
class PpmTokens {
public:
    PpmTokens(const uint8_t* bytes, size_t size, size_t start) : bytes_(bytes), size_(size), position_(start) {}

    // S_OK with the number, or E_FAIL for a malformed token or data that ends first.
    HRESULT Next(uint32_t* value) {
        for (;;) {
            if (position_ >= size_) {
                return E_FAIL;
            }
            const uint8_t byte = bytes_[position_];
            if (IsSpace(byte)) {
                ++position_;
            } else if (byte == '#') {
                while (position_ < size_ && bytes_[position_] != '\n') {
                    ++position_;
                }
                if (position_ >= size_) {
                    return E_FAIL;
                }
                ++position_;
            } else {
                break;
            }
        }
        uint64_t number = 0;
        while (position_ < size_ && !IsSpace(bytes_[position_])) {
            const uint8_t byte = bytes_[position_];
            if (byte < '0' || byte > '9') {
                return E_FAIL;
            }
            number = number * 10 + (byte - '0');
            if (number > UINT32_MAX) {
                return E_FAIL;
            }
            ++position_;
        }
        *value = static_cast<uint32_t>(number);
        return S_OK;
    }

    size_t Position() const { return position_; }
    bool AtEnd() const { return position_ >= size_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t position_;
};

// Samples above the maximum would scale past 255; they are held at full intensity.
BYTE Scale(uint32_t sample, uint32_t maximum) {
    const uint64_t scaled = uint64_t{sample} * 255 / maximum;
    return static_cast<BYTE>(scaled > 255 ? 255 : scaled);
}

constexpr ImageContainer Ppm = ImageContainer::Ppm;

// The other portable maps: their signatures are claimed so that a refusal can name them.
const char* OtherPortableMap(const uint8_t* bytes, UINT size) {
    if (size < 3 || bytes[0] != 'P' || !IsSpace(bytes[2])) {
        return nullptr;
    }
    switch (bytes[1]) {
    case '1': return "a text bitmap (P1, PBM)";
    case '2': return "a text greymap (P2, PGM)";
    case '4': return "a binary bitmap (P4, PBM)";
    case '5': return "a binary greymap (P5, PGM)";
    case '7': return "an arbitrary map (P7, PAM)";
    default: return nullptr;
    }
}

void PutPixel(BYTE* pixel, BYTE red, BYTE green, BYTE blue) {
    pixel[0] = blue;
    pixel[1] = green;
    pixel[2] = red;
    pixel[3] = 0xFF;
}

}  // namespace

HRESULT DecodedImage::ReadPpm(const void* data, UINT size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (data != nullptr) {
        if (const char* other = OtherPortableMap(bytes, size)) {
            return Refuse(Ppm, RefusalClass::Unsupported, E_FAIL, "%s; only P3 and P6 colour pixmaps are read", other);
        }
    }
    if (data == nullptr || size < 2 || bytes[0] != 'P' || (bytes[1] != '3' && bytes[1] != '6')) {
        return E_FAIL;
    }
    const bool text = bytes[1] == '3';
    PpmTokens tokens(bytes, size, 2);
    // A header field that does not read as a number: the data ended, or it is damaged.
    auto refuseField = [&](const char* field) {
        return tokens.AtEnd() ? RefuseCutShort(Ppm, size, 0)
                              : Refuse(Ppm, RefusalClass::Damaged, E_FAIL, "a %s that is not a number", field);
    };
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maximum = 0;
    if (FAILED(tokens.Next(&width))) {
        return refuseField("width");
    }
    if (FAILED(tokens.Next(&height))) {
        return refuseField("height");
    }
    if (width == 0 || height == 0) {
        return Refuse(Ppm, RefusalClass::Damaged, E_FAIL, "a width of %u and a height of %u", width, height);
    }
    if (!AdmitSize(Ppm, width, height)) {
        return E_FAIL;
    }
    uint32_t pitch = 0;
    uint32_t bufferBytes = 0;
    if (width > INT32_MAX || height > INT32_MAX || __builtin_mul_overflow(width, 4u, &pitch) ||
        __builtin_mul_overflow(pitch, height, &bufferBytes)) {
        return Refuse(Ppm, RefusalClass::Unsupported, E_FAIL, "more than 4 GiB of pixels");
    }
    Format = D3DFMT_X8R8G8B8;
    Pitch = pitch;
    Rect = {0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (FAILED(tokens.Next(&maximum))) {
        return refuseField("maximum sample value");
    }
    if (maximum == 0) {
        return Refuse(Ppm, RefusalClass::Damaged, E_FAIL, "a maximum sample value of 0");
    }
    Stored.ColourType = "RGB";
    Stored.BitsPerSample = maximum > 255 ? 16 : 8;
    Stored.BitsPerPixel = 3 * Stored.BitsPerSample;
    Stored.Compression = text ? "none (text samples)" : "none";
    const size_t pixelCount = size_t{width} * height;
    // A few header bytes must not buy a buffer of gigabytes: data too short for the picture
    // is refused before the buffer is taken. A text sample is at least a separator and a digit.
    const size_t leastBytesPerPixel = text ? 6 : 3 * (maximum > 255 ? 2 : 1);
    if ((size - tokens.Position()) / (text ? 6 : 3) < pixelCount) {
        return RefuseCutShort(Ppm, size, tokens.Position() + 1 + pixelCount * leastBytesPerPixel);
    }
    if (!AllocatePixels(bufferBytes, false)) {
        return E_OUTOFMEMORY;
    }

    if (text) {
        for (size_t i = 0; i < pixelCount; ++i) {
            uint32_t red = 0;
            uint32_t green = 0;
            uint32_t blue = 0;
            if (FAILED(tokens.Next(&red)) || FAILED(tokens.Next(&green)) || FAILED(tokens.Next(&blue))) {
                return refuseField("sample");
            }
            PutPixel(Pixels + i * 4, Scale(red, maximum), Scale(green, maximum), Scale(blue, maximum));
        }
        return S_OK;
    }

    if (maximum > 255) {
        return Refuse(Ppm, RefusalClass::Unsupported, E_FAIL, "16-bit samples (maximum value %u)", maximum);
    }
    size_t position = tokens.Position();
    if (position >= size) {
        return RefuseCutShort(Ppm, size, position + 1 + 3 * pixelCount);
    }
    const bool carriageReturn = bytes[position] == '\r';
    ++position;
    if (carriageReturn && position < size) {
        ++position;
    }
    if ((size - position) / 3 < pixelCount) {
        return RefuseCutShort(Ppm, size, position + 3 * pixelCount);
    }
    const uint8_t* sample = bytes + position;
    for (size_t i = 0; i < pixelCount; ++i, sample += 3) {
        PutPixel(Pixels + i * 4, Scale(sample[0], maximum), Scale(sample[1], maximum), Scale(sample[2], maximum));
    }
    return S_OK;
}
