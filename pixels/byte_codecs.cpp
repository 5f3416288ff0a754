#include "pixels/byte_codecs.h"

#include <new>

#include "pixels/nearest_rounding.h"
#include "pixels/new_codec.h"
#include "pixels/palette_search.h"
#include "pixels/pixel_arithmetic.h"

namespace {

template <unsigned Bits>
constexpr float UnitScale = static_cast<float>((1u << Bits) - 1u);
template <unsigned Bits>
constexpr float UnitReciprocal = 1.0f / UnitScale<Bits>;
template <unsigned Bits>
constexpr float SignedScale = static_cast<float>(1u << (Bits - 1));
template <unsigned Bits>
constexpr float SignedReciprocal = 1.0f / SignedScale<Bits>; // a power of two: exact

template <unsigned Bits>
float UnsignedChannel(std::uint32_t word, unsigned shift) {
    if constexpr (Bits == 0) {
        return 1.0f; // a channel the format lacks
    } else {
        return static_cast<float>((word >> shift) & ((1u << Bits) - 1u)) * UnitReciprocal<Bits>;
    }
}

template <unsigned Bits>
std::uint32_t UnsignedField(float value, float offset, unsigned shift) {
    if constexpr (Bits == 0) {
        return 0; // X bits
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
    static constexpr unsigned GShift = BBits;
    static constexpr unsigned RShift = GShift + GBits;
    static constexpr unsigned AShift = RShift + RBits;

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
    static FloatColor Read(const PixelCodec&, const BYTE* p) {
        const std::uint32_t w = LoadPixelWord<Bytes>(p);
        const float l = UnsignedChannel<LBits>(w, 0);
        return FloatColor{l, l, l, UnsignedChannel<ABits>(w, LBits)};
    }
    static void Write(const PixelCodec&, BYTE* p, const FloatColor& c, float d) {
        StorePixelWord<Bytes>(p, UnsignedField<ABits>(c.a, d, LBits) | UnsignedField<LBits>(Luminance(c), d, 0));
    }
};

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

struct SignedFormat {
    static constexpr bool IsSigned = true;
    static constexpr bool IsPalettized = false;
};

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
        const std::uint32_t wField = SignedFieldOf<11>(c.b, d, 21) & ~(1u << 21); // lowest bit of W cleared
        Store32(p, SignedFieldOf<10>(c.r, d, 0) | SignedFieldOf<11>(c.g, d, 10) | wField);
    }
};

// One subclass per format; the format's layout is fixed at compile time, so the row loops
// carry no branch on the format.
template <class Layout>
class ByteCodec final : public PixelCodec {
public:
    explicit ByteCodec(const SurfaceRegion& region) : PixelCodec(region, Layout::BytesPerPixel, true) {
        IsSigned = Layout::IsSigned;
        IsPalettized = Layout::IsPalettized;
    }

    void ReadRow(UINT y, UINT z, FloatColor* out) override {
        const NearestRoundingScope rounding;
        const BYTE* p = RowAddress(y, z);
        for (UINT x = 0; x < Width; ++x, p += Layout::BytesPerPixel) {
            out[x] = Layout::Read(*this, p);
        }
        if constexpr (!Layout::IsSigned) {
            if (HasColorKey) {
                ApplyColorKey(out, Width);
            }
        }
    }

    void WriteRow(UINT y, UINT z, const FloatColor* in) override {
        const NearestRoundingScope rounding;
        BYTE* p = RowAddress(y, z);
        const float* bias = &(*BiasTable)[y & 3][z & 3];
        for (UINT x = 0; x < Width; ++x, p += Layout::BytesPerPixel) {
            Layout::Write(*this, p, in[x], bias[x & 3]);
        }
    }
};

} // namespace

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
