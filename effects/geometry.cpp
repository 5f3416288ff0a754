/*
 * Builds the world, view, projection and mirror matrices the effects hand to Direct3D, along with
 * the vector, plane and quaternion steps they need. Points are row vectors, so translation sits in
 * the fourth row and the left factor of a product acts first. Most builders start from the
 * identity and overwrite only the elements that differ. Results go to the caller's `out`, which is
 * also returned so that calls can be nested; pointers are not checked for null.
 */
#include "effects/geometry.h"

#include <cmath>

namespace {

// Squared lengths this close to 1 are taken as unit already and copied bit for bit.
constexpr float UnitLengthTolerance = 0.00001f;
// Squared lengths at or below this are treated as zero.
constexpr float ZeroLengthSquared = 1e-10f;

D3DMATRIX* SetIdentity(D3DMATRIX* out) {
    for (auto& row : out->m) {
        for (float& element : row) {
            element = 0.0f;
        }
    }
    out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
    return out;
}

// Squared length within the tolerance of 1: copied unchanged; above the zero threshold: scaled
// by 1/length; else all zeros. `out` may be `in`.
template <typename Value, typename ScaleFunction>
Value* Normalize(Value* out, const Value* in, float squaredLength, ScaleFunction scaled) {
    const Value input = *in;
    const float offset = squaredLength - 1.0f;
    // A squared length of 4 scales by 0.5. The zero threshold keeps the division away from 0, and
    // a NaN length fails every comparison and so also gives zeros.
    if (offset >= -UnitLengthTolerance && offset <= UnitLengthTolerance) {
        *out = input;
    } else if (squaredLength > ZeroLengthSquared) {
        *out = scaled(input, 1.0f / std::sqrt(squaredLength));
    } else {
        *out = Value{};
    }
    return out;
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

D3DMATRIX* MultiplyMatrices(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    // The product is built in a local because `out` may be `a` or `b`, as when a view is
    // multiplied in place.
    D3DMATRIX product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            product.m[row][column] = a->m[row][0] * b->m[0][column] + a->m[row][1] * b->m[1][column] +
                                     a->m[row][2] * b->m[2][column] + a->m[row][3] * b->m[3][column];
        }
    }
    *out = product;
    return out;
}

