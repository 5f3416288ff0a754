// Triangles are clipped against the whole view volume (and w > 0), so every vertex that reaches
// the fixed-point stage lies inside the viewport and the edge arithmetic cannot overflow.
// Vertices at infinity, NaN or so far out that clipping them loses all precision can still
// project anywhere: a primitive with a projected vertex outside the guard band is dropped here,
// before any conversion to integers and before any kernel tier is chosen, so every tier sees
// only positions near the viewport.
#include "platform/d3d8/raster/primitive_setup.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq::raster {
namespace {

constexpr int PlaneCount = 7;
constexpr float MinimumW = 1.0e-6f;
// Far beyond any viewport (16384 a side at most), and small enough that the sub-pixel edge
// products of a triangle this wide stay far below 2^63.
constexpr float GuardBand = 1048576.0f;

// False for NaN and infinity too.
bool InGuardBand(float coordinate) { return std::fabs(coordinate) <= GuardBand; }

bool InGuardBand(const ScreenVertex& s) {
    return InGuardBand(s.x) && InGuardBand(s.y) && std::isfinite(s.z) && std::isfinite(s.q);
}

// Signed distances of a vertex to the clip planes; inside a plane when >= 0.
std::array<float, PlaneCount> PlaneDistances(const ClipVertex& v) {
    return {v.w + v.x, v.w - v.x, v.w + v.y, v.w - v.y, v.z, v.w - v.z, v.w - MinimumW};
}

float PlaneDistance(const ClipVertex& v, int plane) { return PlaneDistances(v)[static_cast<std::size_t>(plane)]; }

// The planes PlaneDistances lists, in its order, four at a time and without a branch: most
// vertices are inside every one. NaN is outside.
unsigned OutCode(const ClipVertex& v) {
    const __m128 w = _mm_set1_ps(v.w);
    const __m128 sides = _mm_add_ps(w,
                                    _mm_mul_ps(_mm_setr_ps(v.x, v.x, v.y, v.y), _mm_setr_ps(1.0f, -1.0f, 1.0f, -1.0f)));
    const __m128 depth = _mm_setr_ps(v.z, v.w - v.z, v.w - MinimumW, 0.0f);
    const auto outsideSides = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpnge_ps(sides, _mm_setzero_ps())));
    const auto outsideDepth = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpnge_ps(depth, _mm_setzero_ps())));
    return outsideSides | (outsideDepth << 4);
}

ClipVertex LerpVertex(const ClipVertex& a, const ClipVertex& b, float t) {
    auto mix = [t](float x, float y) { return x + (y - x) * t; };
    ClipVertex r;
    r.x = mix(a.x, b.x);
    r.y = mix(a.y, b.y);
    r.z = mix(a.z, b.z);
    r.w = mix(a.w, b.w);
    r.r = mix(a.r, b.r);
    r.g = mix(a.g, b.g);
    r.b = mix(a.b, b.b);
    r.a = mix(a.a, b.a);
    r.u = mix(a.u, b.u);
    r.v = mix(a.v, b.v);
    r.pointSize = mix(a.pointSize, b.pointSize);
    return r;
}

ScreenVertex Project(const SetupContext& context, const ClipVertex& v) {
    const D3DVIEWPORT8& vp = context.viewport;
    const float q = 1.0f / v.w;
    ScreenVertex s;
    s.x = static_cast<float>(vp.X) + (v.x * q + 1.0f) * static_cast<float>(vp.Width) * 0.5f;
    s.y = static_cast<float>(vp.Y) + (1.0f - v.y * q) * static_cast<float>(vp.Height) * 0.5f;
    s.z = vp.MinZ + v.z * q * (vp.MaxZ - vp.MinZ);
    s.q = q;
    s.uq = v.u * q;
    s.vq = v.v * q;
    s.r = v.r;
    s.g = v.g;
    s.b = v.b;
    s.a = v.a;
    return s;
}

