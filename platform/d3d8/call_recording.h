// Linux only: a recording of the calls made on software devices, in order, for tests that check
// which state changes, locks and draws code makes, and for traces that replay them.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d8/d3d8_api.h"

namespace zq::d3d8 {

// One call. Arguments are 32-bit words in the method's order: integers as passed, floats as
// their bits (matrices as 16 floats, materials as 17, viewports as 4 words and 2 floats),
// objects as their ObjectId (0 for null). `data` holds the bytes written under a lock (recorded
// at its unlock) and the vertices of DrawPrimitiveUP.
//
// Recorded operations and their arguments:
//   CreateDevice(device, backBufferWidth, backBufferHeight, backBufferFormat)
//   Reset(backBufferWidth, backBufferHeight, backBufferFormat)
//   CreateVertexBuffer(buffer, length, usage, fvf, pool)
//   CreateTexture(texture, width, height, levels, usage, format, pool)   levels as created
//   CreateImageSurface(surface, width, height, format)
//   Release(object)                                 the object's last reference went
//   Unlock(buffer, offset, size) + bytes            a vertex buffer lock that could write
//   UnlockRect(object, level, left, top, right, bottom) + rows of the rectangle, packed
//   UpdateTexture(source, destination)
//   SetRenderState(state, value)    SetTextureStageState(stage, type, value)
//   SetTexture(stage, texture)      SetTransform(state, 16 floats)   SetMaterial(17 floats)
//   SetViewport(x, y, width, height, minZ, maxZ)    SetStreamSource(stream, buffer, stride)
//   SetVertexShader(fvf)            BeginScene()    EndScene()
//   Clear(flags, color, z, stencil, then x1, y1, x2, y2 of each rectangle)
//   DrawPrimitive(type, startVertex, primitiveCount)
//   DrawPrimitiveUP(type, primitiveCount, stride) + the vertices
//   Present()
struct RecordedCall {
    std::string operation;
    std::vector<DWORD> arguments;
    std::vector<BYTE> data;
    HRESULT result = D3D_OK;
};

// The number by which recordings name a device, texture, surface or vertex buffer of the
// software device; 0 for null or an object of another implementation.
ZQ_D3D8_API DWORD ObjectId(IUnknown* object);

// Starts an empty in-memory recording of every device's calls (replacing one in progress).
ZQ_D3D8_API void StartCallRecording();
// The calls recorded so far, in order.
ZQ_D3D8_API std::vector<RecordedCall> RecordedCalls();
// Ends the recording and hands back what it holds.
ZQ_D3D8_API std::vector<RecordedCall> StopCallRecording();

// Reads a float argument back from its bits.
ZQ_D3D8_API float FloatArgument(DWORD bits);

}  // namespace zq::d3d8
