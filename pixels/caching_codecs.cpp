/*
 * Chooses the codec class for the formats stored as pixel pairs or 4x4 blocks. The subclasses are
 * empty and inherit their base's constructor, so Yuv422Codec and DxtCodec must tell the formats
 * apart from the region they receive.
 */
#include "pixels/caching_codecs.h"

#include "pixels/new_codec.h"

namespace {

// One identity per format; all behaviour follows from the format.
class UyvyCodec final : public Yuv422Codec {
    using Yuv422Codec::Yuv422Codec;
};
class Yuy2Codec final : public Yuv422Codec {
    using Yuv422Codec::Yuv422Codec;
};
class Dxt1Codec final : public DxtCodec {
    using DxtCodec::DxtCodec;
};
// DXT2 shares its block layout with DXT3, and DXT4 with DXT5; the even-numbered ones hold color
// already multiplied by alpha.
class Dxt2Codec final : public DxtCodec {
    using DxtCodec::DxtCodec;
};
class Dxt3Codec final : public DxtCodec {
    using DxtCodec::DxtCodec;
};
class Dxt4Codec final : public DxtCodec {
    using DxtCodec::DxtCodec;
};
class Dxt5Codec final : public DxtCodec {
    using DxtCodec::DxtCodec;
};

}  // namespace

std::unique_ptr<PixelCodec> CreateCachingCodec(const SurfaceRegion& region) {
    switch (static_cast<std::uint32_t>(region.Format)) {
    case D3DFMT_UYVY: return NewCodec<UyvyCodec>(region);
    case D3DFMT_YUY2: return NewCodec<Yuy2Codec>(region);
    case D3DFMT_DXT1: return NewCodec<Dxt1Codec>(region);
    case D3DFMT_DXT2: return NewCodec<Dxt2Codec>(region);
    case D3DFMT_DXT3: return NewCodec<Dxt3Codec>(region);
    case D3DFMT_DXT4: return NewCodec<Dxt4Codec>(region);
    case D3DFMT_DXT5: return NewCodec<Dxt5Codec>(region);
    default: return nullptr;
    }
}