// Moves texture coordinates by whole periods towards 0, which changes nothing the sampler sees
// but keeps the fixed-point texel arithmetic far from overflow on long-scrolling coordinates.
void ShiftCoordinates(const SetupContext& context, ClipVertex* v, int count) {
    auto shift = [&](float ClipVertex::*member, bool wrap, bool mirror) {
        if (!wrap && !mirror) {
            return;
        }
        float lowest = v[0].*member;
        for (int i = 1; i < count; ++i) {
            lowest = std::min(lowest, v[i].*member);
        }
        if (!(std::fabs(lowest) >= 2.0f) || !(std::fabs(lowest) < 1.0e7f)) {
            return;
        }
        float period = std::floor(lowest);
        if (mirror) {
            period = 2.0f * std::floor(lowest * 0.5f);
        }
        for (int i = 0; i < count; ++i) {
            v[i].*member -= period;
        }
    };
    shift(&ClipVertex::u, context.wrapU, context.mirrorU);
    shift(&ClipVertex::v, context.wrapV, context.mirrorV);
}

// Rounds half away from zero, like llround, without the library call.
std::int64_t ToFixed(float value) {
    const float scaled = value * SubpixelScale;
    return static_cast<std::int64_t>(scaled + (scaled >= 0.0f ? 0.5f : -0.5f));
}

std::int64_t CeilDiv(std::int64_t numerator, std::int64_t denominator) {  // denominator > 0
    std::int64_t q = numerator / denominator;
    if (numerator % denominator != 0 && numerator > 0) {
        ++q;
    }
    return q;
}

AttributePlane MakePlane(float f0, float f1, float f2, float ex1, float ey1, float ex2, float ey2, float inverseDet) {
    AttributePlane p;
    p.base = f0;
    p.dx = ((f1 - f0) * ey2 - (f2 - f0) * ey1) * inverseDet;
    p.dy = ((f2 - f0) * ex1 - (f1 - f0) * ex2) * inverseDet;
    return p;
}

