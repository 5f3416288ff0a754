// Matrix, vector, quaternion and plane helpers for building transforms, in the device's own
// conventions: left-handed, row vectors (p' = p * M), row-major D3DMATRIX, translation in row 4.
// All single precision; each function writes through `out` and returns it, so calls chain.
#pragma once

#include "platform/d3d8.h"

struct Quaternion {
    float x, y, z, w;  // w is the scalar part
};

// Points with a*x + b*y + c*z + d = 0; (a, b, c) is the normal.
struct Plane {
    float a, b, c, d;
};

// out = a * b; applied to a row vector that is a first, then b. `out` may be `a`, `b` or both.
D3DMATRIX* MultiplyMatrices(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);
D3DMATRIX* TranslationMatrix(D3DMATRIX* out, float x, float y, float z);
D3DMATRIX* RotationYMatrix(D3DMATRIX* out, float angle);
// Yaw turns about Y, pitch about X, roll about Z; applied to a point: roll, then pitch, then yaw.
Quaternion* QuaternionFromYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll);
// `rotation` is taken to be of unit length.
D3DMATRIX* MatrixFromQuaternion(D3DMATRIX* out, const Quaternion* rotation);
D3DMATRIX* YawPitchRollMatrix(D3DMATRIX* out, float yaw, float pitch, float roll);
// fovY in radians; aspect is width / height.
D3DMATRIX* PerspectiveFovMatrixLH(D3DMATRIX* out, float fovY, float aspect, float nearZ, float farZ);
D3DMATRIX* LookAtMatrixLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up);
D3DMATRIX* ReflectionMatrix(D3DMATRIX* out, const Plane* plane);
// Unit normal, d scaled with it; a (near-)zero normal gives the zero plane. `out` may be `plane`.
Plane* NormalizePlane(Plane* out, const Plane* plane);
// Unit vector; a (near-)zero vector gives zero. `out` may be `v`.
D3DVECTOR* NormalizeVector3(D3DVECTOR* out, const D3DVECTOR* v);
// out = a x b; `out` may be `a` or `b`.
D3DVECTOR* CrossVector3(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b);
