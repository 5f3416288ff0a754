// Flexible vertex format codes: which codes are valid and how many bytes their vertices take.
#pragma once

#include "platform/d3d8.h"

namespace zq::d3d8 {

// The size in bytes of one vertex of `fvf`, or 0 when the code is not a valid vertex format.
UINT VertexSize(DWORD fvf);

// The number of vertices `primitiveCount` primitives of this type use; 0 for an unknown type.
UINT VerticesOfPrimitives(D3DPRIMITIVETYPE type, UINT primitiveCount);

}  // namespace zq::d3d8
