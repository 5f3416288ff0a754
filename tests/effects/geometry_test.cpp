/*
 * Checks the matrix, vector and plane helpers of the effects against values worked by hand or
 * built a second way. Points go through Transform as row vectors, so a product applies its left
 * factor first, and most expectations follow from that convention. Results that must be exact are
 * compared bit by bit, while those that pass through trigonometry or a square root get a small
 * tolerance. Many tests also require a helper to return its output pointer, and several pass one
 * object as both input and output. The tests share only constants, so they can run in any order.
 */
#include "effects/geometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// An absolute bound, about eight float steps near 1. It suits results of around unit size; larger
// values or longer calculations need their own bound.
constexpr float Tolerance = 1e-6f;
constexpr float Pi = std::numbers::pi_v<float>;

struct Point4 {
    float x, y, z, w;
};

// Row vector times matrix, as the device transforms points.
Point4 Transform(const Point4& p, const D3DMATRIX& m) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + p.w * m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + p.w * m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + p.w * m._43,
            p.x * m._14 + p.y * m._24 + p.z * m._34 + p.w * m._44};
}

// Takes the elements row by row, so the last four are the translation row. The parameter is a
// reference to an array of 16, which keeps sizeof(values) at 64 bytes; a plain pointer parameter
// would copy only a pointer's worth.
D3DMATRIX MatrixOf(const float (&values)[16]) {
    D3DMATRIX m;
    std::memcpy(m.m, values, sizeof(values));
    return m;
}

D3DMATRIX Identity() { return MatrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }

// Stricter than comparing floats: -0 and 0 count as different. A D3DMATRIX is sixteen floats with
// no padding, so the byte comparison sees nothing but the elements.
bool SameBits(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0; }

// A tolerance of 0 demands equal values but still accepts -0 for 0, which SameBits would reject.
void ExpectNear(const D3DMATRIX& actual, const D3DMATRIX& expected, float tolerance = Tolerance) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The indices are raised by one so that the message names the member: m[3][0] is
            // reported as _41.
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance)
                << "element _" << row + 1 << column + 1;
        }
    }
}

void ExpectPointNear(const Point4& actual, const Point4& expected) {
    EXPECT_NEAR(actual.x, expected.x, Tolerance);
    EXPECT_NEAR(actual.y, expected.y, Tolerance);
    EXPECT_NEAR(actual.z, expected.z, Tolerance);
    EXPECT_NEAR(actual.w, expected.w, Tolerance);
}