// One screen-space triangle in clockwise order (positive area).
void SetupTriangle(const SetupContext& context, const ScreenVertex& s0, const ScreenVertex& s1, const ScreenVertex& s2,
                   std::vector<Primitive>& out, std::vector<TriangleSetup>& triangles) {
    const std::int64_t x[3] = {ToFixed(s0.x), ToFixed(s1.x), ToFixed(s2.x)};
    const std::int64_t y[3] = {ToFixed(s0.y), ToFixed(s1.y), ToFixed(s2.y)};
    const std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area <= 0) {
        return;
    }

    // Made in place: the record is large, and copying one just written stalls on the writes.
    Primitive& prim = out.emplace_back();
    prim.kind = PrimitiveKind::Triangle;
    prim.shade = context.shade;
    TriangleSetup& t = triangles.emplace_back();
    for (int e = 0; e < 3; ++e) {
        const int a = e;
        const int b = (e + 1) % 3;
        const std::int64_t dx = x[b] - x[a];
        const std::int64_t dy = y[b] - y[a];
        t.edgeA[e] = -dy;
        t.edgeB[e] = dx;
        t.edgeC[e] = dy * x[a] - dx * y[a];
        // Top and left edges own the pixel centres that lie exactly on them.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        t.bias[e] = topLeft ? 0 : 1;
    }
    const std::int64_t minX = std::min({x[0], x[1], x[2]});
    const std::int64_t maxX = std::max({x[0], x[1], x[2]});
    const std::int64_t minY = std::min({y[0], y[1], y[2]});
    const std::int64_t maxY = std::max({y[0], y[1], y[2]});
    const std::int64_t one = 1 << SubpixelBits;
    prim.x0 = static_cast<int>(std::max<std::int64_t>(CeilDiv(minX, one), context.bounds.x0));
    prim.y0 = static_cast<int>(std::max<std::int64_t>(CeilDiv(minY, one), context.bounds.y0));
    prim.x1 = static_cast<int>(std::min<std::int64_t>(maxX / one + 1, context.bounds.x1));
    prim.y1 = static_cast<int>(std::min<std::int64_t>(maxY / one + 1, context.bounds.y1));
    if (prim.x0 >= prim.x1 || prim.y0 >= prim.y1) {
        out.pop_back();
        triangles.pop_back();
        return;
    }

    // Attribute planes over the snapped positions, so attributes and coverage agree.
    const float x0 = static_cast<float>(x[0]) / SubpixelScale;
    const float y0 = static_cast<float>(y[0]) / SubpixelScale;
    const float ex1 = static_cast<float>(x[1]) / SubpixelScale - x0;
    const float ey1 = static_cast<float>(y[1]) / SubpixelScale - y0;
    const float ex2 = static_cast<float>(x[2]) / SubpixelScale - x0;
    const float ey2 = static_cast<float>(y[2]) / SubpixelScale - y0;
    const float inverseDet = 1.0f / (ex1 * ey2 - ex2 * ey1);
    t.originX = x0;
    t.originY = y0;
    t.q = MakePlane(s0.q, s1.q, s2.q, ex1, ey1, ex2, ey2, inverseDet);
    t.uq = MakePlane(s0.uq, s1.uq, s2.uq, ex1, ey1, ex2, ey2, inverseDet);
    t.vq = MakePlane(s0.vq, s1.vq, s2.vq, ex1, ey1, ex2, ey2, inverseDet);
    t.z = MakePlane(s0.z, s1.z, s2.z, ex1, ey1, ex2, ey2, inverseDet);
    t.r = MakePlane(s0.r, s1.r, s2.r, ex1, ey1, ex2, ey2, inverseDet);
    t.g = MakePlane(s0.g, s1.g, s2.g, ex1, ey1, ex2, ey2, inverseDet);
    t.b = MakePlane(s0.b, s1.b, s2.b, ex1, ey1, ex2, ey2, inverseDet);
    t.a = MakePlane(s0.a, s1.a, s2.a, ex1, ey1, ex2, ey2, inverseDet);
    const std::uint32_t c0 = PackColor(s0.r, s0.g, s0.b, s0.a);
    t.colorIsFlat = c0 == PackColor(s1.r, s1.g, s1.b, s1.a) && c0 == PackColor(s2.r, s2.g, s2.b, s2.a);
    t.flatColor = c0;

    // Minify when the triangle holds more texels than pixels (judged at its mean depth).
    prim.minify = false;
    if (context.textureWidth > 0.0f) {
        auto texelX = [&](const ScreenVertex& s) { return s.uq / s.q * context.textureWidth; };
        auto texelY = [&](const ScreenVertex& s) { return s.vq / s.q * context.textureHeight; };
        const float tx1 = texelX(s1) - texelX(s0), ty1 = texelY(s1) - texelY(s0);
        const float tx2 = texelX(s2) - texelX(s0), ty2 = texelY(s2) - texelY(s0);
        const float texelArea = std::fabs(tx1 * ty2 - tx2 * ty1);
        const float pixelArea = std::fabs(ex1 * ey2 - ex2 * ey1);
        prim.minify = texelArea > pixelArea;
    }
}

}  // namespace

