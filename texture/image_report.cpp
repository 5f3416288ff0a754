/*
 * Maps a container to a fixed text that callers need not free; values outside the enumeration also
 * give "unknown".
 */
#include "texture/image_report.h"

const char* ContainerName(ImageContainer container) {
    switch (container) {
    case ImageContainer::Bmp: return "BMP";
    case ImageContainer::Dib: return "headerless bitmap";
    case ImageContainer::Tga: return "TGA";
    case ImageContainer::Ppm: return "PPM";
    case ImageContainer::Dds: return "DDS";
    case ImageContainer::Jpeg: return "JPEG";
    case ImageContainer::Png: return "PNG";
    case ImageContainer::Unknown: break;
    }
    return "unknown";
}
