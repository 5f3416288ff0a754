// Which pixels a primitive covers: the fill convention, culling, lines, clipping, the viewport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3d8/raster/raster_types.h"
#include "tests/platform_raster/canvas.h"

namespace zq::raster::testing {
namespace {

// A position in pixels where whole numbers are pixel centres: (0, 0) is the centre of the top left
// pixel, not its corner.
struct PixelPoint {
    float x, y;
};

constexpr D3DCOLOR Quarter = 0x00404040u;

// Additive blending of a quarter grey shows every pixel drawn twice as 0x808080.
void UseAdditive(Canvas& canvas) {
    // Both factors are one, so a draw adds its colour to what is there. The count is right only
    // over a target cleared to 0, and the setting stays on for the later draws of this canvas.
    canvas.state.states.alphaBlendEnable = TRUE;
    canvas.state.states.srcBlend = D3DBLEND_ONE;
    canvas.state.states.destBlend = D3DBLEND_ONE;
}

std::vector<ColoredVertex> Vertices(const Canvas& canvas, const std::vector<PixelPoint>& points, float z = 0.5f) {
    std::vector<ColoredVertex> out;
    for (const PixelPoint& p : points) {
        out.push_back({canvas.X(p.x), canvas.Y(p.y), z, Quarter});
    }
    return out;
}

TEST(TriangleCoverage, PixelCentresOnTopAndLeftEdgesBelongToTheTriangle) {
    Canvas canvas(6, 6);
    canvas.Clear(0);
    canvas.Draw(D3DPT_TRIANGLELIST, Vertices(canvas, {{0, 0}, {4, 0}, {0, 4}}), ColoredFvf, 1);
    // Centres on the top edge (y = 0) and the left edge (x = 0) are in, those on the slanted
    // right edge x + y = 4 are out.
    const std::vector<std::string> expected = {"####..", "###...", "##....", "#.....", "......", "......"};
    EXPECT_EQ(canvas.Mask(0), expected);
}

TEST(TriangleCoverage, FanCoversItsSquareExactlyOnceWhereverTheCentreLies) {
    const PixelPoint centres[] = {{4.0f, 4.0f}, {3.3f, 4.7f}, {0.5f, 7.25f}, {7.9f, 0.1f}};
    for (const PixelPoint& centre : centres) {
        SCOPED_TRACE(::testing::Message() << "centre " << centre.x << "," << centre.y);
        Canvas canvas(10, 10);
        canvas.Clear(0);
        UseAdditive(canvas);
        canvas.Draw(D3DPT_TRIANGLEFAN, Vertices(canvas, {centre, {0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}}), ColoredFvf,
                    4);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                const std::uint32_t expected = x < 8 && y < 8 ? Quarter : 0u;
                ASSERT_EQ(canvas.At(x, y), expected) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(TriangleCoverage, StripKeepsOneWindingSoBothHalvesOfAQuadSurviveCulling) {
    Canvas canvas(6, 6);
    canvas.Clear(0);
    UseAdditive(canvas);
    canvas.Draw(D3DPT_TRIANGLESTRIP, Vertices(canvas, {{0, 0}, {4, 0}, {0, 4}, {4, 4}}), ColoredFvf, 2);
    const std::vector<std::string> expected = {"####..", "####..", "####..", "####..", "......", "......"};
    EXPECT_EQ(canvas.Mask(0), expected);
    EXPECT_EQ(canvas.At(3, 3), Quarter);  // the shared diagonal is drawn once
}

TEST(TriangleCoverage, HugeTriangleIsClippedToTheTargetAndCoversEachPixelOnce) {
    Canvas canvas(8, 8);
    canvas.Clear(0);
    UseAdditive(canvas);
    canvas.Draw(D3DPT_TRIANGLELIST, Vertices(canvas, {{-5000, -5000}, {9000, -4000}, {-3000, 9000}}), ColoredFvf, 1);
    for (std::uint32_t pixel : canvas.Pixels()) {
        ASSERT_EQ(pixel & 0xFFFFFFu, Quarter);
    }
}

// The winding is the one seen on the screen, with y pointing down.
struct CullCase {
    const char* name;
    bool clockwise;
    D3DCULL mode;
    bool drawn;
};

TEST(Culling, DropsTheWindingTheModeNames) {
    const CullCase cases[] = {
        {"clockwise, cull none", true, D3DCULL_NONE, true},
        {"clockwise, cull clockwise", true, D3DCULL_CW, false},
        {"clockwise, cull counter-clockwise", true, D3DCULL_CCW, true},
        {"counter-clockwise, cull none", false, D3DCULL_NONE, true},
        {"counter-clockwise, cull clockwise", false, D3DCULL_CW, true},
        {"counter-clockwise, cull counter-clockwise", false, D3DCULL_CCW, false},
    };
    for (const CullCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 6);
        canvas.Clear(0);
        canvas.state.states.cullMode = c.mode;
        const std::vector<PixelPoint> triangle = c.clockwise ? std::vector<PixelPoint>{{0, 0}, {4, 0}, {0, 4}}
                                                             : std::vector<PixelPoint>{{0, 0}, {0, 4}, {4, 0}};
        canvas.Draw(D3DPT_TRIANGLELIST, Vertices(canvas, triangle), ColoredFvf, 1);
        EXPECT_EQ(canvas.At(1, 1), c.drawn ? Quarter : 0u);
    }
}

TEST(LineCoverage, StripDrawsEachJointOnceAndItsLastPixel) {
    Canvas canvas(8, 6);
    canvas.Clear(0);
    UseAdditive(canvas);
    canvas.Draw(D3DPT_LINESTRIP, Vertices(canvas, {{1, 1}, {5, 1}, {5, 4}}), ColoredFvf, 2);
    const std::vector<std::string> expected = {"........", ".#####..", ".....#..", ".....#..", ".....#..", "........"};
    EXPECT_EQ(canvas.Mask(0), expected);
    EXPECT_EQ(canvas.At(5, 1), Quarter);
}

// Segments of one draw that cover a pixel more than once blend it once for each, whether they
// follow each other or not: a line list over one row twice, a strip crossing itself.
TEST(LineCoverage, OverlappingSegmentsOfOneDrawBlendEveryPixelAgain) {
    struct OverlapCase {
        const char* name;
        D3DPRIMITIVETYPE type;
        std::vector<PixelPoint> points;
        UINT primitives;
        PixelPoint twice, once;
    };
    const OverlapCase cases[] = {
        {"list over one row", D3DPT_LINELIST, {{1, 2}, {6, 2}, {3, 2}, {8, 2}}, 2, {4, 2}, {7, 2}},
        {"strip crossing itself", D3DPT_LINESTRIP, {{1, 1}, {7, 7}, {7, 1}, {1, 7}}, 3, {4, 4}, {2, 2}},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(10, 10);
        canvas.Clear(0);
        UseAdditive(canvas);
        canvas.Draw(c.type, Vertices(canvas, c.points), ColoredFvf, c.primitives);
        EXPECT_EQ(canvas.At(c.twice.x, c.twice.y), 2 * Quarter);
        EXPECT_EQ(canvas.At(c.once.x, c.once.y), Quarter);
    }
}

TEST(LineCoverage, SlopedLinePicksTheNearestRowForEveryColumn) {
    Canvas canvas(6, 4);
    canvas.Clear(0);
    canvas.Draw(D3DPT_LINESTRIP, Vertices(canvas, {{0, 0}, {4, 2}}), ColoredFvf, 1);
    // y = x / 2 at the column centres 0..4; halves round down the screen.
    const std::vector<std::string> expected = {"#.....", ".##...", "...##.", "......"};
    EXPECT_EQ(canvas.Mask(0), expected);
}

TEST(LineCoverage, SteepLineWalksRows) {
    Canvas canvas(4, 6);
    canvas.Clear(0);
    canvas.Draw(D3DPT_LINELIST, Vertices(canvas, {{2, 5}, {1, 0}}), ColoredFvf, 1);
    // x = 2 - (5 - y) / 5 at the row centres, from row 5 up to row 0.
    const std::vector<std::string> expected = {".#..", ".#..", ".#..", "..#.", "..#.", "..#."};
    EXPECT_EQ(canvas.Mask(0), expected);
}

// The diamond-exit rule: a segment draws the pixels whose diamond (|dx| + |dy| < 1/2 around the
// centre) it leaves, and a strip's last segment the pixel its end lies in as well. Ends off the
// pixel grid show it: whether the first pixel is drawn depends on the start's distance to its
// centre along both axes, and a joint between segments is drawn once.
TEST(LineCoverage, SegmentsDrawThePixelsWhoseDiamondTheyLeave) {
    struct DiamondCase {
        const char* name;
        std::vector<PixelPoint> strip;
        std::vector<std::string> expected;
    };
    const DiamondCase cases[] = {
        {"starting inside the first pixel's diamond",
         {{2.0f, 0.3f}, {2.0f, 3.0f}},
         {"..#...", "..#...", "..#...", "..#...", "......", "......", "......"}},
        {"starting beside the centre, inside the diamond",
         {{2.3f, 0.1f}, {2.3f, 3.0f}},
         {"..#...", "..#...", "..#...", "..#...", "......", "......", "......"}},
        {"starting beside the centre, outside the diamond",
         {{2.45f, 0.1f}, {2.45f, 3.0f}},
         {"......", "..#...", "..#...", "..#...", "......", "......", "......"}},
        {"ending past the half of its last row",
         {{2.0f, 1.0f}, {2.0f, 4.6f}},
         {"......", "..#...", "..#...", "..#...", "..#...", "..#...", "......"}},
        {"turning at a joint off the grid",
         {{2.0f, 0.2f}, {2.2f, 3.4f}, {3.6f, 5.6f}},
         {"..#...", "..#...", "..#...", "..#...", "...#..", "...#..", "....#."}},
    };
    for (const DiamondCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(6, 7);
        canvas.Clear(0);
        UseAdditive(canvas);
        canvas.Draw(D3DPT_LINESTRIP, Vertices(canvas, c.strip), ColoredFvf, static_cast<UINT>(c.strip.size() - 1));
        EXPECT_EQ(canvas.Mask(0), c.expected);
        for (std::uint32_t pixel : canvas.Pixels()) {
            EXPECT_LE(pixel & 0xFFFFFFu, Quarter) << "drawn twice";
        }
    }
}

// Depths of the two top corners and of the bottom one. With identity transforms w is 1, so z is
// the depth itself.
struct PlaneCase {
    const char* name;
    float topZ;
    float bottomZ;
};

TEST(Clipping, KeepsOnlyThePartInsideTheDepthRange) {
    // z runs linearly from the top edge to the bottom vertex and crosses 0 (near) or 1 (far)
    // at y = 4; the row of centres on that line is the clipped shape's bottom edge and stays out.
    const PlaneCase cases[] = {{"near plane", 1.0f, -1.0f}, {"far plane", 0.0f, 2.0f}};
    for (const PlaneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(10, 10);
        canvas.Clear(0);
        std::vector<ColoredVertex> triangle = {{canvas.X(0), canvas.Y(0), c.topZ, Quarter},
                                               {canvas.X(8), canvas.Y(0), c.topZ, Quarter},
                                               {canvas.X(0), canvas.Y(8), c.bottomZ, Quarter}};
        canvas.Draw(D3DPT_TRIANGLELIST, triangle, ColoredFvf, 1);
        const std::vector<std::string> expected = {"########..", "#######...", "######....", "#####.....",
                                                   "..........", "..........", "..........", "..........",
                                                   "..........", ".........."};
        EXPECT_EQ(canvas.Mask(0), expected);
    }
}

TEST(Clipping, VerticesAtZeroWDrawNothing) {
    Canvas canvas(8, 8);
    canvas.Clear(0);
    canvas.state.view = D3DMATRIX{};  // every vertex lands on (0, 0, 0, 0)
    EXPECT_EQ(canvas.Draw(D3DPT_TRIANGLELIST, Vertices(canvas, {{0, 0}, {8, 0}, {0, 8}}), ColoredFvf, 1), D3D_OK);
    for (std::uint32_t pixel : canvas.Pixels()) {
        EXPECT_EQ(pixel & 0xFFFFFFu, 0u);
    }
}

TEST(Viewport, MapsTheClipVolumeOntoItsRectangle) {
    Canvas canvas(8, 8);
    canvas.Clear(0);
    canvas.state.viewport = {2, 1, 4, 3, 0.0f, 1.0f};
    std::vector<ColoredVertex> quad = {
        {-1, 1, 0.5f, Quarter}, {1, 1, 0.5f, Quarter}, {1, -1, 0.5f, Quarter}, {-1, -1, 0.5f, Quarter}};
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredFvf, 2);
    const std::vector<std::string> expected = {"........", "..####..", "..####..", "..####..",
                                               "........", "........", "........", "........"};
    EXPECT_EQ(canvas.Mask(0), expected);
}

TEST(Viewport, ClearFillsOnlyRectanglesInsideTheViewport) {
    Canvas canvas(6, 4);
    canvas.Clear(0);
    canvas.state.viewport = {1, 0, 4, 4, 0.0f, 1.0f};
    // Rectangles are left, top, right, bottom, with right and bottom excluded. The viewport spans
    // columns 1 to 4 and rows 0 to 3, which cuts the first rectangle to pixel (1, 1) and the
    // second to (4, 3).
    const D3DRECT rects[] = {{-3, 1, 2, 2}, {4, 3, 100, 100}, {3, 0, 2, 4}};  // the last is empty
    canvas.renderer.Clear(canvas.state.viewport, 3, rects, 0x00FF0000u);
    const std::vector<std::string> expected = {"......", ".#....", "......", "....#."};
    EXPECT_EQ(canvas.Mask(0), expected);
    EXPECT_EQ(canvas.At(1, 1), 0x00FF0000u);
}

TEST(Queue, ClearsAndDrawsLandInTheOrderGivenAndDrawsKeepTheirVertices) {
    Canvas canvas(6, 2);
    canvas.Clear(0);
    std::vector<ColoredVertex> quad = {
        {-1, 1, 0.5f, 0xFFFF0000u}, {1, 1, 0.5f, 0xFFFF0000u}, {1, -1, 0.5f, 0xFFFF0000u}, {-1, -1, 0.5f, 0xFFFF0000u}};
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredFvf, 2);
    for (ColoredVertex& v : quad) {
        v.color = 0xFF0000FFu;  // after the draw: must not change it
    }
    const D3DRECT middle = {2, 0, 4, 2};
    canvas.renderer.Clear(canvas.state.viewport, 1, &middle, 0x0000FF00u);
    quad[1].x = quad[2].x = -1.0f + 2.0f / 6.0f;  // a blue strip one pixel wide on the left
    canvas.Draw(D3DPT_TRIANGLEFAN, quad, ColoredFvf, 2);
    const std::vector<std::uint32_t> expected = {0x0000FF, 0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000, 0xFF0000};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(canvas.At(x, 1), expected[static_cast<std::size_t>(x)]) << "pixel " << x;
    }
}