void EmitTriangle(const SetupContext& context, ClipVertex a, ClipVertex b, ClipVertex c, std::vector<Primitive>& out,
                  std::vector<TriangleSetup>& triangles) {
    if (context.bounds.Empty()) {
        return;
    }
    if (context.flatShading) {
        b.r = c.r = a.r;
        b.g = c.g = a.g;
        b.b = c.b = a.b;
        b.a = c.a = a.a;
    }
    ClipVertex polygon[3 + PlaneCount];
    polygon[0] = a;
    polygon[1] = b;
    polygon[2] = c;
    ShiftCoordinates(context, polygon, 3);
    int count = 3;
    const unsigned codes[3] = {OutCode(a), OutCode(b), OutCode(c)};
    if ((codes[0] & codes[1] & codes[2]) != 0) {
        return;  // wholly outside one plane
    }
    if ((codes[0] | codes[1] | codes[2]) != 0) {
        ClipVertex scratch[3 + PlaneCount];
        for (int plane = 0; plane < PlaneCount && count >= 3; ++plane) {
            if (((codes[0] | codes[1] | codes[2]) & (1u << plane)) == 0) {
                continue;
            }
            int kept = 0;
            for (int i = 0; i < count; ++i) {
                const ClipVertex& current = polygon[i];
                const ClipVertex& next = polygon[(i + 1) % count];
                const float dc = PlaneDistance(current, plane);
                const float dn = PlaneDistance(next, plane);
                const bool currentInside = dc >= 0.0f;
                const bool nextInside = dn >= 0.0f;
                // Each plane adds at most one vertex to a convex polygon; the bound only guards
                // against rounding that makes a polygon look otherwise.
                if (currentInside && kept < 3 + PlaneCount) {
                    scratch[kept++] = current;
                }
                if (currentInside != nextInside && kept < 3 + PlaneCount) {
                    const float t = dc / (dc - dn);
                    scratch[kept++] = t == t ? LerpVertex(current, next, t) : current;
                }
            }
            count = kept;
            std::copy(scratch, scratch + count, polygon);
        }
        if (count < 3) {
            return;
        }
    }
    ScreenVertex screen[3 + PlaneCount];
    for (int i = 0; i < count; ++i) {
        screen[i] = Project(context, polygon[i]);
        if (!InGuardBand(screen[i])) {
            return;
        }
    }

    // Winding on screen (y down): positive area is clockwise.
    double area = 0.0;
    auto d = [](float value) { return static_cast<double>(value); };
    for (int i = 1; i + 1 < count; ++i) {
        area += (d(screen[i].x) - d(screen[0].x)) * (d(screen[i + 1].y) - d(screen[0].y)) -
                (d(screen[i].y) - d(screen[0].y)) * (d(screen[i + 1].x) - d(screen[0].x));
    }
    if (area == 0.0 || !(area == area)) {
        return;
    }
    const bool clockwise = area > 0.0;
    if ((context.cull == D3DCULL_CCW && !clockwise) || (context.cull == D3DCULL_CW && clockwise)) {
        return;
    }
    for (int i = 1; i + 1 < count; ++i) {
        if (clockwise) {
            SetupTriangle(context, screen[0], screen[i], screen[i + 1], out, triangles);
        } else {
            SetupTriangle(context, screen[0], screen[i + 1], screen[i], out, triangles);
        }
    }
}

