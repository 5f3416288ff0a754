/*
 * Converts rows of pixels between their stored form and float colors for formats whose pixels are
 * whole bytes. Each format is a layout type with static Read and Write functions for one pixel,
 * and ByteCodec turns a layout into a PixelCodec by looping over a row. Where a row kernel exists,
 * it handles the leading pixels in groups of four and the scalar loop finishes the rest, so both
 * must give the same bits. CreateByteCodec picks the layout from the region's format.
 */
#include "pixels/byte_codecs.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/nearest_rounding.h"
#include "pixels/new_codec.h"
#include "pixels/palette_search.h"
#include "pixels/pixel_arithmetic.h"

namespace {

// The largest value a field can hold, which stands for 1.0: a 5-bit field has scale 31, so a
// stored 31 reads as about 1.0 and 0 as 0.0.
template <unsigned Bits>
constexpr float UnitScale = static_cast<float>((1u << Bits) - 1u);
template <unsigned Bits>
constexpr float UnitReciprocal = 1.0f / UnitScale<Bits>;
// Half the field's range, so the most negative value is exactly -1.0 and the largest falls just
// short of 1.0: with 8 bits, -128 reads as -1.0 and 127 as 0.9921875.
template <unsigned Bits>
constexpr float SignedScale = static_cast<float>(1u << (Bits - 1));
template <unsigned Bits>
constexpr float SignedReciprocal = 1.0f / SignedScale<Bits>;  // a power of two: exact

// The branch for zero bits also keeps UnitReciprocal from being instantiated with a width of 0,
// where it would divide by zero.
template <unsigned Bits>
float UnsignedChannel(std::uint32_t word, unsigned shift) {
    if constexpr (Bits == 0) {
        return 1.0f;  // a channel the format lacks
    } else {
        return static_cast<float>((word >> shift) & ((1u << Bits) - 1u)) * UnitReciprocal<Bits>;
    }
}

// The quantized value is shifted without a mask, so a color outside the unit range can reach into
// the bits of the next field when the caller ORs the fields together.
template <unsigned Bits>
std::uint32_t UnsignedField(float value, float offset, unsigned shift) {
    if constexpr (Bits == 0) {
        return 0;  // X bits
    } else {
        return QuantizeUnsigned(value, UnitScale<Bits>, offset) << shift;
    }
}

template <unsigned Bits>
float SignedChannel(std::uint32_t word, unsigned shift) {
    return static_cast<float>(SignedField(word, shift, Bits)) * SignedReciprocal<Bits>;
}

template <unsigned Bits>
std::uint32_t SignedFieldOf(float value, float offset, unsigned shift) {
    return QuantizeSigned(value, SignedScale<Bits>, offset, Bits) << shift;
}

// Luminance as the luminance writers weigh it.
inline float Luminance(const FloatColor& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

// A word with A above R above G above B, packed from bit 0 upward; a width of 0 is absent.
template <unsigned Bytes, unsigned ABits, unsigned RBits, unsigned GBits, unsigned BBits>
struct PackedColor {
    static constexpr unsigned BytesPerPixel = Bytes;
    static constexpr bool IsSigned = false;
    static constexpr bool IsPalettized = false;
    // Each shift is the sum of the widths below it. For widths 0, 5, 6, 5, blue starts at bit 0,
    // green at 5 and red at 11; alpha would start at 16, beyond the two-byte word, but a
    // zero-width field never uses its shift.
    static constexpr unsigned GShift = BBits;
    static constexpr unsigned RShift = GShift + GBits;
    static constexpr unsigned AShift = RShift + RBits;

    // Channels of width 0 read as 1.0, so an X format is opaque and the alpha-only format gives
    // white with the stored alpha.
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = LoadPixelWord<Bytes>(p);
        return FloatColor{UnsignedChannel<RBits>(w, RShift), UnsignedChannel<GBits>(w, GShift),
                          UnsignedChannel<BBits>(w, 0), UnsignedChannel<ABits>(w, AShift)};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        StorePixelWord<Bytes>(p, UnsignedField<ABits>(c.a, d, AShift) | UnsignedField<RBits>(c.r, d, RShift) |
                                     UnsignedField<GBits>(c.g, d, GShift) | UnsignedField<BBits>(c.b, d, 0));
    }
};

// Three bytes in memory: B, G, R.
struct R8G8B8 {
    static constexpr unsigned BytesPerPixel = 3;
    static constexpr bool IsSigned = false;
    static constexpr bool IsPalettized = false;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        return FloatColor{static_cast<float>(p[2]) * Reciprocal255, static_cast<float>(p[1]) * Reciprocal255,
                          static_cast<float>(p[0]) * Reciprocal255, 1.0f};
    }
    // Each channel is cast to its own byte, so an out-of-range value wraps within that byte
    // instead of spilling into a neighbour as in the packed words.
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        p[0] = static_cast<BYTE>(QuantizeUnsigned(c.b, 255.0f, d));
        p[1] = static_cast<BYTE>(QuantizeUnsigned(c.g, 255.0f, d));
        p[2] = static_cast<BYTE>(QuantizeUnsigned(c.r, 255.0f, d));
    }
};

