/*
 * Creates textures that fit the device's profile and keeps each level's pixels in a Surface of its
 * own. Create checks the request and lays out all levels before it allocates the texture. Locks go
 * to the level's surface, and when a lock that could write ends, the surface calls back
 * SurfaceWritten, which refreshes the copy that draws sample. CopyLevelsFrom writes the levels'
 * memory directly and so makes that call itself. System-memory textures have no sampled copy.
 */
#include "platform/d3d8/texture.h"

#include <algorithm>
#include <bit>
#include <new>

#include "platform/d3d8/factory.h"
#include "platform/d3d8/fault_points.h"

namespace zq::d3d8 {
namespace {

constexpr DWORD TextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC;

bool IsPool(D3DPOOL pool) { return pool == D3DPOOL_DEFAULT || pool == D3DPOOL_MANAGED || pool == D3DPOOL_SYSTEMMEM; }

// Whether the profile's size rules allow a top level of width x height.
bool FitsProfile(const DeviceProfile& profile, UINT width, UINT height) {
    if (width > profile.maxTextureWidth || height > profile.maxTextureHeight) {
        return false;
    }
    if (profile.powerOfTwoOnly && (!std::has_single_bit(width) || !std::has_single_bit(height))) {
        return false;
    }
    if (profile.squareOnly && width != height) {
        return false;
    }
    // A ratio of 0 means no limit. With a ratio of 8, 1024x128 passes because 128 * 8 = 1024,
    // while 1024x64 fails. The 64-bit sides keep the product from wrapping.
    if (profile.maxTextureAspectRatio != 0) {
        const std::uint64_t longer = std::max(width, height);
        const std::uint64_t shorter = std::min(width, height);
        if (longer > shorter * profile.maxTextureAspectRatio) {
            return false;
        }
    }
    return true;
}

}  // namespace

Texture::Texture(Device& device, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Resource(device, pool, D3DRTYPE_TEXTURE), usage_(usage), format_(format) {}

// The result is stored through texture only on success; a failure leaves the caller's pointer as
// it was.
HRESULT Texture::Create(Device& device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, Texture** texture) {
    const Factory& factory = device.OwnerFactory();
    const DeviceProfile& profile = factory.Profile();
    if (width == 0 || height == 0 || !IsPool(pool) || (usage & ~TextureUsages) != 0) {
        return D3DERR_INVALIDCALL;
    }
    // The device draws only into its back buffer, and dynamic textures are never managed.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) != 0 ||
        ((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED)) {
        return D3DERR_INVALIDCALL;
    }
    if (!factory.StoresFormat(format) || !FitsProfile(profile, width, height)) {
        return D3DERR_INVALIDCALL;
    }
    const UINT fullChain = FullMipChainLength(width, height);
    // For 256x64 the full chain has 9 levels, so 0 asks for 9 and 10 is refused. Without mipmap
    // support 0 gives one level, and an explicit count above one is refused, not lowered.
    UINT levelCount = levels == 0 ? fullChain : levels;
    if (!profile.mipmaps) {
        levelCount = levels == 0 ? 1 : levels;
    }
    if (levelCount > fullChain || (!profile.mipmaps && levelCount > 1)) {
        return D3DERR_INVALIDCALL;
    }

    std::vector<SurfaceLayout> layouts;
    std::uint64_t totalBytes = 0;
    for (UINT level = 0; level < levelCount; ++level) {
        const auto layout = LayOutSurface(format, MipLevelSide(width, level), MipLevelSide(height, level),
                                          profile.rowAlignment);
        if (!layout) {
            return D3DERR_INVALIDCALL;
        }
        totalBytes += layout->sizeBytes;
        layouts.push_back(*layout);
    }
    // Each level has passed the limit alone, but their sum can still exceed it: a top level of
    // exactly MaxSurfaceBytes fits only without further levels. This counts as lack of memory,
    // whereas a single level that is too large is an invalid call.
    if (totalBytes > MaxSurfaceBytes) {
        return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }

    Texture* created = nullptr;
    try {
        created = new Texture(device, usage, format, pool);
        // Default-pool textures that are not dynamic cannot be locked: they are filled through
        // UpdateTexture from a system-memory copy.
        const bool lockable = pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC) != 0;
        for (UINT level = 0; level < levelCount; ++level) {
            Surface::Description description;
            description.kind = Surface::Kind::TextureLevel;
            description.format = format;
            description.pool = pool;
            description.usage = usage;
            description.lockable = lockable;
            description.level = level;
            // The texture is both container and listener of its levels: references to a level
            // count on the texture, and finished writes come back to SurfaceWritten.
            created->levels_.push_back(
                std::make_unique<Surface>(device, created, description, layouts[level], created));
        }
        // All levels must exist by now, since SurfaceWritten reads their memory. Refreshing at
        // once gives the sampled copy the surfaces' initial zero bytes before any lock.
        if (pool != D3DPOOL_SYSTEMMEM) {
            created->sampled_ = std::make_unique<SampledTextureCopy>();
            for (UINT level = 0; level < levelCount; ++level) {
                created->SurfaceWritten(level);
            }
        }
    } catch (const std::bad_alloc&) {
        // The pointer is null when the texture itself could not be allocated. Otherwise the partly
        // built texture is given up through Release.
        if (created != nullptr) {
            created->Release();
        }
        return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

DWORD Texture::SetLOD(DWORD lod) {
    // Only managed textures store a value, held to the last level: with 9 levels, 20 becomes 8. In
    // the other pools the value stays 0, and so does the result.
    const DWORD previous = lod_;
    if (Pool() == D3DPOOL_MANAGED) {
        lod_ = std::min<DWORD>(lod, LevelCount() - 1);
    }
    return previous;
}

DWORD Texture::GetLOD() { return lod_; }

DWORD Texture::GetLevelCount() { return LevelCount(); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (const HRESULT fault = InjectedFault(Operation::GetLevelDesc); FAILED(fault)) {
        return fault;
    }
    if (desc == nullptr || level >= LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    levels_[level]->Describe(*desc);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) {
    // The output is cleared before any check, so a failed call leaves null there.
    if (surfaceLevel != nullptr) {
        *surfaceLevel = nullptr;
    }
    if (const HRESULT fault = InjectedFault(Operation::GetSurfaceLevel); FAILED(fault)) {
        return fault;
    }
    if (surfaceLevel == nullptr || level >= LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    // This also adds a reference to the texture, so a held level keeps the whole chain alive.
    levels_[level]->AddRef();
    *surfaceLevel = levels_[level].get();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    if (const HRESULT fault = InjectedFault(Operation::LockRect); FAILED(fault)) {
        return fault;
    }
    if (level >= LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    // Calls Lock rather than the surface's LockRect, which would ask for an injected fault a
    // second time.
    return levels_[level]->Lock(lockedRect, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (const HRESULT fault = InjectedFault(Operation::UnlockRect); FAILED(fault)) {
        return fault;
    }
    if (level >= LevelCount()) {
        return D3DERR_INVALIDCALL;
    }
    return levels_[level]->Unlock();
}

// A null rectangle is accepted, an empty or inverted one refused.
HRESULT Texture::AddDirtyRect(const RECT* dirtyRect) {
    // UpdateTexture always copies every level whole, so dirty regions need no bookkeeping.
    if (dirtyRect != nullptr && (dirtyRect->left >= dirtyRect->right || dirtyRect->top >= dirtyRect->bottom)) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

void Texture::SurfaceWritten(UINT level) {
    if (!sampled_) {
        return;
    }
    Surface& surface = *levels_[level];
    const SurfaceLayout& layout = surface.Layout();
    // The whole level is handed over, however small the locked region was.
    sampled_->RefreshLevel(level, format_, surface.Bits(), static_cast<INT>(layout.pitch), layout.width, layout.height);
}

bool Texture::AnyLevelLocked() const {
    // Read-only locks count too, since a surface sets the same flag for them.
    return std::any_of(levels_.begin(), levels_.end(), [](const auto& level) { return level->Locked(); });
}

// The source needs at least as many levels as this texture, with the same layouts: the byte count
// comes from the destination, and whole rows are copied, padding included.
void Texture::CopyLevelsFrom(Texture& source) {
    for (UINT level = 0; level < LevelCount(); ++level) {
        Surface& from = source.Level(level);
        Surface& to = *levels_[level];
        std::copy_n(from.Bits(), to.Layout().sizeBytes, to.Bits());
        SurfaceWritten(level);
    }
}

}  // namespace zq::d3d8
