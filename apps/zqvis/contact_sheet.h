// Many frames on one page, in rows, so a run can be seen at a glance.
#pragma once

#include <vector>

#include "apps/common/png_image.h"

// Lays the frames out `columns` to a row, each shrunk by `scale` (1 keeps the size), with a
// 2-pixel dark grey gap between them.
RgbaImage MakeContactSheet(const std::vector<RgbaImage>& frames, int columns, int scale);
