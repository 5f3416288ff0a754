/*
 * Draws text into RGBA pictures by rendering glyphs with FreeType and blending their coverage into
 * the pixels. A TextFont has to be loaded first; until then Width gives 0 and Draw does nothing.
 * TextPanel and LabelCorner measure the text, size and darken a box from that, then draw over it.
 * Measuring and drawing both load glyphs into the face's one glyph slot, so two threads must not
 * use the same font at once.
 */
#include "apps/zqvis/text_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Monospaced first, so that the keys' table lines up.
constexpr const char* DebianFaces[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
constexpr int PanelMargin = 8;
constexpr uint8_t PanelAlpha = 170;
constexpr uint8_t LabelAlpha = 150;
constexpr int LabelMargin = 2;

FT_Library AsLibrary(void* library) { return static_cast<FT_Library>(library); }
FT_Face AsFace(void* face) { return static_cast<FT_Face>(face); }

// A mean weighted by coverage from 0 to 255, where adding 127 rounds to the nearest value. With
// below 0, above 255 and coverage 128 it gives (32640 + 127) / 255 = 128.
uint8_t Mix(uint8_t below, uint8_t above, int coverage) {
    return static_cast<uint8_t>((below * (255 - coverage) + above * coverage + 127) / 255);
}

// Lays `alpha` of `colour` over the pixel at (x, y), when it is inside the image.
void Blend(RgbaImage* image, int x, int y, TextColour colour, int alpha) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height || alpha <= 0) {
        return;
    }
    uint8_t* pixel = image->pixels.data() +
                     (static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) + x) * 4;
    pixel[0] = Mix(pixel[0], colour.red, alpha);
    pixel[1] = Mix(pixel[1], colour.green, alpha);
    pixel[2] = Mix(pixel[2], colour.blue, alpha);
    // An opaque pixel stays at 255, while a translucent one gains: 128 over 170 gives 128 + 84 =
    // 212.
    pixel[3] = static_cast<uint8_t>(alpha + pixel[3] * (255 - alpha) / 255);
}

}  // namespace

std::string DefaultFontPath() {
    if (const char* chosen = std::getenv("ZQVIS_FONT"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    for (const char* face : DebianFaces) {
        std::error_code ignored;
        // The error code overload does not throw, so a face that cannot be examined only moves the
        // search on.
        if (std::filesystem::is_regular_file(face, ignored)) {
            return face;
        }
    }
    return {};
}

TextFont::~TextFont() {
    // The face goes before its library, because FT_Done_FreeType frees the library's faces too and
    // a later FT_Done_Face would touch freed memory.
    if (face_ != nullptr) {
        FT_Done_Face(AsFace(face_));
    }
    if (library_ != nullptr) {
        FT_Done_FreeType(AsLibrary(library_));
    }
}

bool TextFont::Load(const std::string& path, int pixelHeight, std::string* error) {
    if (path.empty()) {
        *error = "no font found (Debian: fonts-dejavu-core; or name a TrueType file in $ZQVIS_FONT)";
        return false;
    }
    if (pixelHeight < 4 || pixelHeight > 512) {
        *error = "a text size of " + std::to_string(pixelHeight) + " pixels is out of range";
        return false;
    }
    FT_Library library = nullptr;
    // The library is started once and kept for later loads, even when the font itself then fails.
    if (library_ == nullptr) {
        if (FT_Init_FreeType(&library) != 0) {
            *error = "cannot start FreeType";
            return false;
        }
        library_ = library;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(AsLibrary(library_), path.c_str(), 0, &face) != 0) {
        *error = "cannot read the font '" + path + "'";
        return false;
    }
    // A size a little under the line spacing, so the face's own line height comes out as asked.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight * 5 / 6)) != 0) {
        FT_Done_Face(face);
        *error = "the font '" + path + "' has no size of " + std::to_string(pixelHeight) + " pixels";
        return false;
    }
    // The old face is released only now that the new one is open and sized, so a failed Load
    // leaves the earlier font usable.
    if (face_ != nullptr) {
        FT_Done_Face(AsFace(face_));
    }
    face_ = face;
    // FreeType gives these metrics in 64ths of a pixel; 832 >> 6 is 13 whole pixels.
    lineHeight_ = static_cast<int>(face->size->metrics.height >> 6);
    ascender_ = static_cast<int>(face->size->metrics.ascender >> 6);
    return true;
}

int TextFont::Width(const std::string& text) {
    if (face_ == nullptr) {
        return 0;
    }
    FT_Face face = AsFace(face_);
    long width = 0;
    for (const char c : text) {
        // Each byte is looked up as one character code, and the cast keeps bytes above 127 from
        // turning negative. A character that fails to load adds nothing here and is skipped in
        // Draw, so the two agree on the width.
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT) == 0) {
            width += face->glyph->advance.x >> 6;
        }
    }
    return static_cast<int>(width);
}

void TextFont::Draw(RgbaImage* image, int x, int y, const std::string& text, TextColour colour) {
    if (face_ == nullptr || image == nullptr) {
        return;
    }
    FT_Face face = AsFace(face_);
    int pen = x;
    for (const char c : text) {
        if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = pen + glyph->bitmap_left;
        // The baseline lies ascender_ below y, and bitmap_top is the glyph's rise above it: y 8,
        // ascender 12 and rise 9 put the top row at 11.
        const int top = y + ascender_ - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // Rows are pitch bytes apart, which can be more than the bitmap's width.
            const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                Blend(image, left + static_cast<int>(column), top + static_cast<int>(row), colour, coverage[column]);
            }
        }
        pen += static_cast<int>(glyph->advance.x >> 6);
    }
}

RgbaImage TextPanel(TextFont& font, const std::vector<std::string>& lines) {
    RgbaImage panel;
    if (lines.empty() || !font.Loaded()) {
        return panel;
    }
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, font.Width(line));
    }
    panel.width = widest + 2 * PanelMargin;
    panel.height = static_cast<int>(lines.size()) * font.LineHeight() + 2 * PanelMargin;
    panel.pixels.assign(static_cast<std::size_t>(panel.width) * static_cast<std::size_t>(panel.height) * 4, 0);
    // The zero fill already made the ground black, so only the alpha bytes at 3, 7, 11 and so on
    // are set.
    for (std::size_t p = 3; p < panel.pixels.size(); p += 4) {
        panel.pixels[p] = PanelAlpha;
    }
    int y = PanelMargin;
    for (const std::string& line : lines) {
        font.Draw(&panel, PanelMargin, y, line, TextColour{});
        y += font.LineHeight();
    }
    return panel;
}

void LabelCorner(TextFont& font, RgbaImage* image, int left, int top, int width, int height, const std::string& text) {
    if (!font.Loaded() || image == nullptr || text.empty()) {
        return;
    }
    // The box is held to the area's size and grows up from its bottom edge. Blending black at 150
    // takes a white pixel down to 105.
    const int boxWidth = std::min(width, font.Width(text) + 2 * LabelMargin);
    const int boxHeight = std::min(height, font.LineHeight());
    const int boxTop = top + height - boxHeight;
    for (int y = boxTop; y < boxTop + boxHeight; ++y) {
        for (int x = left; x < left + boxWidth; ++x) {
            Blend(image, x, y, TextColour{0, 0, 0}, LabelAlpha);
        }
    }
    font.Draw(image, left + LabelMargin, boxTop, text, TextColour{});
}