// Rotations about single axes, written out the long way, to compose against.
D3DMATRIX RotationAboutX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // With row vectors each row is the image of an axis: Y goes to (0, c, s) and Z to (0, -s, c).
    // Swapping the signs would turn the other way.
    return MatrixOf({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
}

D3DMATRIX RotationAboutZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return MatrixOf({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

// ---- MultiplyMatrices ------------------------------------------------------------------------

const D3DMATRIX LeftMatrix = MatrixOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
// All elements of both matrices are small integers, so every product and sum is exact in float and
// the results can be compared bit by bit. The first element, for example, is 1*2 + 2*0 + 3*-1 +
// 4*0 = -1.
const D3DMATRIX RightMatrix = MatrixOf({2, 0, 1, 0, 0, 3, 0, 1, -1, 0, 2, 0, 0, 1, 0, -2});

TEST(MultiplyMatrices, ComputesRowTimesColumn) {
    // Worked by hand: row i of the left matrix against column j of the right one.
    const D3DMATRIX expected = MatrixOf({-1, 10, 7, -6, 3, 26, 19, -10, 7, 42, 31, -14, 11, 58, 43, -18});
    D3DMATRIX out;
    EXPECT_EQ(MultiplyMatrices(&out, &LeftMatrix, &RightMatrix), &out);
    EXPECT_TRUE(SameBits(out, expected));
}

TEST(MultiplyMatrices, AppliesTheLeftMatrixFirst) {
    D3DMATRIX translate, rotate, combined;
    TranslationMatrix(&translate, 1, 0, 0);
    RotationYMatrix(&rotate, Pi / 2);
    // In the opposite order the origin would stay put under the turn and end at (1, 0, 0), so the
    // expected point tells the two orders apart.
    MultiplyMatrices(&combined, &translate, &rotate);
    // The origin moves to (1, 0, 0) first, which the turn then carries to (0, 0, -1).
    ExpectPointNear(Transform({0, 0, 0, 1}, combined), {0, 0, -1, 1});
}

// A product written straight into an input would destroy elements still needed. With the output on
// the left matrix, _11 changes from 1 to -1, yet _13 still needs the old 1: 1*1 + 2*0 + 3*2 + 4*0
// = 7.
TEST(MultiplyMatrices, OutputMayBeEitherOrBothInputs) {
    D3DMATRIX separate;
    MultiplyMatrices(&separate, &LeftMatrix, &RightMatrix);

    D3DMATRIX outIsLeft = LeftMatrix;
    MultiplyMatrices(&outIsLeft, &outIsLeft, &RightMatrix);
    EXPECT_TRUE(SameBits(outIsLeft, separate));

    D3DMATRIX outIsRight = RightMatrix;
    MultiplyMatrices(&outIsRight, &LeftMatrix, &outIsRight);
    EXPECT_TRUE(SameBits(outIsRight, separate));

    D3DMATRIX squaredSeparately;
    MultiplyMatrices(&squaredSeparately, &LeftMatrix, &LeftMatrix);
    D3DMATRIX squaredInPlace = LeftMatrix;
    MultiplyMatrices(&squaredInPlace, &squaredInPlace, &squaredInPlace);
    EXPECT_TRUE(SameBits(squaredInPlace, squaredSeparately));
}

// ---- translation, rotation, quaternion -------------------------------------------------------

TEST(TranslationMatrix, MovesPointsAndLeavesDirections) {
    D3DMATRIX m;
    EXPECT_EQ(TranslationMatrix(&m, 1.5f, -2, 3), &m);
    ExpectPointNear(Transform({1, 1, 1, 1}, m), {2.5f, -1, 4, 1});
    // With w = 0 the translation row is multiplied by zero, so a direction comes through
    // unchanged.
    ExpectPointNear(Transform({1, 1, 1, 0}, m), {1, 1, 1, 0});
}

TEST(RotationYMatrix, QuarterTurnCarriesXOntoMinusZ) {
    D3DMATRIX m;
    EXPECT_EQ(RotationYMatrix(&m, Pi / 2), &m);
    ExpectPointNear(Transform({1, 0, 0, 1}, m), {0, 0, -1, 1});
    ExpectPointNear(Transform({0, 0, 1, 1}, m), {1, 0, 0, 1});
    ExpectPointNear(Transform({0, 1, 0, 1}, m), {0, 1, 0, 1});
}

TEST(RotationYMatrix, ZeroAngleIsTheIdentity) {
    D3DMATRIX m;
    RotationYMatrix(&m, 0);
    // Equal values are enough here: negating the sine of 0 gives -0, which a bit comparison would
    // refuse.
    ExpectNear(m, Identity(), 0.0f);
}

TEST(QuaternionFromYawPitchRoll, GivesUnitQuaternions) {
    // The rows cover no turn at all, mixed signs, a pitch of exactly a quarter turn, and angles
    // beyond a half turn either way.
    const float angles[][3] = {{0, 0, 0}, {0.3f, -1.2f, 2.5f}, {Pi, Pi / 2, -Pi / 3}, {-4, 7, 0.01f}};
    for (const auto& a : angles) {
        Quaternion q;
        EXPECT_EQ(QuaternionFromYawPitchRoll(&q, a[0], a[1], a[2]), &q);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    }
}

TEST(MatrixFromQuaternion, IdentityQuaternionGivesExactlyTheIdentity) {
    const Quaternion identity = {0, 0, 0, 1};
    D3DMATRIX m;
    EXPECT_EQ(MatrixFromQuaternion(&m, &identity), &m);
    // Compared by bits, so not even a -0 may appear off the diagonal.
    EXPECT_TRUE(SameBits(m, Identity()));
}

TEST(YawPitchRollMatrix, SingleAnglesTurnAboutTheirOwnAxis) {
    const float angle = 0.7f;
    D3DMATRIX m, expected;

    YawPitchRollMatrix(&m, 0, 0, angle);  // roll: about Z, (1, 0, 0) to (cos, sin, 0)
    ExpectPointNear(Transform({1, 0, 0, 1}, m), {std::cos(angle), std::sin(angle), 0, 1});
    ExpectNear(m, RotationAboutZ(angle));

    YawPitchRollMatrix(&m, 0, angle, 0);  // pitch: about X
    ExpectNear(m, RotationAboutX(angle));

    YawPitchRollMatrix(&m, angle, 0, 0);  // yaw: about Y
    // Dereferencing the result works because RotationYMatrix returns the pointer it was given,
    // here &expected.
    ExpectNear(m, *RotationYMatrix(&expected, angle));
}

TEST(YawPitchRollMatrix, AppliesRollThenPitchThenYaw) {
    const float yaw = 0.4f, pitch = -1.1f, roll = 2.3f;
    D3DMATRIX yawMatrix, rollPitch, expected, actual;
    const D3DMATRIX rollMatrix = RotationAboutZ(roll);
    const D3DMATRIX pitchMatrix = RotationAboutX(pitch);
    MultiplyMatrices(&rollPitch, &rollMatrix, &pitchMatrix);
    // Builds roll * pitch * yaw, which row vectors meet from left to right. The inner call fills
    // yawMatrix before the product reads it.
    MultiplyMatrices(&expected, &rollPitch, RotationYMatrix(&yawMatrix, yaw));
    EXPECT_EQ(YawPitchRollMatrix(&actual, yaw, pitch, roll), &actual);
    // Twice the usual tolerance, because the two sides reach the same matrix by different
    // calculations and each rounds several times.
    ExpectNear(actual, expected, 2e-6f);
}

// ---- projection and view ---------------------------------------------------------------------

TEST(PerspectiveFovMatrixLH, MapsTheNearAndFarPlanesToDepthZeroAndOne) {
    const float fov = Pi / 4, aspect = 1.5f, nearZ = 1, farZ = 200;
    D3DMATRIX m;
    EXPECT_EQ(PerspectiveFovMatrixLH(&m, fov, aspect, nearZ, farZ), &m);

    const float cotangent = 1.0f / std::tan(fov / 2);
    EXPECT_NEAR(m._11, cotangent / aspect, Tolerance);
    EXPECT_NEAR(m._22, cotangent, Tolerance);
    // _34 = 1 and _44 = 0 make w equal to the view depth z, so the divisions by w below are
    // divisions by 1 at the near plane and by 200 at the far one.
    EXPECT_EQ(m._34, 1.0f);
    EXPECT_EQ(m._44, 0.0f);

    const Point4 nearPoint = Transform({0, 0, nearZ, 1}, m);
    const Point4 farPoint = Transform({0, 0, farZ, 1}, m);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, Tolerance);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, Tolerance);
    // The top edge of the field of view lands on y = 1.
    const Point4 topEdge = Transform({0, std::tan(fov / 2) * 10, 10, 1}, m);
    EXPECT_NEAR(topEdge.y / topEdge.w, 1.0f, Tolerance);
    // The ten elements that must vanish. Of the other six, _33 and _43 are fixed by the two depth
    // checks: they must sum to 0 at z = 1, and 200 * _33 + _43 must be 200 at z = 200.
    for (float element : {m._12, m._13, m._14, m._21, m._23, m._24, m._31, m._32, m._41, m._42}) {
        EXPECT_EQ(element, 0.0f);
    }
}

TEST(LookAtMatrixLH, PutsTheEyeAtTheOriginLookingDownPlusZ) {
    const D3DVECTOR eye = {0, 4, -4}, at = {0, -1, 0}, up = {0, 1, 0};
    D3DMATRIX m;
    EXPECT_EQ(LookAtMatrixLH(&m, &eye, &at, &up), &m);

    ExpectPointNear(Transform({eye.x, eye.y, eye.z, 1}, m), {0, 0, 0, 1});
    const float distance = std::sqrt(41.0f);  // |at - eye| = |(0, -5, 4)|
    ExpectPointNear(Transform({at.x, at.y, at.z, 1}, m), {0, 0, distance, 1});
    // Up stays up on screen, and +x of the world is +x of the view seen from this side.
    EXPECT_GT(Transform({0, 1, 0, 0}, m).y, 0.0f);
    // The view direction has no x part and up is the y axis, so the view's x axis is exactly the
    // world's.
    EXPECT_NEAR(Transform({1, 0, 0, 0}, m).x, 1.0f, Tolerance);
}

TEST(LookAtMatrixLH, EyeOnTheTargetGivesZeroAxes) {
    const D3DVECTOR eye = {1, 2, 3}, up = {0, 1, 0};
    D3DMATRIX m;
    // With eye and target equal there is no direction to normalise. The axes must come out as
    // zeros, not NaN, and only _44 stays 1.
    LookAtMatrixLH(&m, &eye, &eye, &up);
    const D3DMATRIX expected = MatrixOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(m.m[row][column], expected.m[row][column]) << "element _" << row + 1 << column + 1;
        }
    }
}

