// Text drawn into pictures, for the time under each contact sheet thumbnail and the names and
// keys over the live picture: one TrueType face through FreeType, at one pixel size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/common/png_image.h"

// The face to use: $ZQVIS_FONT when set, else Debian's DejaVu Sans Mono or Sans
// (fonts-dejavu-core); empty when there is none.
std::string DefaultFontPath();

struct TextColour {
    uint8_t red = 255;
    uint8_t green = 255;
    uint8_t blue = 255;
};

class TextFont {
public:
    TextFont() = default;
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // Opens `path` at `pixelHeight` pixels from one line's top to the next; false with the reason.
    bool Load(const std::string& path, int pixelHeight, std::string* error);
    bool Loaded() const { return face_ != nullptr; }

    int LineHeight() const { return lineHeight_; }
    // The width `text` takes, in pixels.
    int Width(const std::string& text);
    // Blends `text` into the image with its line's top-left corner at (x, y); what falls outside
    // the image is left out.
    void Draw(RgbaImage* image, int x, int y, const std::string& text, TextColour colour);

private:
    void* library_ = nullptr;  // FT_Library and FT_Face, kept out of the header
    void* face_ = nullptr;
    int lineHeight_ = 0;
    int ascender_ = 0;
};

// A box of `lines` in white on a translucent dark ground, with a margin round them; an empty
// image when there are no lines.
RgbaImage TextPanel(TextFont& font, const std::vector<std::string>& lines);

// Darkens a box and writes `text` in it, at the bottom-left corner of the image's area
// (left, top, width, height): a label over a picture that stays readable on any colours.
void LabelCorner(TextFont& font, RgbaImage* image, int left, int top, int width, int height, const std::string& text);