namespace {

// A line's end after the perspective divide, snapped to the sub-pixel grid like triangle
// vertices (so an end meant to lie on a pixel centre does lie on it), with its packed colour.
struct LineEnd {
    ScreenVertex screen;
    std::uint32_t color;
    float u, v;        // before the divide, for the choice of filter
    bool inGuardBand;  // false: the end was not snapped, and the line is dropped
};

LineEnd MakeLineEnd(const SetupContext& context, const ClipVertex& vertex) {
    LineEnd end;
    end.screen = Project(context, vertex);
    end.inGuardBand = InGuardBand(end.screen);
    if (end.inGuardBand) {
        end.screen.x = static_cast<float>(ToFixed(end.screen.x)) / SubpixelScale;
        end.screen.y = static_cast<float>(ToFixed(end.screen.y)) / SubpixelScale;
    }
    end.color = PackColor(vertex.r, vertex.g, vertex.b, vertex.a);
    end.u = vertex.u;
    end.v = vertex.v;
    return end;
}

// The diamond-exit rule: a segment draws the pixels whose diamond (the points nearer the centre
// than 1/2 in |d major| + |d minor|) it leaves, so the pixel whose diamond holds its end is left
// to the segment that goes on from there (or, with drawEnd, drawn as its last pixel). Along the
// major axis each position's pixel is the one the walk picks (MinorAt). Only the pixels whose
// span [c - 1/2, c + 1/2) along the major axis holds a point of the segment can meet it; those
// between the one holding the start and the one holding the end are crossed through their
// centre, where the walk's pixel is the nearest, and do not hold the end, so only those two need
// a test. Along the major axis the minor coordinate moves at most as fast as the major, so the
// segment's distance to a centre shrinks up to the centre's major coordinate and grows after it:
// a segment that reaches a centre's major coordinate meets the pixel's diamond there, one that
// starts past it only if its start lies in the diamond, and one that ends before it only where
// its end lies in it. The ends are moved a hair towards +minor, the side the walk's rounding
// takes on a tie. False when the segment owns no pixel.
bool OwnedMajorPixels(const LineSetup& line, int* lo, int* hi) {
    constexpr float TieNudge = 1.0f / 4096.0f;  // far below the sub-pixel grid of the ends
    const auto [major0, major1, minor0, minor1] = AxesOf(line);
    const float span = major1 - major0;
    if (!(span != 0.0f)) {
        return false;
    }
    const int startPixel = FloorToInt(major0 + 0.5f);
    const int endPixel = FloorToInt(major1 + 0.5f);
    // Both tests at once, lane 0 for the start's pixel and lane 1 for the end's, with no branch:
    // which way they go follows the segment's position, which no predictor learns. The minor
    // coordinate takes MinorAt's steps, lane by lane, so it has its bits.
    const __m128 centre = _mm_cvtepi32_ps(_mm_setr_epi32(startPixel, endPixel, 0, 0));
    const __m128 t = _mm_mul_ps(_mm_sub_ps(centre, _mm_set1_ps(major0)), _mm_set1_ps(1.0f / span));
    const __m128 rounded = _mm_add_ps(_mm_add_ps(_mm_set1_ps(minor0), _mm_mul_ps(_mm_set1_ps(minor1 - minor0), t)),
                                      _mm_set1_ps(0.5f));
    const __m128i truncated = _mm_cvttps_epi32(rounded);
    const __m128 centreMinor =
        _mm_cvtepi32_ps(_mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), rounded))));
    const __m128 sign = _mm_set1_ps(-0.0f);
    auto inDiamond = [&](float major, float minor) {
        const __m128 distance = _mm_add_ps(_mm_andnot_ps(sign, _mm_sub_ps(_mm_set1_ps(major), centre)),
                                           _mm_andnot_ps(sign, _mm_sub_ps(_mm_set1_ps(minor + TieNudge), centreMinor)));
        return _mm_cmplt_ps(distance, _mm_set1_ps(0.5f));
    };
    const __m128 direction = _mm_set1_ps(span > 0.0f ? 1.0f : -1.0f);
    const __m128 reachesCentre = _mm_cmpge_ps(_mm_mul_ps(_mm_sub_ps(centre, _mm_set1_ps(major0)), direction),
                                              _mm_setzero_ps());
    const __m128 endsBeforeCentre = _mm_cmplt_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(major1), centre), direction),
                                                 _mm_setzero_ps());
    const __m128 meets = _mm_or_ps(reachesCentre, inDiamond(major0, minor0));
    const __m128 owned = _mm_andnot_ps(_mm_or_ps(endsBeforeCentre, inDiamond(major1, minor1)), meets);
    const int ownedMask = _mm_movemask_ps(owned);
    const bool startOwned = (ownedMask & 1) != 0;
    const bool endOwned = (ownedMask & 2) != 0;

    const int step = span > 0.0f ? 1 : -1;
    int first = startPixel;  // in the walk's direction
    int last = endPixel;
    if (startPixel == endPixel) {
        last = startOwned ? last : first - step;
    } else {
        first = startOwned ? startPixel : startPixel + step;
        last = endOwned ? endPixel : endPixel - step;
    }
    if (line.drawEnd) {
        last = endPixel;  // the pixel the end lies in, after every pixel the segment owns
    }
    if ((last - first) * step < 0) {
        return false;
    }
    *lo = std::min(first, last);
    *hi = std::max(first, last);
    return true;
}

