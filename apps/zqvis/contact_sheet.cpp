/*
 * Shrinks frames to small opaque RGBA images and lays them out in a grid on a grey sheet. The two
 * steps share one pixel layout, four bytes per pixel with rows packed tightly, which lets the
 * sheet copy whole thumbnail rows. Unusable input gives an image without pixels rather than an
 * error.
 */
#include "apps/zqvis/contact_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

std::size_t PixelOffset(int x, int y, int width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

}  // namespace

// Each thumbnail pixel takes the highest red, green and blue found in its scale x scale square,
// each on its own, so a lone bright dot survives where averaging would dim it. A red and a blue
// pixel in one square give magenta. Columns and rows that do not fill a square are dropped: 642
// wide at scale 4 gives 160.
RgbaImage MakeThumbnail(const FrameView& frame, int scale) {
    RgbaImage thumbnail;
    if (frame.pixels == nullptr || scale <= 0 || frame.width < scale || frame.height < scale) {
        return thumbnail;
    }
    thumbnail.width = frame.width / scale;
    thumbnail.height = frame.height / scale;
    // The offset of the row after the last is the size in bytes. Filling with 255 sets the alpha,
    // as only three bytes per pixel are written later.
    thumbnail.pixels.assign(PixelOffset(0, thumbnail.height, thumbnail.width), 255);
    const auto* rows = static_cast<const uint8_t*>(frame.pixels);
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            uint8_t brightest[3] = {0, 0, 0};  // red, green, blue
            for (int dy = 0; dy < scale; ++dy) {
                // The pitch is in bytes and may exceed width x 4, so rows are stepped by it.
                const uint8_t* row = rows + static_cast<std::ptrdiff_t>(y * scale + dy) * frame.pitch;
                for (int dx = 0; dx < scale; ++dx) {
                    uint32_t xrgb = 0;
                    std::memcpy(&xrgb, row + 4 * (x * scale + dx), sizeof xrgb);
                    brightest[0] = std::max(brightest[0], static_cast<uint8_t>(xrgb >> 16));
                    brightest[1] = std::max(brightest[1], static_cast<uint8_t>(xrgb >> 8));
                    brightest[2] = std::max(brightest[2], static_cast<uint8_t>(xrgb));
                }
            }
            std::copy_n(brightest, 3,
                        thumbnail.pixels.begin() + static_cast<std::ptrdiff_t>(PixelOffset(x, y, thumbnail.width)));
        }
    }
    return thumbnail;
}

RgbaImage MakeContactSheet(const std::vector<RgbaImage>& thumbnails, int columns) {
    RgbaImage sheet;
    if (thumbnails.empty() || columns <= 0) {
        return sheet;
    }
    constexpr int Gap = 2;
    constexpr uint8_t GapGrey = 40;
    const int cellWidth = thumbnails.front().width;
    const int cellHeight = thumbnails.front().height;
    const int count = static_cast<int>(thumbnails.size());
    // Fewer thumbnails than columns make a narrower sheet, without empty columns.
    const int used = std::min(columns, count);
    // Rounds up: 7 thumbnails in 3 columns need (7 + 2) / 3 = 3 rows.
    const int rows = (count + columns - 1) / columns;
    sheet.width = used * cellWidth + (used + 1) * Gap;
    sheet.height = rows * cellHeight + (rows + 1) * Gap;
    sheet.pixels.assign(PixelOffset(0, sheet.height, sheet.width), GapGrey);
    for (std::size_t p = 3; p < sheet.pixels.size(); p += 4) {
        sheet.pixels[p] = 255;
    }
    for (int i = 0; i < count; ++i) {
        const RgbaImage& cell = thumbnails[static_cast<std::size_t>(i)];
        // The first thumbnail sets the cell size; one of another size leaves its cell grey, since
        // the row copy below assumes equal sizes.
        if (cell.width != cellWidth || cell.height != cellHeight) {
            continue;
        }
        // With 3 columns of 160x120 cells, thumbnail 4 is in column 1, row 1, at left 2 + 162 =
        // 164 and top 2 + 122 = 124.
        const int left = Gap + (i % columns) * (cellWidth + Gap);
        const int top = Gap + (i / columns) * (cellHeight + Gap);
        for (int y = 0; y < cellHeight; ++y) {
            std::memcpy(sheet.pixels.data() + PixelOffset(left, top + y, sheet.width),
                        cell.pixels.data() + PixelOffset(0, y, cellWidth), static_cast<std::size_t>(cellWidth) * 4);
        }
    }
    return sheet;
}
