/*
 * Holds one device profile and one desktop size for the whole process, both behind a single mutex.
 * Setters replace the stored values and readers get copies, so a caller's profile does not change
 * when another is set later. A new profile is checked before the lock is taken, and a refused one
 * leaves the stored profile as it was.
 */
#include "platform/d3d8/device_profile.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "platform/d3d8/surface_layout.h"
#include "platform/d3d8/profile_store.h"

namespace zq::d3d8 {
namespace {

struct ProfileStore {
    std::mutex mutex;
    DeviceProfile profile = DefaultDeviceProfile();
    UINT desktopWidth = 1024;
    UINT desktopHeight = 768;
};

// The store is built on the first call, which C++ makes thread-safe, so it is ready even for code
// that runs during static initialisation.
ProfileStore& Store() {
    static ProfileStore store;
    return store;
}

}  // namespace

const std::vector<D3DFORMAT>& StorableFormats() {
    static const std::vector<D3DFORMAT> Formats = {
        D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,    D3DFMT_X1R5G5B5, D3DFMT_A8P8,
        D3DFMT_P8,       D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_R3G3B2,    D3DFMT_A8,       D3DFMT_A8R3G3B2,
        D3DFMT_X4R4G4B4, D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A4L4,      D3DFMT_V8U8,     D3DFMT_L6V5U5,
        D3DFMT_X8L8V8U8, D3DFMT_Q8W8V8U8, D3DFMT_V16U16,   D3DFMT_W11V11U10, D3DFMT_UYVY,     D3DFMT_YUY2,
        D3DFMT_DXT1,     D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,      D3DFMT_DXT5};
    return Formats;
}

DeviceProfile DefaultDeviceProfile() {
    DeviceProfile profile;
    profile.textureFormats = StorableFormats();
    return profile;
}

bool SetDeviceProfile(const DeviceProfile& profile) {
    // An empty format list passes this check, giving a profile that names no texture formats.
    const bool formatsStorable = std::all_of(profile.textureFormats.begin(), profile.textureFormats.end(),
                                             [](D3DFORMAT format) { return FindFormatLayout(format).has_value(); });
    // has_single_bit is false for 0 as well, so an alignment of 4 is accepted while 0 and 6 are
    // refused.
    if (!formatsStorable || !std::has_single_bit(profile.rowAlignment) || profile.maxTextureWidth == 0 ||
        profile.maxTextureHeight == 0) {
        return false;
    }
    std::lock_guard lock(Store().mutex);
    Store().profile = profile;
    return true;
}

// The copy is complete before the lock is released, because the return value is built before
// locals are destroyed.
DeviceProfile CurrentDeviceProfile() {
    std::lock_guard lock(Store().mutex);
    return Store().profile;
}

void RestoreDefaultDeviceProfile() {
    std::lock_guard lock(Store().mutex);
    Store().profile = DefaultDeviceProfile();
}

void SetDesktopSize(UINT width, UINT height) {
    std::lock_guard lock(Store().mutex);
    Store().desktopWidth = width;
    Store().desktopHeight = height;
}

// Both sizes are read under one lock, so they come from the same SetDesktopSize call.
D3DDISPLAYMODE CurrentDisplayMode() {
    std::lock_guard lock(Store().mutex);
    return D3DDISPLAYMODE{Store().desktopWidth, Store().desktopHeight, 60, D3DFMT_X8R8G8B8};
}

}  // namespace zq::d3d8
