// Codecs of the formats whose pixels cannot be addressed one by one: YUV 4:2:2 pixel pairs and
// DXT 4x4 blocks. They cache one decoded row (YUV) or band of four rows (DXT), and store
// pending writes when they move to another row or band and when they are destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pixels/dxt_quality.h"
#include "pixels/pixel_codec.h"

class Yuv422Codec : public PixelCodec {
public:
    explicit Yuv422Codec(const SurfaceRegion& region);
    ~Yuv422Codec() override;

    void ReadRow(UINT y, UINT z, FloatColor* out) override;
    void WriteRow(UINT y, UINT z, const FloatColor* in) override;

private:
    bool EnsureRow(UINT y, UINT z, bool load);
    void FlushCache();

    std::vector<FloatColor> rowCache_;
    UINT alignedLeft_;
    UINT alignedRight_;
    UINT alignedWidth_;
    std::int64_t cachedRow_ = -1;
    std::int64_t cachedSlice_ = -1;
    bool dirty_ = false;
    bool cacheValid_ = false;
    unsigned lumaShift_;
    unsigned chromaShift_;
};

class DxtCodec : public PixelCodec {
public:
    explicit DxtCodec(const SurfaceRegion& region);
    ~DxtCodec() override;

    void ReadRow(UINT y, UINT z, FloatColor* out) override;
    void WriteRow(UINT y, UINT z, const FloatColor* in) override;

private:
    bool EnsureRow(UINT y, UINT z, bool load);
    void FlushCache();
    BYTE* BlockAddress(UINT x, UINT y, UINT z) const;
    bool IsPremultiplied() const;

    DxtQuality quality_;  // the thread's when the codec was made
    std::vector<FloatColor> bandBuffers_[4];
    std::vector<std::uint32_t> bandWords_;  // 16 per block of the band, for encoding
    UINT alignedLeft_;
    UINT alignedRight_;
    UINT alignedWidth_;
    std::int64_t bandTop_ = -1;
    std::int64_t bandSlice_ = -1;
    std::int64_t highWater_ = 0;
    bool dirty_ = false;
    bool cacheValid_ = false;
    UINT columnMask_;
    UINT rowMask_;
    bool replicate_;
    UINT surfaceHeight_;  // 0 when the region has no bounds (sources)
    std::size_t blockBytes_;
};

// A codec for UYVY, YUY2 or DXT1 to DXT5, or null for any other format or out of memory.
std::unique_ptr<PixelCodec> CreateCachingCodec(const SurfaceRegion& region);