// Alpha above luminance; the luminance spreads to r, g and b.
template <unsigned Bytes, unsigned ABits, unsigned LBits>
struct LuminanceFormat {
    static constexpr unsigned BytesPerPixel = Bytes;
    static constexpr bool IsSigned = false;
    static constexpr bool IsPalettized = false;
    // In the one-byte format with two 4-bit fields, 0xF8 gives luminance 8/15, about 0.533, and
    // alpha 1.0. With no alpha field, alpha is 1.0.
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = LoadPixelWord<Bytes>(p);
        const float l = UnsignedChannel<LBits>(w, 0);
        return FloatColor{l, l, l, UnsignedChannel<ABits>(w, LBits)};
    }
    // The luminance weights add up to 1.0, so a gray color keeps its level when written and read
    // back, apart from quantizing.
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        StorePixelWord<Bytes>(p, UnsignedField<ABits>(c.a, d, LBits) | UnsignedField<LBits>(Luminance(c), d, 0));
    }
};

// The palette index is the low byte and alpha the high byte. Reading replaces the palette entry's
// own alpha with the stored one, which is why writing looks for the nearest entry through the Rgb
// search and stores alpha separately.
struct A8P8 {
    static constexpr unsigned BytesPerPixel = 2;
    static constexpr bool IsSigned = false;
    static constexpr bool IsPalettized = true;
    static FloatColor Read(const PixelCodec& codec, const BYTE* p) {
        FloatColor c = codec.Palette[p[0]];
        c.a = static_cast<float>(p[1]) * Reciprocal255;
        return c;
    }
    static void Write(const PixelCodec& codec, BYTE* p, const FloatColor& c, float d) {
        Store16(p, UnsignedField<8>(c.a, d, 8) | NearestPaletteIndexRgb(codec.Palette, c));
    }
};

// The palette entry supplies all four channels, so the search has to weigh alpha too, unlike in
// A8P8.
struct P8 {
    static constexpr unsigned BytesPerPixel = 1;
    static constexpr bool IsSigned = false;
    static constexpr bool IsPalettized = true;
    static FloatColor Read(const PixelCodec& codec, const BYTE* p) { return codec.Palette[p[0]]; }
    // No offset and no dithering: the nearest entry is exact.
    static void Write(const PixelCodec& codec, BYTE* p, const FloatColor& c, float) {
        p[0] = static_cast<BYTE>(NearestPaletteIndexRgba(codec.Palette, c));
    }
};

// Shared flags of the layouts with signed fields. IsSigned makes ByteCodec skip the color key, and
// ConvertAndFilter refuses to pair a signed codec with an unsigned one.
struct SignedFormat {
    static constexpr bool IsSigned = true;
    static constexpr bool IsPalettized = false;
};

// U travels in r and V in g. Blue and alpha have no storage: they are dropped on writing and read
// back as 0.0 and 1.0.
struct V8U8 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 2;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load16(p);
        return FloatColor{SignedChannel<8>(w, 0), SignedChannel<8>(w, 8), 0.0f, 1.0f};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        Store16(p, SignedFieldOf<8>(c.r, d, 0) | SignedFieldOf<8>(c.g, d, 8));
    }
};

// The luminance travels in alpha and is unsigned even though the codec as a whole counts as
// signed, so the 6-bit field uses scale 63 while U and V use 16.
struct L6V5U5 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 2;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load16(p);
        return FloatColor{SignedChannel<5>(w, 0), SignedChannel<5>(w, 5), 0.0f, UnsignedChannel<6>(w, 10)};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        Store16(p, SignedFieldOf<5>(c.r, d, 0) | SignedFieldOf<5>(c.g, d, 5) | UnsignedField<6>(c.a, d, 10));
    }
};