// A clear over whole tiles hides what was drawn there before it, and only there: over part of
// a tile, and over the clipped tiles at the target's right and bottom edges, which a clear
// covers whole without reaching a full tile's size.
TEST(Queue, ClearHidesEarlierDrawsExactlyWhereItCovers) {
    constexpr int Width = 2 * TileWidth + 37;
    constexpr int Height = TileHeight + 21;
    struct ClearCase {
        const char* name;
        D3DRECT rect;
    };
    const ClearCase cases[] = {
        {"first tile and part of the next", {0, 0, TileWidth + 5, TileHeight}},
        {"edge tiles clipped by the target", {2 * TileWidth, TileHeight, Width, Height}},
        {"whole target", {0, 0, Width, Height}},
    };
    const auto drawQuad = [](Canvas& canvas) {
        canvas.Draw(D3DPT_TRIANGLEFAN,
                    Vertices(canvas, {{0, 0},
                                      {static_cast<float>(Width), 0},
                                      {static_cast<float>(Width), static_cast<float>(Height)},
                                      {0, static_cast<float>(Height)}}),
                    ColoredFvf, 2);
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(Width, Height);
        canvas.Clear(0);
        UseAdditive(canvas);
        drawQuad(canvas);
        canvas.renderer.Clear(canvas.state.viewport, 1, &c.rect, 0x00102030u);
        drawQuad(canvas);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool cleared = x >= c.rect.x1 && x < c.rect.x2 && y >= c.rect.y1 && y < c.rect.y2;
                ASSERT_EQ(canvas.At(x, y), cleared ? 0x00102030u + Quarter : 2 * Quarter) << x << ", " << y;
            }
        }
    }
}

