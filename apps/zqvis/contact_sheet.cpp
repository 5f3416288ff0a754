/*
 * Shrinks frames to thumbnails, lays these out in a grid and writes labels on them. MakeThumbnail
 * turns 32-bit frame pixels into RGBA bytes, MakeContactSheet copies the results row by row into
 * one image, and LabelContactSheet then draws over that image. The last two both place cells with
 * CellAt, so they must be given the same thumbnails and column count, or labels land away from
 * their pictures.
 */
#include "apps/zqvis/contact_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int Gap = 2;

struct CellOrigin {
    int left;
    int top;
};

// Where thumbnail `index` of a sheet starts.
CellOrigin CellAt(int index, int columns, int cellWidth, int cellHeight) {
    // With 4 columns of 160 x 90 cells, index 5 is column 1 of row 1: left 2 + 162 = 164, top 2 +
    // 92 = 94.
    return {Gap + (index % columns) * (cellWidth + Gap), Gap + (index / columns) * (cellHeight + Gap)};
}

// Widened before multiplying, so a large sheet does not overflow int. With x = 0 and y = height it
// gives the byte size of the whole image.
std::size_t PixelOffset(int x, int y, int width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
}

}  // namespace

// Each thumbnail pixel takes the highest red, green and blue of its block separately, so a
// one-pixel bright line keeps its brightness where an average would dim it. A red and a blue pixel
// in one block give magenta. Unusable input returns an image without pixels.
RgbaImage MakeThumbnail(const FrameView& frame, int scale) {
    RgbaImage thumbnail;
    if (frame.pixels == nullptr || scale <= 0 || frame.width < scale || frame.height < scale) {
        return thumbnail;
    }
    // Rounds down, so leftover edge pixels are ignored: 642 wide at scale 4 gives 160, without the
    // last two columns.
    thumbnail.width = frame.width / scale;
    thumbnail.height = frame.height / scale;
    // The fill of 255 leaves alpha opaque, as only three bytes of each pixel are written below.
    thumbnail.pixels.assign(PixelOffset(0, thumbnail.height, thumbnail.width), 255);
    const auto* rows = static_cast<const uint8_t*>(frame.pixels);
    for (int y = 0; y < thumbnail.height; ++y) {
        for (int x = 0; x < thumbnail.width; ++x) {
            uint8_t brightest[3] = {0, 0, 0};  // red, green, blue
            for (int dy = 0; dy < scale; ++dy) {
                // Rows are stepped by pitch, in bytes, because they may be padded beyond 4 x
                // width.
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
    constexpr uint8_t GapGrey = 40;
    const int cellWidth = thumbnails.front().width;
    const int cellHeight = thumbnails.front().height;
    const int count = static_cast<int>(thumbnails.size());
    // A sheet with fewer thumbnails than columns is only as wide as they need, while rows round
    // up: 10 thumbnails in 4 columns take 3.
    const int used = std::min(columns, count);
    const int rows = (count + columns - 1) / columns;
    sheet.width = used * cellWidth + (used + 1) * Gap;
    sheet.height = rows * cellHeight + (rows + 1) * Gap;
    sheet.pixels.assign(PixelOffset(0, sheet.height, sheet.width), GapGrey);
    // The grey fill also set alpha to 40; this makes every pixel opaque again.
    for (std::size_t p = 3; p < sheet.pixels.size(); p += 4) {
        sheet.pixels[p] = 255;
    }
    for (int i = 0; i < count; ++i) {
        const RgbaImage& cell = thumbnails[static_cast<std::size_t>(i)];
        // The first thumbnail sets the cell size. One of another size would be misread by the row
        // copy, so its place stays grey and the later ones keep their positions.
        if (cell.width != cellWidth || cell.height != cellHeight) {
            continue;
        }
        const auto [left, top] = CellAt(i, columns, cellWidth, cellHeight);
        for (int y = 0; y < cellHeight; ++y) {
            std::memcpy(sheet.pixels.data() + PixelOffset(left, top + y, sheet.width),
                        cell.pixels.data() + PixelOffset(0, y, cellWidth), static_cast<std::size_t>(cellWidth) * 4);
        }
    }
    return sheet;
}

void LabelContactSheet(RgbaImage* sheet, const std::vector<RgbaImage>& thumbnails, int columns,
                       const std::vector<std::string>& labels, TextFont& font) {
    if (thumbnails.empty() || columns <= 0) {
        return;
    }
    const int cellWidth = thumbnails.front().width;
    const int cellHeight = thumbnails.front().height;
    // Surplus labels are ignored, and thumbnails without one stay unlabelled.
    const std::size_t count = std::min(thumbnails.size(), labels.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int at = static_cast<int>(i);
        const CellOrigin cell = CellAt(at, columns, cellWidth, cellHeight);
        LabelCorner(font, sheet, cell.left, cell.top, cellWidth, cellHeight, labels[i]);
    }
}

std::string SongTimeLabel(double seconds) {
    // Rounded once, before splitting, so 59.96 s becomes 600 tenths and reads "1:00.0", not
    // "0:60.0". Negative times count as 0.
    const long tenths = std::lround(std::max(0.0, seconds) * 10.0);
    const long hours = tenths / 36000;
    const long minutes = tenths / 600 % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld.%ld", hours, minutes, tenths / 10 % 60, tenths % 10);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld.%ld", minutes, tenths / 10 % 60, tenths % 10);
    }
    return text;
}