// Luminance travels in alpha here too, as an unsigned byte at bit 16. The top byte is ignored on
// reading, and writing supplies no field for it.
struct X8L8V8U8 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 4;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load32(p);
        return FloatColor{SignedChannel<8>(w, 0), SignedChannel<8>(w, 8), 0.0f, UnsignedChannel<8>(w, 16)};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        Store32(p, SignedFieldOf<8>(c.r, d, 0) | SignedFieldOf<8>(c.g, d, 8) | UnsignedField<8>(c.a, d, 16));
    }
};

// The only layout here with four signed fields, so alpha can be negative as well and none of the
// channels gets a fixed value on reading.
struct Q8W8V8U8 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 4;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load32(p);
        return FloatColor{SignedChannel<8>(w, 0), SignedChannel<8>(w, 8), SignedChannel<8>(w, 16),
                          SignedChannel<8>(w, 24)};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        Store32(p, SignedFieldOf<8>(c.r, d, 0) | SignedFieldOf<8>(c.g, d, 8) | SignedFieldOf<8>(c.b, d, 16) |
                       SignedFieldOf<8>(c.a, d, 24));
    }
};

// With 16 bits the scale is 32768, so a stored 16384 reads as 0.5. Blue and alpha are constants,
// as in V8U8.
struct V16U16 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 4;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load32(p);
        return FloatColor{SignedChannel<16>(w, 0), SignedChannel<16>(w, 16), 0.0f, 1.0f};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        Store32(p, SignedFieldOf<16>(c.r, d, 0) | SignedFieldOf<16>(c.g, d, 16));
    }
};

// W11 V11 U10. U is scaled by 512 (its own range); V and W by 1024.
struct W11V11U10 : SignedFormat {
    static constexpr unsigned BytesPerPixel = 4;
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = Load32(p);
        return FloatColor{SignedChannel<10>(w, 0), SignedChannel<11>(w, 10), SignedChannel<11>(w, 21), 1.0f};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        // Bit 21 is where W begins, so clearing it rounds the stored field down to an even value:
        // a W of 513 is stored as 512.
        const std::uint32_t wField = SignedFieldOf<11>(c.b, d, 21) & ~(1u << 21);  // lowest bit of W cleared
        Store32(p, SignedFieldOf<10>(c.r, d, 0) | SignedFieldOf<11>(c.g, d, 10) | wField);
    }
};

// Whole-row kernels for the 32-bit formats with 8-bit fields, four pixels per step with SSE2.
// They perform the scalar codec's IEEE operations lane by lane, so the bits are the same; a
// group of pixels whose fields leave 0..255 (which spill into their neighbours) is handed back
// to the scalar code. Each returns how many pixels it has done.
template <class Layout>
struct RowKernels {
    // Layouts without a specialization end up here. ByteCodec tests this flag with if constexpr,
    // so no kernel call is compiled for them and no Read or Write has to exist.
    static constexpr bool Present = false;
};

#if defined(__SSE2__)
// ABits is 8 for a stored alpha and 0 for an X byte. Both functions process whole groups of four
// from the start of the row, so a width of 10 gives at most 8 and leaves 2 pixels to the scalar
// loop.
template <unsigned ABits>
struct ArgbRowKernels {
    static constexpr bool Present = true;

