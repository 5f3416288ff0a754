// Builds without the rasteriser: the device keeps its objects, state and recordings, and a
// presented frame shows what was written into the back buffer directly; nothing is drawn.
#include "platform/d3d8/device_drawing.h"

namespace zq::d3d8 {

struct SampledTextureCopy::Impl {};

SampledTextureCopy::SampledTextureCopy() : impl_(std::make_unique<Impl>()) {}
SampledTextureCopy::~SampledTextureCopy() = default;

HRESULT SampledTextureCopy::RefreshLevel(UINT, D3DFORMAT, const void*, INT, UINT, UINT) { return D3D_OK; }

struct DeviceDrawing::Impl {};

DeviceDrawing::DeviceDrawing(unsigned) : impl_(std::make_unique<Impl>()) {}
DeviceDrawing::~DeviceDrawing() = default;
void DeviceDrawing::SetTarget(void*, UINT, UINT, UINT) {}
void DeviceDrawing::Clear(const D3DVIEWPORT8&, DWORD, const D3DRECT*, D3DCOLOR) {}
HRESULT DeviceDrawing::Draw(const DeviceState&, const SampledTextureCopy*, D3DPRIMITIVETYPE, const StreamData&, UINT,
                            UINT) {
    return D3D_OK;
}
void DeviceDrawing::Finish() {}

}  // namespace zq::d3d8
