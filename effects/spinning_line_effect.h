// Effect 0: the first 264 bytes of the frame as one line of 264 points, turning about the
// vertical axis with the clock, in one colour that steps yellow -> magenta -> cyan -> yellow.
#pragma once

#include "effects/vertex_buffer_lock.h"
#include "effects/vertex_types.h"
#include "platform/d3d8.h"

class SpinningLineEffect {
public:
    static constexpr UINT PointCount = 264;
    static constexpr UINT BufferBytes = PointCount * sizeof(ColoredVertex);

    SpinningLineEffect();
    virtual ~SpinningLineEffect() = default;  // frees only the object: Release comes first
    SpinningLineEffect(const SpinningLineEffect&) = delete;
    SpinningLineEffect& operator=(const SpinningLineEffect&) = delete;

    // True when ready to draw; false for a null Direct3D object or device, or no vertex buffer.
    bool Create(IDirect3D8* direct3dObject, IDirect3DDevice8* renderDevice, HWND window);
    HRESULT SetDeviceStates(HWND window);
    HRESULT CreateDeviceObjects();
    // Reads the first PointCount bytes of data1 (null: nothing); data2 is not used.
    void Update(const BYTE* data1, const BYTE* data2);
    // Draws and presents one frame when created; the colour advances every call, drawn or not.
    void Render();
    void SetFrameTransforms();
    void ReleaseDeviceObjects();
    void Release();

private:
    IDirect3D8* direct3d = nullptr;                  // kept, not otherwise used
    IDirect3DDevice8* device = nullptr;              // the render thread's, not owned
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;  // owned
    VertexBufferLock vertexLock;
    DWORD created = 0;
    ColoredVertex vertices[PointCount];  // the line as Update last saw it, flat until then
};
