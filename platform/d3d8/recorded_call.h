// One recorded device call, as recordings and trace files hold it. Plain data over the
// Direct3D 8 names, so that a trace can be read and replayed on any device, ours or the
// platform's.
#pragma once

#include <bit>
#include <string>
#include <vector>

#include "platform/d3d8.h"

#ifndef ZQ_D3D8_API
#define ZQ_D3D8_API
#endif

namespace zq::d3d8 {

// One call. Arguments are 32-bit words in the method's order: integers as passed, floats as
// their bits (matrices as 16 floats, materials as 17, viewports as 4 words and 2 floats),
// objects as the recording's number for them (0 for null). `data` holds the bytes written
// under a lock (recorded at its unlock) and the vertices of DrawPrimitiveUP.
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

// Direct3D's enumerations are 32-bit words but hold only 0 to 2^31 - 1: a larger word names
// no value, and casting it to one is not allowed.
inline constexpr DWORD LargestEnumWord = 0x7fffffffu;

// Reads a float argument back from its bits.
inline float FloatArgument(DWORD bits) { return std::bit_cast<float>(bits); }

}  // namespace zq::d3d8