TEST(DrawValidation, RejectsWhatItCannotReadAndDrawsNothing) {
    Canvas canvas(4, 4);
    canvas.Clear(0);
    const std::vector<ColoredVertex> v = Vertices(canvas, {{0, 0}, {4, 0}, {0, 4}});
    const VertexStream good = {v.data(), v.size() * sizeof(ColoredVertex), sizeof(ColoredVertex), ColoredFvf};
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        VertexStream stream;
        UINT start, count;
    };
    const Case cases[] = {
        {"no position", D3DPT_TRIANGLELIST, {v.data(), good.sizeBytes, good.stride, D3DFVF_DIFFUSE}, 0, 1},
        {"stride below the vertex", D3DPT_TRIANGLELIST, {v.data(), good.sizeBytes, 12, ColoredFvf}, 0, 1},
        {"one vertex past the end", D3DPT_TRIANGLELIST, good, 1, 1},
        {"count that wraps 32 bits", D3DPT_TRIANGLELIST, good, 0, 0x55555556u},
        {"unknown primitive type", static_cast<D3DPRIMITIVETYPE>(9), good, 0, 1},
        {"no data", D3DPT_TRIANGLELIST, {nullptr, good.sizeBytes, good.stride, ColoredFvf}, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas.renderer.Draw(canvas.state, c.type, c.stream, c.start, c.count), D3DERR_INVALIDCALL) << c.name;
    }
    EXPECT_EQ(canvas.At(0, 0), 0u);
    EXPECT_EQ(canvas.renderer.Draw(canvas.state, D3DPT_TRIANGLELIST, good, 0, 1), D3D_OK);
    EXPECT_EQ(canvas.At(0, 0), Quarter);
}

}  // namespace
}  // namespace zq::raster::testing
