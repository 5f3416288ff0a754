/*
 * Gives row-by-row float access to a surface stored in 4x4 blocks by keeping one band of four rows
 * unpacked. Reads and writes both go through EnsureRow, which keeps the current band or flushes it
 * and switches to the one asked for, decoding its blocks unless a write is going to replace them.
 * FlushCache packs a changed band back into words and encodes it as one row of blocks. That
 * happens on a change of band and in the destructor, so written rows reach the surface late.
 */
#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixels/caching_codecs.h"
#include "pixels/dxt_blocks.h"
#include "pixels/nearest_rounding.h"
#include "pixels/pixel_arithmetic.h"
#include "platform/format_layout.h"

namespace {

// A surface 1 or 2 pixels wide (or high) repeats its real pixels across the block.
UINT EdgeMask(UINT size) { return size == 1 ? 0u : size == 2 ? 1u : 3u; }

// A8R8G8B8 from a cached pixel: each channel trunc(v x 255 + 0.5), not clamped; DXT2 and DXT4
// store colours multiplied by alpha.
#if defined(__SSE2__)
std::uint32_t PackWord(const FloatColor& c, bool premultiplied) {
    __m128 v = _mm_loadu_ps(&c.r);  // r, g, b, a
    if (premultiplied) {
        const __m128 alpha = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        const __m128 products = _mm_mul_ps(v, alpha);
        // Keep a itself in the last lane.
        v = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)), products),
                      _mm_and_ps(_mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1)), v));
    }
    // The conversion itself truncates whatever the rounding mode, so the added 0.5 does the
    // rounding: 0.5 becomes 127.5 + 0.5 = 128.
    const __m128i bytes = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
    return static_cast<std::uint32_t>(lanes[3]) << 24 | static_cast<std::uint32_t>(lanes[0]) << 16 |
           static_cast<std::uint32_t>(lanes[1]) << 8 | static_cast<std::uint32_t>(lanes[2]);
}
#else
std::uint32_t ToByte(float v) { return static_cast<std::uint32_t>(TruncateToInt(v * 255.0f + 0.5f)); }

std::uint32_t PackWord(const FloatColor& c, bool premultiplied) {
    const float r = premultiplied ? c.r * c.a : c.r;
    const float g = premultiplied ? c.g * c.a : c.g;
    const float b = premultiplied ? c.b * c.a : c.b;
    return ToByte(c.a) << 24 | ToByte(r) << 16 | ToByte(g) << 8 | ToByte(b);
}
#endif

}  // namespace

// The region is widened to whole blocks: columns 5 to 10 become 4 to 12, a width of 8. Later
// initialisers read earlier members, so the class must declare them in this order. The edge masks
// come from the size of Bounds, not from that of the region.
DxtCodec::DxtCodec(const SurfaceRegion& region)
    : PixelCodec(region, 0, false), quality_(CurrentDxtQuality()), alignedLeft_(Region.Left & ~3u),
      alignedRight_((Region.Right + 3u) & ~3u), alignedWidth_(alignedRight_ - alignedLeft_),
      columnMask_(EdgeMask(region.Bounds.Right - region.Bounds.Left)),
      rowMask_(EdgeMask(region.Bounds.Bottom - region.Bounds.Top)), replicate_(columnMask_ != 3 || rowMask_ != 3),
      surfaceHeight_(region.Bounds.Bottom), blockBytes_(BlockBytes(region.Format)) {
    try {
        for (auto& row : bandBuffers_) {
            row.assign(alignedWidth_, FloatColor{0, 0, 0, 0});
        }
        bandWords_.assign(std::size_t{alignedWidth_} * 4, 0);
        cacheValid_ = true;
    } catch (const std::bad_alloc&) {
        cacheValid_ = false;  // reads and writes then do nothing
    }
}

// The last band written is encoded here, so the surface memory must stay accessible until the
// codec is destroyed.
DxtCodec::~DxtCodec() {
    const NearestRoundingScope rounding;
    FlushCache();
}

bool DxtCodec::IsPremultiplied() const { return Format == D3DFMT_DXT2 || Format == D3DFMT_DXT4; }

BYTE* DxtCodec::BlockAddress(UINT x, UINT y, UINT z) const {
    // Coordinates are those of the surface, not of the region, and RowPitch spans one row of
    // blocks. In DXT1, x = 8 and y = 5 in slice 0 give RowPitch + 16.
    return Pixels + std::size_t{z} * SlicePitch + std::size_t{y / 4} * RowPitch + std::size_t{x / 4} * blockBytes_;
}

void DxtCodec::ReadRow(UINT y, UINT z, FloatColor* out) {
    const NearestRoundingScope rounding;
    const UINT row = y + Region.Top;
    // A read always needs the decoded pixels. If there is no cache, `out` is left as it was.
    if (!EnsureRow(row, z + Region.Front, true)) {
        return;
    }
    const FloatColor* from = bandBuffers_[row - bandTop_].data() + (Region.Left - alignedLeft_);
    std::copy(from, from + Width, out);
    // The key is applied to the caller's copy only, so the cached pixels, which a later flush may
    // encode, keep their values.
    if (HasColorKey) {
        ApplyColorKey(out, Width);
    }
}

