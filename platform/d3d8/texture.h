// A 2D texture: a chain of mip levels, each a surface in the texture's format, and the sampled
// copy that draws read, kept current as levels are unlocked or updated.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d8/device_drawing.h"
#include "platform/d3d8/device_resource.h"
#include "platform/d3d8/surface.h"

namespace zq::d3d8 {

class Texture final : public Resource<IDirect3DTexture8>, public SurfaceListener {
public:
    // `levels` as Direct3D 8 asks it: 0 for the full chain (one level without mipmap support).
    static HRESULT Create(Device& device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, Texture** texture);

    DWORD STDMETHODCALLTYPE SetLOD(DWORD lod) override;
    DWORD STDMETHODCALLTYPE GetLOD() override;
    DWORD STDMETHODCALLTYPE GetLevelCount() override;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT* dirtyRect) override;

    void SurfaceWritten(UINT level) override;

    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    UINT LevelCount() const { return static_cast<UINT>(levels_.size()); }
    Surface& Level(UINT index) { return *levels_[index]; }
    bool AnyLevelLocked() const;
    // The copy draws sample, or null for a system-memory texture, which cannot be drawn with.
    const SampledTextureCopy* Sampled() const { return sampled_.get(); }
    // Copies the source's levels into this texture's (UpdateTexture); the caller checked them.
    void CopyLevelsFrom(Texture& source);

private:
    Texture(Device& device, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~Texture() override = default;

    DWORD usage_;
    D3DFORMAT format_;
    DWORD lod_ = 0;
    std::vector<std::unique_ptr<Surface>> levels_;
    std::unique_ptr<SampledTextureCopy> sampled_;
};

}  // namespace zq::d3d8
