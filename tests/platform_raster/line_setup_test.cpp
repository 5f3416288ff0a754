// A strip's segments set up together give exactly what each set up on its own gives, where ends
// lie outside the view, where texture coordinates get shifted, with flat shading and without.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d8/raster/primitive_setup.h"

namespace zq::raster {
namespace {

ClipVertex Vertex(float x, float y, float w, float r, float u) {
    ClipVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f * w;
    v.w = w;
    v.r = r;
    v.g = 0.25f;
    v.b = 1.0f - r;
    v.a = 0.75f;
    v.u = u;
    v.v = 0.5f * u;
    return v;
}

void ExpectSameLine(const Primitive& a, const Primitive& b, std::size_t index) {
    SCOPED_TRACE(::testing::Message() << "segment primitive " << index);
    EXPECT_EQ(a.kind, PrimitiveKind::Line);
    EXPECT_EQ(b.kind, PrimitiveKind::Line);
    EXPECT_EQ(a.x0, b.x0);
    EXPECT_EQ(a.y0, b.y0);
    EXPECT_EQ(a.x1, b.x1);
    EXPECT_EQ(a.y1, b.y1);
    EXPECT_EQ(a.minify, b.minify);
    EXPECT_EQ(a.line.flatColor, b.line.flatColor);
    EXPECT_EQ(a.line.colorIsFlat, b.line.colorIsFlat);
    EXPECT_EQ(a.line.xMajor, b.line.xMajor);
    EXPECT_EQ(a.line.drawEnd, b.line.drawEnd);
    for (int e = 0; e < 2; ++e) {
        EXPECT_EQ(std::memcmp(&a.line.ends[e], &b.line.ends[e], sizeof(ScreenVertex)), 0) << "end " << e;
    }
}

TEST(LineSetup, AStripGivesWhatItsSegmentsGiveOneByOne) {
    // Inside, beyond the right side, behind the eye, inside again with coordinates that wrap
    // by whole periods, and inside.
    const std::vector<ClipVertex> strip = {
        Vertex(-0.5f, -0.5f, 1.0f, 0.1f, 0.2f), Vertex(0.3f, 0.2f, 1.5f, 0.9f, 0.7f),
        Vertex(2.5f, 0.1f, 1.0f, 0.4f, 0.4f),   Vertex(0.1f, 0.4f, -1.0f, 0.3f, 0.1f),
        Vertex(-0.2f, 0.6f, 2.0f, 0.6f, 3.5f),  Vertex(0.4f, -0.7f, 1.0f, 0.2f, 4.25f),
        Vertex(0.6f, -0.1f, 1.2f, 0.2f, 0.9f),  Vertex(-0.6f, 0.3f, 1.1f, 0.8f, 0.3f)};
    const auto segments = static_cast<UINT>(strip.size() - 1);
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat shading" : "gouraud shading");
        SetupContext context;
        context.viewport = {0, 0, 64, 48, 0.0f, 1.0f};
        context.bounds = {0, 0, 64, 48};
        context.flatShading = flat;
        context.wrapU = context.wrapV = true;
        context.textureWidth = context.textureHeight = 16.0f;
        std::vector<Primitive> together, apart;
        EmitLineStrip(context, strip.data(), segments, together);
        for (UINT i = 0; i < segments; ++i) {
            EmitLine(context, strip[i], strip[i + 1], i + 1 == segments, apart);
        }
        // Some segments are clipped away, the rest must all be there.
        ASSERT_GE(apart.size(), 4u);
        ASSERT_EQ(together.size(), apart.size());
        for (std::size_t i = 0; i < apart.size(); ++i) {
            ExpectSameLine(together[i], apart[i], i);
        }
        EXPECT_TRUE(apart.back().line.drawEnd);
        EXPECT_FALSE(apart.front().line.drawEnd);
    }
}

TEST(LineSetup, FlatShadingGivesAClippedSegmentItsFirstVertexColour) {
    SetupContext context;
    context.viewport = {0, 0, 64, 48, 0.0f, 1.0f};
    context.bounds = {0, 0, 64, 48};
    context.flatShading = true;
    // Clipped at the start (behind the eye), and at the end (beyond the right side).
    const ClipVertex segments[][2] = {{Vertex(0.1f, 0.4f, -1.0f, 0.3f, 0.0f), Vertex(-0.2f, 0.6f, 2.0f, 0.6f, 0.0f)},
                                      {Vertex(0.3f, 0.2f, 1.5f, 0.9f, 0.0f), Vertex(2.5f, 0.1f, 1.0f, 0.4f, 0.0f)}};
    for (const auto& segment : segments) {
        std::vector<Primitive> out;
        EmitLine(context, segment[0], segment[1], true, out);
        ASSERT_EQ(out.size(), 1u);
        const ClipVertex& first = segment[0];
        EXPECT_TRUE(out[0].line.colorIsFlat);
        EXPECT_EQ(out[0].line.flatColor, PackColor(first.r, first.g, first.b, first.a));
        for (const ScreenVertex& end : out[0].line.ends) {
            EXPECT_EQ(end.r, first.r);
        }
    }
}

}  // namespace
}  // namespace zq::raster
