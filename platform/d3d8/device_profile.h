// Linux only: what the software device claims to support. Tests and tools choose a profile before
// they create the Direct3D object; every factory made afterwards reports it. Only the
// instrumented device exports these; zqtex, which ships, links it for them, since it stands in
// for devices of other capabilities (--formats, --max-size, ...) by setting the profile.
#pragma once

#include <vector>

#include "platform/d3d8/d3d8_api.h"

namespace zq::d3d8 {

struct DeviceProfile {
    // Formats that CheckDeviceFormat accepts for textures and surfaces, and CreateTexture and
    // CreateImageSurface create. The default holds every format the software device can store.
    std::vector<D3DFORMAT> textureFormats;
    bool squareOnly = false;      // D3DPTEXTURECAPS_SQUAREONLY
    bool powerOfTwoOnly = false;  // D3DPTEXTURECAPS_POW2
    bool mipmaps = true;          // D3DPTEXTURECAPS_MIPMAP
    DWORD maxTextureWidth = 4096;
    DWORD maxTextureHeight = 4096;
    DWORD maxTextureAspectRatio = 0;  // 0: no limit
    // Rows of uncompressed surfaces start on multiples of this many bytes (a power of two), so
    // code that assumes pitch == width * bytes per pixel shows its fault.
    UINT rowAlignment = 4;
    // Threads each device's renderer draws with; 0 means one per core.
    unsigned rendererThreads = 0;
};

// Every format the device stores: the colour, palettised, luminance, signed, YUV and DXT formats.
ZQ_D3D8_API const std::vector<D3DFORMAT>& StorableFormats();

// The profile of a device that accepts every storable format, with mipmaps and no size rules.
ZQ_D3D8_API DeviceProfile DefaultDeviceProfile();

// The profile that Direct3DCreate8 gives its factories from now on. A profile naming a format
// the device cannot store, or a row alignment that is not a power of two, is refused (false).
ZQ_D3D8_API bool SetDeviceProfile(const DeviceProfile& profile);
ZQ_D3D8_API DeviceProfile CurrentDeviceProfile();
ZQ_D3D8_API void RestoreDefaultDeviceProfile();

// The desktop's size, which GetAdapterDisplayMode reports (always X8R8G8B8). 1024x768 at start.
ZQ_D3D8_API void SetDesktopSize(UINT width, UINT height);

}  // namespace zq::d3d8