    static UINT Read(const BYTE* p, FloatColor* out, UINT width) {
        const __m128i zero = _mm_setzero_si128();
        const __m128 k = _mm_set1_ps(Reciprocal255);
        const __m128 one = _mm_set1_ps(1.0f);
        // All bits set in the fourth lane only, which is where alpha sits once the channels are in
        // r, g, b, a order.
        const __m128 alphaLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
        UINT x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * std::size_t{x}));
            // Interleaving with zero twice widens each byte to a 32-bit integer without sign
            // extension, leaving one pixel in each element of words.
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            const __m128i words[4] = {_mm_unpacklo_epi16(low, zero), _mm_unpackhi_epi16(low, zero),
                                      _mm_unpacklo_epi16(high, zero), _mm_unpackhi_epi16(high, zero)};
            for (int i = 0; i < 4; ++i) {
                // B, G, R, A in memory order; FloatColor is r, g, b, a.
                const __m128i rgba = _mm_shuffle_epi32(words[i], _MM_SHUFFLE(3, 0, 1, 2));
                __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(rgba), k);
                // The X byte in memory may hold anything, so its lane is replaced by 1.0, which is
                // what the scalar reader returns for a missing channel.
                if constexpr (ABits == 0) {
                    c = _mm_or_ps(_mm_andnot_ps(alphaLane, c), _mm_and_ps(alphaLane, one));
                }
                _mm_storeu_ps(&out[x + i].r, c);
            }
        }
        return x;
    }

    // Needs four readable bias values. Since x starts at 0 and moves in steps of four, bias[i] is
    // the same value the scalar loop takes from bias[x & 3].
    static UINT Write(BYTE* p, const FloatColor* in, UINT width, const float* bias) {
        const __m128 scale = _mm_set1_ps(255.0f);
        const __m128i limit = _mm_set1_epi32(255);
        UINT x = 0;
        for (; x + 4 <= width; x += 4) {
            __m128i fields[4];
            __m128i outside = _mm_setzero_si128();
            for (int i = 0; i < 4; ++i) {
                const __m128 c = _mm_loadu_ps(&in[x + i].r);
                const __m128 biased = _mm_add_ps(_mm_set1_ps(bias[i]), _mm_mul_ps(c, scale));
                // The conversion truncates, so the bias added before it decides the rounding: a
                // channel of 0.5 becomes 127.5, and a bias of 0.5 would make it 128.
                fields[i] = _mm_cvttps_epi32(biased);  // r, g, b, a
                // A NaN or a value too large for 32 bits converts to the most negative integer, so
                // the test for less than zero catches it too.
                outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(fields[i], limit),
                                                             _mm_cmplt_epi32(fields[i], _mm_setzero_si128())));
            }
            // Leaving the loop before the store hands over this group and everything after it, not
            // just the offending pixels: the scalar loop continues from x to the end of the row.
            if (_mm_movemask_epi8(outside) != 0) {
                break;  // spilling fields: the scalar code stores them
            }
            // To B, G, R, A byte order, then packed without saturation (all within 0..255).
            for (__m128i& f : fields) {
                // The same shuffle as in Read, since swapping the first and third lanes is its own
                // inverse.
                f = _mm_shuffle_epi32(f, _MM_SHUFFLE(3, 0, 1, 2));
                if constexpr (ABits == 0) {
                    f = _mm_and_si128(f, _mm_setr_epi32(-1, -1, -1, 0));  // X = 0
                }
            }
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(fields[0], fields[1]),
                                                    _mm_packs_epi32(fields[2], fields[3]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * std::size_t{x}), packed);
        }
        return x;
    }
};

// Specializations match the exact layout type, so a layout with any other widths falls back to the
// scalar loop. They exist only when SSE2 is available.
template <>
struct RowKernels<PackedColor<4, 8, 8, 8, 8>> : ArgbRowKernels<8> {};
template <>
struct RowKernels<PackedColor<4, 0, 8, 8, 8>> : ArgbRowKernels<0> {};
#endif

// One subclass per format; the format's layout is fixed at compile time, so the row loops
// carry no branch on the format.
template <class Layout>
class ByteCodec final : public PixelCodec {
public:
    // Copies the layout's compile-time flags into the base object, where code that holds only a
    // PixelCodec can test them.
    explicit ByteCodec(const SurfaceRegion& region) : PixelCodec(region, Layout::BytesPerPixel, true) {
        IsSigned = Layout::IsSigned;
        IsPalettized = Layout::IsPalettized;
    }

    // Writes Width colors to out. The pointer has to advance by the pixels the kernel has done
    // before the scalar loop takes over at the same x.
    void ReadRow(UINT y, UINT z, FloatColor* out) override {
        const NearestRoundingScope rounding;
        const BYTE* p = RowAddress(y, z);
        UINT x = 0;
        if constexpr (RowKernels<Layout>::Present) {
            x = RowKernels<Layout>::Read(p, out, Width);
            p += std::size_t{x} * Layout::BytesPerPixel;
        }
        for (; x < Width; ++x, p += Layout::BytesPerPixel) {
            out[x] = Layout::Read(*this, p);
        }
        // The color key is applied once the whole row is decoded, so it covers kernel and scalar
        // pixels alike. Signed layouts ignore it even when HasColorKey is set.
        if constexpr (!Layout::IsSigned) {
            if (HasColorKey) {
                ApplyColorKey(out, Width);
            }
        }
    }

