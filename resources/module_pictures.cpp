/*
 * Builds one constant table over the linked-in picture arrays and registers it, so that
 * FindResourceA can return the address of a matching row as its HRSRC.
 */
#include "resources/module_pictures.h"

#include "resources/resource_ids.h"

// The arrays that the build generates from the picture files.
extern const std::uint8_t picture_bitmap_1001[];
extern const std::uint32_t picture_bitmap_1001_size;
extern const std::uint8_t picture_bitmap_1002[];
extern const std::uint32_t picture_bitmap_1002_size;
extern const std::uint8_t picture_bitmap_1003[];
extern const std::uint32_t picture_bitmap_1003_size;
extern const std::uint8_t picture_bitmap_1005[];
extern const std::uint32_t picture_bitmap_1005_size;
extern const std::uint8_t picture_bitmap_1009[];
extern const std::uint32_t picture_bitmap_1009_size;
extern const std::uint8_t picture_tga_1007[];
extern const std::uint32_t picture_tga_1007_size;

namespace {

constexpr std::uint16_t BitmapType = 2;  // RT_BITMAP

ModuleResourceEntry Bitmap(std::uint16_t id, const std::uint8_t* data, std::uint32_t size) {
    // The null type name makes TypeMatches compare the number, so a lookup for type 2 reaches
    // these rows.
    return {nullptr, BitmapType, id, ZQ_RESOURCE_LANGUAGE, data, size};
}

// The sizes are extern variables, so rows may be filled only during static initialization;
// registering from another file's static initializer could come too early. Ids must stay unique
// within a type, because Find takes the first row of equal language. The Targa row's 0 is ignored,
// since its type name is set.
const ModuleResourceEntry Pictures[] = {
    Bitmap(IDB_PARTICLE_BRIGHT, picture_bitmap_1001, picture_bitmap_1001_size),
    Bitmap(IDB_PARTICLE_DIM, picture_bitmap_1002, picture_bitmap_1002_size),
    Bitmap(IDB_CURTAIN_NEBULA, picture_bitmap_1003, picture_bitmap_1003_size),
    Bitmap(IDB_CURTAIN_AURORA, picture_bitmap_1005, picture_bitmap_1005_size),
    Bitmap(IDB_AFTERIMAGE_EMBLEM, picture_bitmap_1009, picture_bitmap_1009_size),
    {ZQ_TGA_RESOURCE_TYPE, 0, IDT_AFTERIMAGE_FLOWER, ZQ_RESOURCE_LANGUAGE, picture_tga_1007, picture_tga_1007_size},
};

}  // namespace

const ModuleResourceEntry* ModulePictureTable() { return Pictures; }

// Follows the array, six rows now, so an added picture is counted automatically.
std::uint32_t ModulePictureCount() { return sizeof(Pictures) / sizeof(Pictures[0]); }

HMODULE RegisterModulePictures(const char* filePath) {
    return RegisterModuleResources(ModuleFileName, filePath, Pictures, ModulePictureCount());
}