// When up is parallel to the view, their cross product is zero, so the x and y axes vanish. Only
// the third column is left: the view direction (0, 1, 0) and minus the eye's distance along it,
// which is -1 for the eye at (2, 1, 3).
TEST(LookAtMatrixLH, UpAlongTheViewLeavesOnlyTheViewColumn) {
    const D3DVECTOR eye = {0, 0, 0}, at = {0, 5, 0}, up = {0, 1, 0};
    const D3DVECTOR offsetEye = {2, 1, 3}, offsetAt = {2, 6, 3};
    for (const auto& [from, to] : {std::pair{eye, at}, std::pair{offsetEye, offsetAt}}) {
        D3DMATRIX m;
        LookAtMatrixLH(&m, &from, &to, &up);
        const D3DMATRIX expected = MatrixOf({0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, -from.y, 1});
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                EXPECT_EQ(m.m[row][column], expected.m[row][column]) << "element _" << row + 1 << column + 1;
            }
        }
    }
}

// ---- normalising -----------------------------------------------------------------------------

TEST(NormalizeVector3, FollowsTheThresholdsOnTheSquaredLength) {
    struct Case {
        const char* name;
        D3DVECTOR input;
        // Unchanged means copied bit for bit, Unit means rescaled to length 1, and Zero means all
        // components become +0.
        enum { Unchanged, Unit, Zero } expect;
    };
    // The square root turns a wanted squared length into a component. The cases pin the upper
    // limit between 9e-6 and 1.2e-5 away from 1, and the limit for zero between 8.1e-11 and 4e-10.
    const float justInside = std::sqrt(1.0f + 0.000009f);
    const float justOutside = std::sqrt(1.0f + 0.000012f);
    const Case cases[] = {
        {"unit already", {0.6f, 0.8f, 0}, Case::Unchanged},
        {"squared length 1 + 9e-6", {justInside, 0, 0}, Case::Unchanged},
        {"squared length 1 - 9e-6", {0, 0, -std::sqrt(1.0f - 0.000009f)}, Case::Unchanged},
        {"squared length 1 + 1.2e-5", {justOutside, 0, 0}, Case::Unit},
        {"long", {3, -4, 12}, Case::Unit},
        {"short", {0, 1e-3f, -1e-3f}, Case::Unit},
        {"squared length 4e-10", {2e-5f, 0, 0}, Case::Unit},
        {"squared length 8.1e-11", {9e-6f, 0, 0}, Case::Zero},
        {"tiny", {-1e-6f, 1e-6f, -1e-6f}, Case::Zero},
        {"zero", {0, 0, 0}, Case::Zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 7s so that a call that writes nothing fails in every case, the unchanged one
        // included.
        D3DVECTOR out = {7, 7, 7};
        EXPECT_EQ(NormalizeVector3(&out, &c.input), &out);
        switch (c.expect) {
        case Case::Unchanged: EXPECT_EQ(std::memcmp(&out, &c.input, sizeof(out)), 0); break;
        case Case::Unit: {
            EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-6f);
            const float length = std::sqrt(c.input.x * c.input.x + c.input.y * c.input.y + c.input.z * c.input.z);
            EXPECT_NEAR(out.x, c.input.x / length, 1e-6f);
            EXPECT_NEAR(out.y, c.input.y / length, 1e-6f);
            EXPECT_NEAR(out.z, c.input.z / length, 1e-6f);
            break;
        }
        case Case::Zero:
            // The OR of the bit patterns is 0 only if all three components are +0. A -0 would
            // leave the sign bit set, as scaling the negative parts of the tiny case by zero
            // would.
            EXPECT_EQ(std::bit_cast<uint32_t>(out.x) | std::bit_cast<uint32_t>(out.y) | std::bit_cast<uint32_t>(out.z),
                      0u);
            break;
        }
    }
}

