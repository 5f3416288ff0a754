/*
 * Reads and writes packed 4:2:2 pixels through a cache of one decoded row, widened to whole pixel
 * pairs because two pixels share one U and one V. ReadRow and WriteRow both go through EnsureRow,
 * which flushes a changed row before it takes up another. Written pixels reach memory only at such
 * a change of row or in the destructor, so the memory must stay valid until the codec is gone.
 */
#include <new>

#include "pixels/caching_codecs.h"
#include "pixels/nearest_rounding.h"
#include "pixels/pixel_arithmetic.h"

namespace {

float Saturate(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Studio-range BT.601 on 8-bit values.
std::uint32_t ToByte(float base, float value) {
    const std::int32_t t = TruncateToInt(value + 0.5f) + static_cast<std::int32_t>(base);
    return static_cast<std::uint32_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

// White gives 65.481 + 128.553 + 24.966 = 219, plus 16 makes 235, the top of the studio range;
// black gives 16.
std::uint32_t Luma(const FloatColor& c) { return ToByte(16.0f, 65.481f * c.r + 128.553f * c.g + 24.966f * c.b); }

FloatColor FromYuv(std::uint32_t y, float u, float v) {
    const float yn = (static_cast<float>(y) - 16.0f) * 0.00456621f;
    return FloatColor{Saturate(yn + v * 0.00625893f), Saturate(yn - u * 0.00153632f - v * 0.00318811f),
                      Saturate(yn + u * 0.00791071f), 1.0f};
}

}  // namespace

// Left rounds down and Right up to even: 3 to 7 becomes 2 to 8, a cache of 6 pixels. UYVY has luma
// in the high byte of each 16-bit word, YUY2 in the low byte.
Yuv422Codec::Yuv422Codec(const SurfaceRegion& region)
    : PixelCodec(region, 0, false), alignedLeft_(Region.Left & ~1u), alignedRight_((Region.Right + 1u) & ~1u),
      alignedWidth_(alignedRight_ - alignedLeft_), lumaShift_(region.Format == D3DFMT_UYVY ? 8 : 0),
      chromaShift_(region.Format == D3DFMT_UYVY ? 0 : 8) {
    try {
        rowCache_.assign(alignedWidth_, FloatColor{0, 0, 0, 0});
        cacheValid_ = true;
    } catch (const std::bad_alloc&) {
        cacheValid_ = false;  // reads and writes then do nothing
    }
}

Yuv422Codec::~Yuv422Codec() {
    const NearestRoundingScope rounding;
    FlushCache();
}

void Yuv422Codec::ReadRow(UINT y, UINT z, FloatColor* out) {
    const NearestRoundingScope rounding;
    if (!EnsureRow(y + Region.Top, z + Region.Front, true)) {
        return;
    }
    const FloatColor* from = rowCache_.data() + (Region.Left - alignedLeft_);
    std::copy(from, from + Width, out);
    if (HasColorKey) {
        ApplyColorKey(out, Width);
    }
}

void Yuv422Codec::WriteRow(UINT y, UINT z, const FloatColor* in) {
    const NearestRoundingScope rounding;
    // When the region has an odd edge, the row is loaded first, because flushing rewrites whole
    // pairs and would otherwise put stale colours into the neighbour outside the region.
    if (!EnsureRow(y + Region.Top, z + Region.Front, alignedWidth_ != Width)) {
        return;
    }
    std::copy(in, in + Width, rowCache_.data() + (Region.Left - alignedLeft_));
    dirty_ = true;
}

bool Yuv422Codec::EnsureRow(UINT y, UINT z, bool load) {
    if (!cacheValid_) {
        return false;
    }
    if (cachedRow_ == y && cachedSlice_ == z) {
        return true;
    }
    // This must come before the new row number is stored, since the flush takes its address from
    // cachedRow_.
    FlushCache();
    cachedRow_ = y;
    cachedSlice_ = z;
    if (load) {
        const BYTE* row = RowAddress(y, z);
        for (UINT x = alignedLeft_; x < alignedRight_; x += 2) {
            const std::uint32_t w0 = Load16(row + 2 * std::size_t{x});
            const std::uint32_t w1 = Load16(row + 2 * std::size_t{x} + 2);
            const float u = static_cast<float>((w0 >> chromaShift_) & 255u) - 128.0f;
            const float v = static_cast<float>((w1 >> chromaShift_) & 255u) - 128.0f;
            rowCache_[x - alignedLeft_] = FromYuv((w0 >> lumaShift_) & 255u, u, v);
            rowCache_[x - alignedLeft_ + 1] = FromYuv((w1 >> lumaShift_) & 255u, u, v);
        }
    }
    return true;
}

// The pair's U and V come from its even pixel alone. No dithering.
void Yuv422Codec::FlushCache() {
    if (!dirty_ || !cacheValid_) {
        return;
    }
    BYTE* row = RowAddress(static_cast<UINT>(cachedRow_), static_cast<UINT>(cachedSlice_));
    for (UINT x = alignedLeft_; x < alignedRight_; x += 2) {
        const FloatColor& p0 = rowCache_[x - alignedLeft_];
        const FloatColor& p1 = rowCache_[x - alignedLeft_ + 1];
        // Each set of factors sums to zero, so a grey gives 128; pure blue gives U = 128 + 112 =
        // 240.
        const std::uint32_t u = ToByte(128.0f, 112.0f * p0.b - 74.203f * p0.g - 37.797f * p0.r);
        const std::uint32_t v = ToByte(128.0f, 112.0f * p0.r - 93.786f * p0.g - 18.214f * p0.b);
        Store16(row + 2 * std::size_t{x}, Luma(p0) << lumaShift_ | u << chromaShift_);
        Store16(row + 2 * std::size_t{x} + 2, Luma(p1) << lumaShift_ | v << chromaShift_);
    }
    dirty_ = false;
}