void AddLine(const SetupContext& context, const LineEnd& start, const LineEnd& finish, bool drawEnd,
             std::vector<Primitive>& out) {
    if (!start.inGuardBand || !finish.inGuardBand) {
        return;
    }
    // Made in place: the record is large, and copying one just written stalls on the writes.
    Primitive& prim = out.emplace_back();
    prim.kind = PrimitiveKind::Line;
    prim.shade = context.shade;
    LineSetup& line = prim.line;
    line.ends[0] = start.screen;
    line.ends[1] = finish.screen;
    line.flatColor = start.color;
    if (context.flatShading) {  // the first end's colour all along
        line.ends[1].r = start.screen.r;
        line.ends[1].g = start.screen.g;
        line.ends[1].b = start.screen.b;
        line.ends[1].a = start.screen.a;
        line.colorIsFlat = true;
    } else {
        line.colorIsFlat = start.color == finish.color;
    }
    line.drawEnd = drawEnd;
    const float dx = line.ends[1].x - line.ends[0].x;
    const float dy = line.ends[1].y - line.ends[0].y;
    line.xMajor = std::fabs(dx) >= std::fabs(dy);
    if (!OwnedMajorPixels(line, &line.majorLo, &line.majorHi)) {
        out.pop_back();
        return;
    }
    const float minX = std::min(line.ends[0].x, line.ends[1].x);
    const float maxX = std::max(line.ends[0].x, line.ends[1].x);
    const float minY = std::min(line.ends[0].y, line.ends[1].y);
    const float maxY = std::max(line.ends[0].y, line.ends[1].y);
    prim.x0 = std::max(FloorToInt(minX) - 1, context.bounds.x0);
    prim.y0 = std::max(FloorToInt(minY) - 1, context.bounds.y0);
    prim.x1 = std::min(CeilToInt(maxX) + 2, context.bounds.x1);
    prim.y1 = std::min(CeilToInt(maxY) + 2, context.bounds.y1);
    if (prim.x0 >= prim.x1 || prim.y0 >= prim.y1) {
        out.pop_back();
        return;
    }
    prim.minify = false;
    if (context.textureWidth > 0.0f) {
        const float du = (finish.u - start.u) * context.textureWidth;
        const float dv = (finish.v - start.v) * context.textureHeight;
        prim.minify = du * du + dv * dv > dx * dx + dy * dy;
    }
}

// True when set-up may move this vertex's texture coordinates by whole periods (see
// ShiftCoordinates), which depends on the other end of its segment.
bool MayShift(const SetupContext& context, const ClipVertex& v) {
    auto far = [](float value) { return std::fabs(value) >= 2.0f; };
    return ((context.wrapU || context.mirrorU) && far(v.u)) || ((context.wrapV || context.mirrorV) && far(v.v));
}

}  // namespace

