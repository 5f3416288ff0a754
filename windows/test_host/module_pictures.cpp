/*
 * Looks up picture resources in a loaded module and reports to the check log whether they are
 * present and have the expected form. CheckModulePictures takes each table row through FindPicture
 * and, if data came back, through DescribeBitmapFault; the Targa image goes the same way through
 * DescribeTargaFault. Both describers return an empty string when nothing is wrong, otherwise the
 * values found, which become the detail of the failed check. Headers and sizes are compared, but
 * no pixels are decoded.
 */
#include "windows/test_host/module_pictures.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const WORD PictureLanguage = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);  // 1031

struct ExpectedBitmap {
    WORD id;
    LONG width;
    LONG height;  // positive: stored bottom-up
    WORD bitsPerPixel;
    DWORD compression;
    DWORD coloursUsed;  // as stored; 0 means the full table
};

constexpr ExpectedBitmap ExpectedBitmaps[] = {
    {1001, 128, 128, 8, BI_RGB, 256},  {1002, 128, 128, 8, BI_RGB, 0}, {1003, 300, 300, 8, BI_RGB, 0},
    {1005, 300, 300, 8, BI_RLE8, 256}, {1009, 48, 48, 4, BI_RGB, 0},
};

struct ResourceBytes {
    const uint8_t* data = nullptr;
    DWORD size = 0;
};

// Either both members are filled or data is null and size 0, so callers need to test data only.
// The pointer leads into the loaded module itself: nothing has to be freed, and it holds only
// while the module stays loaded.
ResourceBytes FindPicture(HMODULE module, LPCSTR type, WORD id) {
    ResourceBytes bytes;
    HRSRC resource = FindResourceExA(module, type, MAKEINTRESOURCEA(id), PictureLanguage);
    if (resource == nullptr) {
        return bytes;
    }
    HGLOBAL loaded = LoadResource(module, resource);
    bytes.data = loaded != nullptr ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    bytes.size = bytes.data != nullptr ? SizeofResource(module, resource) : 0;
    return bytes;
}

// Whether the header, colour table and pixel rows fit in the resource.
std::string DescribeBitmapFault(const ResourceBytes& bytes, const ExpectedBitmap& expected) {
    BITMAPINFOHEADER header{};
    if (bytes.size < sizeof header) {
        return "only " + std::to_string(bytes.size) + " bytes";
    }
    // Copied out, so the resource's address need not be aligned for the struct.
    std::memcpy(&header, bytes.data, sizeof header);
    if (header.biSize != sizeof header) {
        return "header size " + std::to_string(header.biSize) + " (a file header left in?)";
    }
    if (header.biWidth != expected.width || header.biHeight != expected.height ||
        header.biBitCount != expected.bitsPerPixel || header.biCompression != expected.compression ||
        header.biClrUsed != expected.coloursUsed) {
        return std::to_string(header.biWidth) + "x" + std::to_string(header.biHeight) + ", " +
               std::to_string(header.biBitCount) + " bits, compression " + std::to_string(header.biCompression) + ", " +
               std::to_string(header.biClrUsed) + " colours";
    }
    // The comparison above has already pinned the depth to the table's 4 or 8 bits, so the shift
    // stays in range; a stored 0 at 8 bits gives 256 entries.
    const uint64_t tableEntries = header.biClrUsed != 0 ? header.biClrUsed : (1u << header.biBitCount);
    // Rows are padded to whole 32-bit words: 48 pixels of 4 bits make 192 bits, and (192 + 31) /
    // 32 * 4 = 24 bytes.
    const uint64_t rowBytes = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    // Run-length rows have no fixed length, so the header's own image size counts for them; a 0
    // there is refused below.
    const uint64_t pixelBytes = header.biCompression == BI_RGB ? rowBytes * static_cast<uint64_t>(header.biHeight)
                                                               : header.biSizeImage;
    // For bitmap 1009 this is 40 + 16 * 4 + 24 * 48 = 1256 bytes.
    const uint64_t needed = sizeof header + tableEntries * 4 + pixelBytes;
    if (pixelBytes == 0 || needed > bytes.size) {
        return std::to_string(needed) + " bytes needed, " + std::to_string(bytes.size) + " present";
    }
    return {};
}

std::string DescribeTargaFault(const ResourceBytes& bytes) {
    constexpr DWORD HeaderSize = 18;
    if (bytes.size <= HeaderSize) {
        return "only " + std::to_string(bytes.size) + " bytes";
    }
    const uint8_t* header = bytes.data;
    const unsigned imageType = header[2];
    // Low byte first: 0xF4, 0x01 gives 244 + 256 = 500.
    const unsigned width = header[12] | (header[13] << 8);
    const unsigned height = header[14] | (header[15] << 8);
    const unsigned bits = header[16];
    // The low four bits count alpha bits and the next two give the origin, so 0x08 passes and
    // 0x28, top left, does not.
    const unsigned descriptor = header[17];
    // Run-length true colour, 500x500, 32 bits with 8 alpha bits, origin at the bottom left.
    if (imageType != 10 || width != 500 || height != 500 || bits != 32 || (descriptor & 0x0F) != 8 ||
        (descriptor & 0x30) != 0) {
        return "type " + std::to_string(imageType) + ", " + std::to_string(width) + "x" + std::to_string(height) +
               ", " + std::to_string(bits) + " bits, descriptor " + std::to_string(descriptor);
    }
    return {};
}

}  // namespace

void CheckModulePictures(CheckLog& log, HMODULE module) {
    for (const ExpectedBitmap& expected : ExpectedBitmaps) {
        const std::string name = "bitmap " + std::to_string(expected.id);
        const ResourceBytes bytes = FindPicture(module, MAKEINTRESOURCEA(2), expected.id);  // RT_BITMAP
        if (log.Check(bytes.data != nullptr, name + " is a resource in language 1031")) {
            const std::string fault = DescribeBitmapFault(bytes, expected);
            log.Check(fault.empty(), name + " is a bitmap without file header, as the effects need", fault);
        }
    }
    const ResourceBytes targa = FindPicture(module, "TGA", 1007);
    if (log.Check(targa.data != nullptr, "TGA 1007 is a resource in language 1031")) {
        const std::string fault = DescribeTargaFault(targa);
        log.Check(fault.empty(), "TGA 1007 is the 500x500 run-length 32-bit image", fault);
    }
    // A lookup that found something for any identifier would fail here.
    log.Check(FindPicture(module, MAKEINTRESOURCEA(2), 1004).data == nullptr,
              "bitmap 1004, which the module lacks, is not found");
}
