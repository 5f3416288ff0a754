/*
 * Turns one ImageDescription into text lines or a JSON object. Both writers walk the same ordered
 * field list, so a field added there appears in both outputs. Values are already strings in that
 * list, and the kind stored with each tells the writer whether to quote it, copy it bare or reword
 * it.
 */
#include "apps/zqtex/image_description.h"

#include <cstdio>
#include <vector>

#include "apps/zqtex/format_names.h"

namespace {

struct Field {
    const char* name;  // words; JSON joins them with underscores
    std::string value;
    // Text is quoted and escaped in JSON, while Number and Flag are written bare and so must
    // already be valid JSON literals.
    enum class Kind { Text, Number, Flag } kind;
};

// The order here is the order of output. Flags are stored as "true" or "false", which JSON takes
// as it stands and DescribeAsText compares against.
std::vector<Field> Fields(const ImageDescription& d) {
    using Kind = Field::Kind;
    auto number = [](std::uint64_t value) { return std::to_string(value); };
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    return {
        {"width", number(d.info.Width), Kind::Number},
        {"height", number(d.info.Height), Kind::Number},
        {"depth", number(d.info.Depth), Kind::Number},
        {"mip levels", number(d.info.MipLevels), Kind::Number},
        {"format", FormatName(d.info.Format), Kind::Text},
        {"file", d.path, Kind::Text},
        {"file size", number(d.fileSize), Kind::Number},
        {"container", ContainerName(d.stored.Container), Kind::Text},
        {"colour type", d.stored.ColourType, Kind::Text},
        {"bits per sample", number(d.stored.BitsPerSample), Kind::Number},
        {"bits per pixel", number(d.stored.BitsPerPixel), Kind::Number},
        {"palette entries", number(d.stored.PaletteEntries), Kind::Number},
        {"transparency", flag(d.stored.Transparency), Kind::Flag},
        {"compression", d.stored.Compression, Kind::Text},
        {"interlaced", flag(d.stored.Interlaced), Kind::Flag},
        {"orientation", d.stored.Orientation, Kind::Text},
        {"cube faces", number(d.stored.CubeFaces), Kind::Number},
    };
}

// Whether bytes [at, at + length) form one well-formed UTF-8 sequence of a code point.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
    // The high bits of the lead byte give the length, and 0 means the byte cannot start a
    // sequence. For the bytes C3 A9, C3 >> 5 is 6, so the length is 2.
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // Masks off the length bits of the lead byte, then each following byte adds six bits. For C3
    // A9 the mask is 0x1F, leaving 3, and (3 << 6) | 0x29 gives U+00E9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3Fu);
    }
    // The smallest code point that needs each length, indexed by length. It refuses overlong
    // forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes require. Surrogates and values
    // past 0x10FFFF are refused as well.
    static const std::uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= Least[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid ? length : 0;
}

// A JSON string; bytes that are not UTF-8 (file names need not be) become U+FFFD.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            ++i;
        } else if (const size_t length = Utf8SequenceLength(text, i); length != 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // Only one byte is skipped, so decoding resumes at the very next byte and each bad
            // byte gets its own replacement.
            out += "\\ufffd";
            ++i;
        }
    }
    return out + "\"";
}

}  // namespace

std::string DescribeAsText(const ImageDescription& description) {
    std::string out;
    for (const Field& field : Fields(description)) {
        const bool flag = field.kind == Field::Kind::Flag;
        out += std::string(field.name) + ": " + (flag ? (field.value == "true" ? "yes" : "no") : field.value) + "\n";
    }
    return out;
}

std::string DescribeAsJson(const ImageDescription& description) {
    std::string out = "{";
    for (const Field& field : Fields(description)) {
        std::string name = field.name;
        // Only the spaces change, so "bits per pixel" becomes "bits_per_pixel".
        for (char& c : name) {
            c = c == ' ' ? '_' : c;
        }
        // A size above 1 means something follows the opening brace, so the first field gets no
        // comma.
        out += (out.size() > 1 ? ", " : "") + JsonString(name) + ": " +
               (field.kind == Field::Kind::Text ? JsonString(field.value) : field.value);
    }
    return out + "}\n";
}