void EmitLine(const SetupContext& context, const ClipVertex& a, const ClipVertex& b, bool drawEnd,
              std::vector<Primitive>& out) {
    if (context.bounds.Empty()) {
        return;
    }
    ClipVertex ends[2] = {a, b};
    if (context.flatShading) {  // before clipping, which would blend the colours
        ends[1].r = a.r;
        ends[1].g = a.g;
        ends[1].b = a.b;
        ends[1].a = a.a;
    }
    ShiftCoordinates(context, ends, 2);
    // Parametric clipping against every plane an end lies outside of.
    float t0 = 0.0f, t1 = 1.0f;
    const unsigned outside = OutCode(ends[0]) | OutCode(ends[1]);
    for (int plane = 0; plane < PlaneCount && outside != 0; ++plane) {
        if ((outside & (1u << plane)) == 0) {
            continue;
        }
        const float da = PlaneDistance(ends[0], plane);
        const float db = PlaneDistance(ends[1], plane);
        if (!(da >= 0.0f) && !(db >= 0.0f)) {
            return;
        }
        if (da < 0.0f) {
            t0 = std::max(t0, da / (da - db));
        }
        if (db < 0.0f) {
            t1 = std::min(t1, da / (da - db));
            drawEnd = false;  // the end pixel lies beyond the view
        }
    }
    if (!(t0 < t1)) {
        return;
    }
    const ClipVertex start = t0 > 0.0f ? LerpVertex(ends[0], ends[1], t0) : ends[0];
    const ClipVertex finish = t1 < 1.0f ? LerpVertex(ends[0], ends[1], t1) : ends[1];
    AddLine(context, MakeLineEnd(context, start), MakeLineEnd(context, finish), drawEnd, out);
}

void EmitLineStrip(const SetupContext& context, const ClipVertex* vertices, UINT segments,
                   std::vector<Primitive>& out) {
    if (context.bounds.Empty() || segments == 0) {
        return;
    }
    // Neighbouring segments share a vertex, whose clip code and projection are found once. A
    // segment with an end outside the view, or with coordinates to shift, is set up on its own,
    // which gives the same.
    auto simple = [&](const ClipVertex& v) { return OutCode(v) == 0 && !MayShift(context, v); };
    bool previousSimple = simple(vertices[0]);
    LineEnd previous = previousSimple ? MakeLineEnd(context, vertices[0]) : LineEnd{};
    for (UINT i = 0; i < segments; ++i) {
        const ClipVertex& next = vertices[i + 1];
        const bool nextSimple = simple(next);
        const LineEnd nextEnd = nextSimple ? MakeLineEnd(context, next) : LineEnd{};
        // Joints belong to the segment that starts there, so blending never doubles them.
        const bool drawEnd = i + 1 == segments;
        if (previousSimple && nextSimple) {
            AddLine(context, previous, nextEnd, drawEnd, out);
        } else {
            EmitLine(context, vertices[i], next, drawEnd, out);
        }
        previous = nextEnd;
        previousSimple = nextSimple;
    }
}

void EmitPoint(const SetupContext& context, const ClipVertex& point, std::vector<Primitive>& out) {
    if (context.bounds.Empty() || OutCode(point) != 0) {
        return;  // a point is culled by its centre
    }
    const float size = point.pointSize;
    if (!(size > 0.0f) || !(size <= GuardBand)) {
        return;
    }
    const ScreenVertex s = Project(context, point);
    if (!InGuardBand(s)) {
        return;
    }
    // Made in place: the record is large, and copying one just written stalls on the writes.
    Primitive& prim = out.emplace_back();
    prim.kind = PrimitiveKind::Point;
    prim.shade = context.shade;
    PointSetup& p = prim.point;
    p.size = size;
    p.left = s.x - size * 0.5f;
    p.top = s.y - size * 0.5f;
    p.u = point.u;
    p.v = point.v;
    p.depth = context.fogUsesW ? point.w : s.z;
    p.color = PackColor(point.r, point.g, point.b, point.a);
    p.sprite = context.pointSprite;
    // Pixel centres inside [left, left + size) are covered.
    prim.x0 = std::max(CeilToInt(p.left), context.bounds.x0);
    prim.y0 = std::max(CeilToInt(p.top), context.bounds.y0);
    prim.x1 = std::min(CeilToInt(p.left + size), context.bounds.x1);
    prim.y1 = std::min(CeilToInt(p.top + size), context.bounds.y1);
    if (prim.x0 >= prim.x1 || prim.y0 >= prim.y1) {
        out.pop_back();
        return;
    }
    prim.minify = context.textureWidth > size;
}

}  // namespace zq::raster