    void WriteRow(UINT y, UINT z, const FloatColor* in) override {
        const NearestRoundingScope rounding;
        BYTE* p = RowAddress(y, z);
        // y picks the row of the table and z the entry where the pattern starts, which shifts it
        // sideways from slice to slice. For y = 5 and z = 2 it starts at [1][2], and pixel x = 6
        // uses bias[2]. The pattern repeats every four pixels across and down.
        const float* bias = &(*BiasTable)[y & 3][z & 3];
        UINT x = 0;
        if constexpr (RowKernels<Layout>::Present) {
            x = RowKernels<Layout>::Write(p, in, Width, bias);
            p += std::size_t{x} * Layout::BytesPerPixel;
        }
        // Starts at the first pixel the kernel left, which is 0 for layouts without one.
        for (; x < Width; ++x, p += Layout::BytesPerPixel) {
            Layout::Write(*this, p, in[x], bias[x & 3]);
        }
    }
};

}  // namespace

// The PackedColor arguments are the bytes per pixel followed by the widths of alpha, red, green
// and blue, with 0 for a channel that is absent or only padding. A new format needs a layout with
// Read, Write, BytesPerPixel and the two flags, plus a case here.
std::unique_ptr<PixelCodec> CreateByteCodec(const SurfaceRegion& region) {
    switch (static_cast<std::uint32_t>(region.Format)) {
    case D3DFMT_R8G8B8: return NewCodec<ByteCodec<R8G8B8>>(region);
    case D3DFMT_A8R8G8B8: return NewCodec<ByteCodec<PackedColor<4, 8, 8, 8, 8>>>(region);
    case D3DFMT_X8R8G8B8: return NewCodec<ByteCodec<PackedColor<4, 0, 8, 8, 8>>>(region);
    case D3DFMT_R5G6B5: return NewCodec<ByteCodec<PackedColor<2, 0, 5, 6, 5>>>(region);
    case D3DFMT_X1R5G5B5: return NewCodec<ByteCodec<PackedColor<2, 0, 5, 5, 5>>>(region);
    case D3DFMT_A1R5G5B5: return NewCodec<ByteCodec<PackedColor<2, 1, 5, 5, 5>>>(region);
    case D3DFMT_A4R4G4B4: return NewCodec<ByteCodec<PackedColor<2, 4, 4, 4, 4>>>(region);
    case D3DFMT_R3G3B2: return NewCodec<ByteCodec<PackedColor<1, 0, 3, 3, 2>>>(region);
    case D3DFMT_A8: return NewCodec<ByteCodec<PackedColor<1, 8, 0, 0, 0>>>(region);
    case D3DFMT_A8R3G3B2: return NewCodec<ByteCodec<PackedColor<2, 8, 3, 3, 2>>>(region);
    case D3DFMT_X4R4G4B4: return NewCodec<ByteCodec<PackedColor<2, 0, 4, 4, 4>>>(region);
    case D3DFMT_A8P8: return NewCodec<ByteCodec<A8P8>>(region);
    case D3DFMT_P8: return NewCodec<ByteCodec<P8>>(region);
    case D3DFMT_L8: return NewCodec<ByteCodec<LuminanceFormat<1, 0, 8>>>(region);
    case D3DFMT_A8L8: return NewCodec<ByteCodec<LuminanceFormat<2, 8, 8>>>(region);
    case D3DFMT_A4L4: return NewCodec<ByteCodec<LuminanceFormat<1, 4, 4>>>(region);
    case D3DFMT_V8U8: return NewCodec<ByteCodec<V8U8>>(region);
    case D3DFMT_L6V5U5: return NewCodec<ByteCodec<L6V5U5>>(region);
    case D3DFMT_X8L8V8U8: return NewCodec<ByteCodec<X8L8V8U8>>(region);
    case D3DFMT_Q8W8V8U8: return NewCodec<ByteCodec<Q8W8V8U8>>(region);
    case D3DFMT_V16U16: return NewCodec<ByteCodec<V16U16>>(region);
    case D3DFMT_W11V11U10: return NewCodec<ByteCodec<W11V11U10>>(region);
    default: return nullptr;
    }
}
