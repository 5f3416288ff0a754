// Vertices at NaN, at infinity or absurdly far out: set-up clips what clipping can place and
// drops the rest before any coordinate is converted to an integer. That happens before a kernel
// tier is chosen, so every tier (portable, 128-bit, AVX2, AVX-512) only ever sees primitives
// inside the target; the canvas tests below draw through whichever tier this machine picks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/d3d8/raster/primitive_setup.h"
#include "tests/platform_raster/canvas.h"

namespace zq::raster {
namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

struct BadCoordinate {
    const char* name;
    float value;
    bool finite;  // a finite value clips; in x, y or z the others drop the primitive
};

const BadCoordinate BadCoordinates[] = {
    {"NaN", NaN, false},         {"PlusInfinity", Infinity, false}, {"MinusInfinity", -Infinity, false},
    {"PlusHuge", 1.0e30f, true}, {"MinusHuge", -1.0e30f, true},     {"PlusLargest", 3.0e38f, true},
};

enum class Component { X, Y, Z, W };

struct SetupCase {
    BadCoordinate coordinate;
    Component component;
    // An infinite w is a point at infinity in a direction, which projects to a place on the
    // screen; a NaN anywhere, or an infinite x, y or z, is nowhere.
    bool Dropped() const { return std::isnan(coordinate.value) || (!coordinate.finite && component != Component::W); }
};

std::string SetupCaseName(const ::testing::TestParamInfo<SetupCase>& info) {
    static const char* const Components[] = {"X", "Y", "Z", "W"};
    return std::string(info.param.coordinate.name) + "In" + Components[static_cast<int>(info.param.component)];
}

std::vector<SetupCase> SetupCases() {
    std::vector<SetupCase> cases;
    for (const BadCoordinate& coordinate : BadCoordinates) {
        for (const Component component : {Component::X, Component::Y, Component::Z, Component::W}) {
            cases.push_back({coordinate, component});
        }
    }
    return cases;
}

ClipVertex Inside(float x, float y) {
    ClipVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.w = 1.0f;
    v.r = v.g = v.b = v.a = 1.0f;
    v.pointSize = 4.0f;
    return v;
}

ClipVertex With(ClipVertex v, Component component, float value) {
    switch (component) {
    case Component::X: v.x = value; break;
    case Component::Y: v.y = value; break;
    case Component::Z: v.z = value; break;
    case Component::W: v.w = value; break;
    }
    return v;
}

SetupContext Context() {
    SetupContext context;
    context.viewport = {0, 0, 64, 48, 0.0f, 1.0f};
    context.bounds = {0, 0, 64, 48};
    context.cull = D3DCULL_NONE;
    return context;
}

void ExpectInsideTarget(const std::vector<Primitive>& primitives, const SetupContext& context) {
    for (const Primitive& p : primitives) {
        EXPECT_GE(p.x0, context.bounds.x0);
        EXPECT_GE(p.y0, context.bounds.y0);
        EXPECT_LE(p.x1, context.bounds.x1);
        EXPECT_LE(p.y1, context.bounds.y1);
        EXPECT_LT(p.x0, p.x1);
        EXPECT_LT(p.y0, p.y1);
    }
}

class SetupGuard : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupGuard, TrianglesAreClippedOrDropped) {
    const SetupCase& c = GetParam();
    const SetupContext context = Context();
    std::vector<Primitive> out;
    std::vector<TriangleSetup> triangles;
    EmitTriangle(context, Inside(-0.5f, 0.5f), With(Inside(0.5f, 0.5f), c.component, c.coordinate.value),
                 Inside(-0.5f, -0.5f), out, triangles);
    ASSERT_EQ(out.size(), triangles.size());
    ExpectInsideTarget(out, context);
    if (c.Dropped()) {
        EXPECT_TRUE(out.empty());
    }
    for (const TriangleSetup& t : triangles) {
        for (int e = 0; e < 3; ++e) {
            // Sub-pixel edges of a triangle near the target, not the remains of an overflow.
            EXPECT_LT(std::llabs(t.edgeA[e]), std::int64_t{1} << 32);
            EXPECT_LT(std::llabs(t.edgeB[e]), std::int64_t{1} << 32);
        }
    }
}