TEST(NormalizeVector3, OutputMayBeTheInput) {
    D3DVECTOR v = {3, 0, -4};
    NormalizeVector3(&v, &v);
    EXPECT_NEAR(v.x, 0.6f, Tolerance);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, -0.8f, Tolerance);
}

TEST(NormalizePlane, ScalesTheDistanceWithTheNormal) {
    Plane p = {0, 3, 4, -10};  // 3y + 4z = 10: the unit form has d = -2
    EXPECT_EQ(NormalizePlane(&p, &p), &p);
    EXPECT_NEAR(p.a, 0.0f, Tolerance);
    EXPECT_NEAR(p.b, 0.6f, Tolerance);
    EXPECT_NEAR(p.c, 0.8f, Tolerance);
    EXPECT_NEAR(p.d, -2.0f, Tolerance);
}

TEST(NormalizePlane, LeavesUnitPlanesAndZeroesDegenerateOnes) {
    // The normal is within the limit, so even the distance must stay as it is. Rescaling would
    // move 123.456 by about 0.00056 and show up in the bits.
    const Plane unit = {0, std::sqrt(1.0f + 0.000009f), 0, 123.456f};
    Plane out;
    NormalizePlane(&out, &unit);
    EXPECT_EQ(std::memcmp(&out, &unit, sizeof(out)), 0);

    // The distance goes to zero together with the normal; dividing by the tiny length would have
    // given -5000000.
    const Plane degenerate = {1e-6f, 0, 0, -5};
    NormalizePlane(&out, &degenerate);
    for (float component : {out.a, out.b, out.c, out.d}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(component), 0u);
    }
}

