// What the device asks of the renderer: a target, clears, draws from stream 0 with the current
// state, and the sampled copies of textures that draws read.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/d3d8/device_state.h"

namespace zq::d3d8 {

// The converted copy of one texture that the renderer samples; refreshed level by level when
// the texture's memory changes, never per draw.
class SampledTextureCopy {
public:
    SampledTextureCopy();
    ~SampledTextureCopy();
    SampledTextureCopy(const SampledTextureCopy&) = delete;
    SampledTextureCopy& operator=(const SampledTextureCopy&) = delete;

    HRESULT RefreshLevel(UINT level, D3DFORMAT format, const void* bits, INT pitch, UINT width, UINT height);

    struct Impl;
    Impl& Internals() { return *impl_; }
    const Impl& Internals() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

struct StreamData {
    const void* data = nullptr;
    std::size_t sizeBytes = 0;
    UINT stride = 0;
    DWORD fvf = 0;
};

class DeviceDrawing {
public:
    explicit DeviceDrawing(unsigned threadCount);
    ~DeviceDrawing();
    DeviceDrawing(const DeviceDrawing&) = delete;
    DeviceDrawing& operator=(const DeviceDrawing&) = delete;

    // A 32-bit X8R8G8B8 target.
    void SetTarget(void* pixels, UINT width, UINT height, UINT pitch);
    void Clear(const D3DVIEWPORT8& viewport, DWORD rectCount, const D3DRECT* rects, D3DCOLOR color);
    HRESULT Draw(const DeviceState& state, const SampledTextureCopy* texture, D3DPRIMITIVETYPE type,
                 const StreamData& stream, UINT startVertex, UINT primitiveCount);
    // Waits until the target holds everything cleared and drawn so far.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zq::d3d8