TEST_P(SetupGuard, LinesAreClippedOrDropped) {
    const SetupCase& c = GetParam();
    const SetupContext context = Context();
    std::vector<Primitive> out;
    EmitLine(context, Inside(-0.5f, 0.25f), With(Inside(0.5f, -0.25f), c.component, c.coordinate.value), true, out);
    ExpectInsideTarget(out, context);
    if (c.Dropped()) {
        EXPECT_TRUE(out.empty());
    }
    for (const Primitive& p : out) {
        for (const ScreenVertex& end : p.line.ends) {
            EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(end.y));
        }
    }
}

TEST_P(SetupGuard, PointsAreDropped) {
    const SetupCase& c = GetParam();
    const SetupContext context = Context();
    std::vector<Primitive> out;
    EmitPoint(context, With(Inside(0.25f, 0.25f), c.component, c.coordinate.value), out);
    ExpectInsideTarget(out, context);
    // A point is culled by its centre; a centre this far off, or none, is never inside. A far w
    // brings the centre to the middle of the screen, which is inside.
    if (c.component != Component::W) {
        EXPECT_TRUE(out.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Coordinates, SetupGuard, ::testing::ValuesIn(SetupCases()), SetupCaseName);

TEST(SetupGuard, PointsOfAbsurdSizeAreDropped) {
    const SetupContext context = Context();
    for (const float size : {Infinity, NaN, 1.0e30f}) {
        std::vector<Primitive> out;
        ClipVertex point = Inside(0.0f, 0.0f);
        point.pointSize = size;
        EmitPoint(context, point, out);
        EXPECT_TRUE(out.empty()) << "size " << size;
    }
}

// Through the renderer, on the kernels this machine chooses: a far vertex clips to the target's
// edge, a vertex at infinity or NaN leaves the target as it was.
struct CanvasCase {
    BadCoordinate coordinate;
    int drawnX, drawnY;  // a pixel the clipped triangle covers; unused when it is dropped
};

class SetupGuardCanvas : public ::testing::TestWithParam<CanvasCase> {};

TEST_P(SetupGuardCanvas, FarVerticesClipAndBrokenOnesDrawNothing) {
    using namespace zq::raster::testing;
    const CanvasCase& c = GetParam();
    Canvas canvas(64, 48);
    canvas.state.states.cullMode = D3DCULL_NONE;
    canvas.Clear(0);
    const std::vector<ColoredVertex> triangle = {{canvas.X(10.0f), canvas.Y(10.0f), 0.5f, 0xFFFFFFFFu},
                                                 {c.coordinate.value, canvas.Y(10.0f), 0.5f, 0xFFFFFFFFu},
                                                 {canvas.X(10.0f), canvas.Y(40.0f), 0.5f, 0xFFFFFFFFu}};
    ASSERT_EQ(canvas.Draw(D3DPT_TRIANGLELIST, triangle, ColoredFvf, 1), D3D_OK);
    if (c.coordinate.finite) {
        EXPECT_EQ(canvas.At(c.drawnX, c.drawnY), 0xFFFFFFu);
        EXPECT_EQ(canvas.At(c.drawnX, 44), 0u);  // below the triangle
    } else {
        for (const std::uint32_t pixel : canvas.Pixels()) {
            ASSERT_EQ(pixel & 0xFFFFFFu, 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Coordinates, SetupGuardCanvas,
                         ::testing::Values(CanvasCase{BadCoordinates[0], 0, 0}, CanvasCase{BadCoordinates[1], 0, 0},
                                           CanvasCase{BadCoordinates[2], 0, 0}, CanvasCase{BadCoordinates[3], 60, 12}),
                         [](const ::testing::TestParamInfo<CanvasCase>& param) {
                             return std::string(param.param.coordinate.name);
                         });

}  // namespace
}  // namespace zq::raster