D3DMATRIX* TranslationMatrix(D3DMATRIX* out, float x, float y, float z) {
    SetIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// A positive quarter turn takes +z to +x and +x to -z.
D3DMATRIX* RotationYMatrix(D3DMATRIX* out, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    SetIdentity(out);
    out->_11 = c;
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

// Combines the half-angle rotations so that roll about z acts first, then pitch about x, then yaw
// about y. With yaw alone the result is (0, sin(yaw/2), 0, cos(yaw/2)).
Quaternion* QuaternionFromYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll) {
    const float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
    const float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
    const float cr = std::cos(roll * 0.5f), sr = std::sin(roll * 0.5f);
    out->x = cy * sp * cr + sy * cp * sr;
    out->y = sy * cp * cr - cy * sp * sr;
    out->z = cy * cp * sr - sy * sp * cr;
    out->w = cy * cp * cr + sy * sp * sr;
    return out;
}

// The quaternion must have length 1, as it is not normalised here; another length would distort
// the scene as well as turn it.
D3DMATRIX* MatrixFromQuaternion(D3DMATRIX* out, const Quaternion* rotation) {
    const float x = rotation->x, y = rotation->y, z = rotation->z, w = rotation->w;
    SetIdentity(out);
    out->_11 = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out->_12 = 2.0f * x * y + 2.0f * z * w;
    out->_13 = 2.0f * x * z - 2.0f * y * w;
    out->_21 = 2.0f * x * y - 2.0f * z * w;
    out->_22 = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out->_23 = 2.0f * y * z + 2.0f * x * w;
    out->_31 = 2.0f * x * z + 2.0f * y * w;
    out->_32 = 2.0f * y * z - 2.0f * x * w;
    out->_33 = 1.0f - 2.0f * x * x - 2.0f * y * y;
    return out;
}

// Since pitch acts before yaw, a fixed pitch with a running yaw turns an already tilted scene
// about the vertical axis.
D3DMATRIX* YawPitchRollMatrix(D3DMATRIX* out, float yaw, float pitch, float roll) {
    Quaternion rotation;
    QuaternionFromYawPitchRoll(&rotation, yaw, pitch, roll);
    return MatrixFromQuaternion(out, &rotation);
}

// Depth runs from 0 at nearZ to 1 at farZ after the divide by w: with 1 and 20, q is 20/19, so z =
// 1 gives 0 and z = 20 gives 1. fovY and aspect must not be 0, and farZ must differ from nearZ.
D3DMATRIX* PerspectiveFovMatrixLH(D3DMATRIX* out, float fovY, float aspect, float nearZ, float farZ) {
    const float h = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
    const float q = farZ / (farZ - nearZ);
    SetIdentity(out);
    out->_11 = h / aspect;
    out->_22 = h;
    out->_33 = q;
    out->_34 = 1.0f;
    out->_43 = -nearZ * q;
    // The identity's 1 has to go, so that w is the view depth alone.
    out->_44 = 0.0f;
    return out;
}

// If eye and target coincide, or `up` is parallel to the line of sight, normalising gives zero
// axes and the view collapses.
D3DMATRIX* LookAtMatrixLH(D3DMATRIX* out, const D3DVECTOR* eye, const D3DVECTOR* at, const D3DVECTOR* up) {
    D3DVECTOR zaxis = {at->x - eye->x, at->y - eye->y, at->z - eye->z};
    NormalizeVector3(&zaxis, &zaxis);
    D3DVECTOR xaxis;
    // The cross product is shorter than 1 unless `up` is at right angles to the view, so it is
    // normalised; yaxis, made from two perpendicular unit vectors, needs no such step.
    NormalizeVector3(&xaxis, CrossVector3(&xaxis, up, &zaxis));
    D3DVECTOR yaxis;
    CrossVector3(&yaxis, &zaxis, &xaxis);

    SetIdentity(out);
    out->_11 = xaxis.x;
    out->_21 = xaxis.y;
    out->_31 = xaxis.z;
    out->_12 = yaxis.x;
    out->_22 = yaxis.y;
    out->_32 = yaxis.z;
    out->_13 = zaxis.x;
    out->_23 = zaxis.y;
    out->_33 = zaxis.z;
    // These offsets bring the eye to the origin; they are measured along the new axes because the
    // rotation acts first.
    out->_41 = -Dot(xaxis, *eye);
    out->_42 = -Dot(yaxis, *eye);
    out->_43 = -Dot(zaxis, *eye);
    return out;
}

D3DMATRIX* ReflectionMatrix(D3DMATRIX* out, const Plane* plane) {
    Plane n;
    // The formulas need a unit normal. For the plane y = 0.5, _22 is -1 and _42 is 1, so height 2
    // goes to -1. A zero normal leaves the identity, with no mirroring.
    NormalizePlane(&n, plane);
    SetIdentity(out);
    out->_11 = 1.0f - 2.0f * n.a * n.a;
    out->_12 = -2.0f * n.a * n.b;
    out->_13 = -2.0f * n.a * n.c;
    out->_21 = -2.0f * n.a * n.b;
    out->_22 = 1.0f - 2.0f * n.b * n.b;
    out->_23 = -2.0f * n.b * n.c;
    out->_31 = -2.0f * n.a * n.c;
    out->_32 = -2.0f * n.b * n.c;
    out->_33 = 1.0f - 2.0f * n.c * n.c;
    out->_41 = -2.0f * n.a * n.d;
    out->_42 = -2.0f * n.b * n.d;
    out->_43 = -2.0f * n.c * n.d;
    return out;
}

Plane* NormalizePlane(Plane* out, const Plane* plane) {
    // Only the normal sets the length, but d is scaled too so the plane stays put: (0, 2, 0, -1)
    // becomes (0, 1, 0, -0.5), still y = 0.5.
    return Normalize(out, plane, plane->a * plane->a + plane->b * plane->b + plane->c * plane->c,
                     [](const Plane& p, float scale) {
                         return Plane{p.a * scale, p.b * scale, p.c * scale, p.d * scale};
                     });
}

D3DVECTOR* NormalizeVector3(D3DVECTOR* out, const D3DVECTOR* v) {
    return Normalize(out, v, Dot(*v, *v), [](const D3DVECTOR& u, float scale) {
        return D3DVECTOR{u.x * scale, u.y * scale, u.z * scale};
    });
}

// Swapping `a` and `b` reverses the result, which would flip an axis of the view.
D3DVECTOR* CrossVector3(D3DVECTOR* out, const D3DVECTOR* a, const D3DVECTOR* b) {
    const D3DVECTOR cross = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = cross;
    return out;
}
