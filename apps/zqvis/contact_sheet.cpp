#include "apps/zqvis/contact_sheet.h"

#include <algorithm>
#include <cstdint>

RgbaImage MakeContactSheet(const std::vector<RgbaImage>& frames, int columns, int scale) {
    RgbaImage sheet;
    if (frames.empty() || columns <= 0 || scale <= 0) {
        return sheet;
    }
    constexpr int Gap = 2;
    constexpr uint8_t GapGrey = 40;
    const int cellWidth = frames.front().width / scale;
    const int cellHeight = frames.front().height / scale;
    const int count = static_cast<int>(frames.size());
    const int used = std::min(columns, count);
    const int rows = (count + columns - 1) / columns;
    sheet.width = used * cellWidth + (used + 1) * Gap;
    sheet.height = rows * cellHeight + (rows + 1) * Gap;
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, GapGrey);
    for (std::size_t p = 3; p < sheet.pixels.size(); p += 4) {
        sheet.pixels[p] = 255;
    }
    for (int i = 0; i < count; ++i) {
        const RgbaImage& frame = frames[static_cast<std::size_t>(i)];
        const int left = Gap + (i % columns) * (cellWidth + Gap);
        const int top = Gap + (i / columns) * (cellHeight + Gap);
        // Each thumbnail pixel keeps the brightest of the frame pixels it covers, so one-pixel
        // lines survive the shrinking.
        for (int y = 0; y < cellHeight; ++y) {
            for (int x = 0; x < cellWidth; ++x) {
                uint8_t brightest[3] = {0, 0, 0};
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        const int sx = std::min(x * scale + dx, frame.width - 1);
                        const int sy = std::min(y * scale + dy, frame.height - 1);
                        const std::size_t from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.width) +
                                                  static_cast<std::size_t>(sx)) *
                                                 4;
                        for (std::size_t c = 0; c < 3; ++c) {
                            brightest[c] = std::max(brightest[c], frame.pixels[from + c]);
                        }
                    }
                }
                const std::size_t to = (static_cast<std::size_t>(top + y) * static_cast<std::size_t>(sheet.width) +
                                        static_cast<std::size_t>(left + x)) *
                                       4;
                std::copy_n(brightest, 3, sheet.pixels.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
    }
    return sheet;
}
