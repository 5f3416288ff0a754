// Many frames on one page, in rows, so a run can be seen at a glance. Frames are shrunk into
// thumbnails as they arrive, so a long run never holds its frames.
#pragma once

#include <string>
#include <vector>

#include "apps/common/png_image.h"
#include "apps/zqvis/frame_gate.h"
#include "apps/zqvis/text_font.h"

// Shrinks an X8R8G8B8 frame by `scale` (1 keeps the size); each thumbnail pixel keeps the
// brightest of the frame pixels it covers, so one-pixel lines survive the shrinking.
RgbaImage MakeThumbnail(const FrameView& frame, int scale);

// Lays the thumbnails out `columns` to a row with a 2-pixel dark grey gap between them; all of
// the first one's size.
RgbaImage MakeContactSheet(const std::vector<RgbaImage>& thumbnails, int columns);

// Writes labels[i] (a time, mostly) into the bottom-left corner of thumbnail i on a sheet that
// MakeContactSheet laid out from the same thumbnails and columns.
void LabelContactSheet(RgbaImage* sheet, const std::vector<RgbaImage>& thumbnails, int columns,
                       const std::vector<std::string>& labels, TextFont& font);

// A moment in a song as "m:ss.t" (tenths), or "h:mm:ss.t" from an hour on.
std::string SongTimeLabel(double seconds);