TEST(CrossVector3, FollowsTheRightHandRuleAndAllowsAliasing) {
    const D3DVECTOR x = {1, 0, 0}, y = {0, 1, 0};
    D3DVECTOR out;
    EXPECT_EQ(CrossVector3(&out, &x, &y), &out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);

    const D3DVECTOR a = {1, 2, 3}, b = {-4, 5, 0.5f};
    D3DVECTOR expected;
    CrossVector3(&expected, &a, &b);
    // The inputs were chosen so that the results, (-14, -12.5, 13), are exact in float and can be
    // compared for equality.
    EXPECT_EQ(expected.x, 2 * 0.5f - 3 * 5);
    EXPECT_EQ(expected.y, 3 * -4 - 1 * 0.5f);
    EXPECT_EQ(expected.z, 1 * 5 - 2 * -4);

    // Writing x first would replace a.x, 1, by -14, while y and z still need the 1.
    D3DVECTOR outIsA = a;
    CrossVector3(&outIsA, &outIsA, &b);
    EXPECT_EQ(std::memcmp(&outIsA, &expected, sizeof(expected)), 0);
    D3DVECTOR outIsB = b;
    CrossVector3(&outIsB, &a, &outIsB);
    EXPECT_EQ(std::memcmp(&outIsB, &expected, sizeof(expected)), 0);
}

// ---- reflection ------------------------------------------------------------------------------

TEST(ReflectionMatrix, MirrorsPointsThroughThePlane) {
    struct Case {
        const char* name;
        Plane plane;
        Point4 point, mirrored;
    };
    const Case cases[] = {
        {"floor", {0, 1, 0, 0}, {1, 2, 3, 1}, {1, -2, 3, 1}},
        {"y = 1, not normalised", {0, 2, 0, -2}, {0, 3, 0, 1}, {0, -1, 0, 1}},
        {"x = -1", {1, 0, 0, 1}, {2, 5, -1, 1}, {-4, 5, -1, 1}},
        {"diagonal through the origin", {1, -1, 0, 0}, {3, 1, 2, 1}, {1, 3, 2, 1}},
        {"directions ignore d", {0, 0, 1, -7}, {0, 1, 1, 0}, {0, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DMATRIX m;
        EXPECT_EQ(ReflectionMatrix(&m, &c.plane), &m);
        // For the plane {0, 2, 0, -2}, which is y = 1, the point at y = 3 lies 2 above it and
        // lands 2 below, at -1. Using the plane without normalising it would miss this.
        const Point4 result = Transform(c.point, m);
        EXPECT_NEAR(result.x, c.mirrored.x, 1e-5f);
        EXPECT_NEAR(result.y, c.mirrored.y, 1e-5f);
        EXPECT_NEAR(result.z, c.mirrored.z, 1e-5f);
        EXPECT_NEAR(result.w, c.mirrored.w, 1e-5f);
    }
}

TEST(ReflectionMatrix, ZeroPlaneGivesTheIdentity) {
    // A plane without a normal has nothing to mirror in, whatever its distance, so points must
    // stay where they are.
    const Plane zero = {0, 0, 0, 4};
    D3DMATRIX m;
    ReflectionMatrix(&m, &zero);
    ExpectNear(m, Identity(), 0.0f);
}

}  // namespace