void DxtCodec::WriteRow(UINT y, UINT z, const FloatColor* in) {
    const NearestRoundingScope rounding;
    const UINT row = y + Region.Top;
    // If the region's left or right edge cuts through a block, the band must be decoded first, or
    // the block's pixels outside the region would be lost when it is encoded again.
    if (!EnsureRow(row, z + Region.Front, alignedWidth_ != Width)) {
        return;
    }
    std::copy(in, in + Width, bandBuffers_[row - bandTop_].data() + (Region.Left - alignedLeft_));
    dirty_ = true;
}

bool DxtCodec::EnsureRow(UINT y, UINT z, bool load) {
    if (!cacheValid_) {
        return false;
    }
    // A negative bandTop_ stands for no band held. The slice is compared too, since the same rows
    // exist in each slice.
    if (bandTop_ >= 0 && bandTop_ <= y && y < bandTop_ + 4 && bandSlice_ == z) {
        return true;
    }
    // Must come before bandTop_ and bandSlice_ change, because the flush takes its destination
    // address from them.
    FlushCache();
    bandTop_ = y & ~3u;
    bandSlice_ = z;
    if (highWater_ <= bandTop_) {
        highWater_ = bandTop_;
        // A band below every band visited so far is about to be overwritten across its full
        // width. Rows of it outside the region (a region whose top or bottom edge falls inside
        // the band) are decoded all the same, so that they keep their pixels.
        const std::int64_t lastRow = surfaceHeight_ ? std::min<std::int64_t>(bandTop_ + 4, surfaceHeight_)
                                                    : bandTop_ + 4;
        // Rows past the end of the surface need no cover: with height 6 and the band at 4, lastRow
        // is 6, so a region reaching 6 covers it. A region starting at row 2 does not cover band
        // 0.
        const bool regionCoversBand = Region.Top <= bandTop_ && lastRow <= Region.Bottom;
        if (!load && regionCoversBand) {
            // The buffers still hold older contents at this point, so this shortcut relies on the
            // caller writing the band's rows before it is flushed.
            return true;
        }
    }
    const bool premultiplied = IsPremultiplied();
    for (UINT x = alignedLeft_; x < alignedRight_; x += 4) {
        std::uint32_t words[DxtBlockPixels];
        const BYTE* block = BlockAddress(x, static_cast<UINT>(bandTop_), z);
        DecodeDxtBlock(Format, block, words);
        for (UINT i = 0; i < 4; ++i) {
            for (UINT j = 0; j < 4; ++j) {
                FloatColor c = UnpackColor(words[4 * i + j]);
                // Undoes the multiplication by alpha that PackWord applies on the way back. Zero
                // alpha gives black instead of a division by zero, and a colour not below its
                // alpha gives 1: with alpha 0.5, red 0.25 becomes 0.5 and red 0.6 becomes 1.
                if (premultiplied && c.a < 1.0f) {
                    if (c.a == 0.0f) {
                        c.r = c.g = c.b = 0.0f;
                    } else {
                        c.r = c.r < c.a ? c.r / c.a : 1.0f;
                        c.g = c.g < c.a ? c.g / c.a : 1.0f;
                        c.b = c.b < c.a ? c.b / c.a : 1.0f;
                    }
                }
                bandBuffers_[i][x - alignedLeft_ + j] = c;
            }
        }
    }
    return true;
}

void DxtCodec::FlushCache() {
    // A band that was only read is never encoded again, so reading does not alter the surface.
    if (!dirty_ || !cacheValid_) {
        return;
    }
    const bool premultiplied = IsPremultiplied();
    // The words are grouped by block, 16 in a row for each, as the encoder expects. It may
    // overwrite them for DXT1, which leaves the float rows untouched.
    auto* blockPixels = reinterpret_cast<std::uint32_t(*)[DxtBlockPixels]>(bandWords_.data());
    const UINT blockCount = alignedWidth_ / 4;
    for (UINT blockIndex = 0; blockIndex < blockCount; ++blockIndex) {
        std::uint32_t(&words)[DxtBlockPixels] = blockPixels[blockIndex];
        for (UINT i = 0; i < 4; ++i) {
            for (UINT j = 0; j < 4; ++j) {
                words[4 * i + j] = PackWord(bandBuffers_[i][4 * blockIndex + j], premultiplied);
            }
        }
        if (replicate_) {
            std::uint32_t real[DxtBlockPixels];
            std::copy(std::begin(words), std::end(words), std::begin(real));
            for (UINT i = 0; i < 4; ++i) {
                for (UINT j = 0; j < 4; ++j) {
                    // Padding pixels get copies of real ones, so they bring no foreign colours
                    // into the fit. On a surface 2 wide and 1 high, columns read 0, 1, 0, 1 and
                    // every row reads row 0.
                    words[4 * i + j] = real[4 * (i & rowMask_) + (j & columnMask_)];
                }
            }
        }
    }
    // The blocks of one band lie side by side in memory.
    EncodeDxtBlockRow(Format, blockPixels, blockCount,
                      BlockAddress(alignedLeft_, static_cast<UINT>(bandTop_), static_cast<UINT>(bandSlice_)), quality_);
    dirty_ = false;
}
