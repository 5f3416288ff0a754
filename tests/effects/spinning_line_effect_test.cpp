/*
 * Runs the spinning line effect against the recording device and checks the exact calls, vertices
 * and matrices that it hands to Direct3D. The fixture switches to a virtual clock, because the
 * world matrix depends on the time. Most tests create the effect, empty the log, feed bytes
 * through Update, call Render and then read the log back. Others make chosen calls fail, or call
 * Render and Release when nothing has been created, and check which calls still go out.
 */
#include "effects/spinning_line_effect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/win32/host_window.h"
#include "tests/effects/recording_device.h"

namespace {

using Methods = std::vector<std::string>;

// Compared as a whole list, so an extra, missing or reordered call fails a test. The upload comes
// before Clear, which lets a frame be given up before anything on the screen has changed.
const Methods OneFrame = {"VertexBuffer::Lock", "VertexBuffer::Unlock", "Clear",        "BeginScene",
                          "SetTransform",       "SetTransform",         "SetTransform", "SetStreamSource",
                          "SetVertexShader",    "DrawPrimitive",        "EndScene",     "Present"};

struct Point {
    float x, y, z;
};

// Multiplies a row vector by the matrix, as Direct3D does, with the translation in the fourth row.
// It computes no w and does no divide, so it suits the world and view matrices but not the
// projection.
Point Transform(const Point& p, const D3DMATRIX& m) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

class SpinningLineEffectTest : public testing::Test {
protected:
    void SetUp() override { UseVirtualClock(1); }
    void TearDown() override {
        // Runs while the device is still alive, also after tests that have released the effect
        // themselves; a second Release makes no calls.
        effect_.Release();
        // Undoes the switch made in SetUp, so it does not carry over into later tests of the same
        // process.
        UseVirtualClock(0);
    }

    void CreateAndForget() {
        ASSERT_TRUE(effect_.Create(&direct3d_, &device_, window_));
        // The address has to be read before the log is emptied; later checks use it to recognise
        // the buffer.
        createdBuffer_ = device_.CallsOf("CreateVertexBuffer").at(0).object;
        device_.ForgetCalls();
    }

    // Finds a transform by its state, so tests do not depend on the order of the three
    // SetTransform calls. The first match wins: if the log holds several frames, the matrix is
    // that of the earliest.
    D3DMATRIX TransformSet(D3DTRANSFORMSTATETYPE state) const {
        for (const RecordedCall& call : device_.CallsOf("SetTransform")) {
            if (call.args.at(0) == static_cast<DWORD>(state)) {
                return call.matrix;
            }
        }
        // FAIL cannot be used in a function that returns a value, so the failure is noted and a
        // zero matrix returned.
        ADD_FAILURE() << "transform " << state << " was not set";
        return {};
    }

    InertDirect3D direct3d_;
    RecordingDevice device_;
    HWND window_ = nullptr;
    const void* createdBuffer_ = nullptr;
    // Declared last and so destroyed first, while the device it was given still exists.
    SpinningLineEffect effect_;
};

TEST_F(SpinningLineEffectTest, CreateRefusesAMissingDirect3DObjectOrDevice) {
    const struct {
        IDirect3D8* direct3d;
        IDirect3DDevice8* device;
    } cases[] = {{nullptr, &device_}, {&direct3d_, nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        EXPECT_FALSE(effect_.Create(c.direct3d, c.device, window_));
    }
    // After a refused Create these must reach no device, not even to change the lighting.
    effect_.Render();
    effect_.Release();
    EXPECT_EQ(device_.Methods(), Methods{});
}

TEST_F(SpinningLineEffectTest, CreateTurnsLightingOffAndMakesOneVertexBuffer) {
    ASSERT_TRUE(effect_.Create(&direct3d_, &device_, window_));
    ASSERT_EQ(device_.Methods(), (Methods{"SetRenderState", "CreateVertexBuffer"}));
    EXPECT_EQ(device_.CallsOf("SetRenderState")[0].args, (std::vector<DWORD>{D3DRS_LIGHTING, FALSE}));
    // 264 vertices of 16 bytes: three floats for the position and four bytes of colour.
    EXPECT_EQ(device_.CallsOf("CreateVertexBuffer")[0].args,
              (std::vector<DWORD>{264 * 16, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT}));

    // Created already: nothing more to make.
    EXPECT_TRUE(effect_.Create(&direct3d_, &device_, window_));
    EXPECT_EQ(device_.Methods().size(), 2u);
    EXPECT_EQ(device_.LiveVertexBuffers(), 1);
}

TEST_F(SpinningLineEffectTest, NoVertexBufferMeansNoEffect) {
    device_.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(effect_.Create(&direct3d_, &device_, window_));
    // Drops the calls of the failed attempt, so the check below sees only what Render and Release
    // do without a buffer.
    device_.ForgetCalls();
    effect_.Render();
    effect_.Release();
    EXPECT_EQ(device_.Methods(), Methods{});

    // A later attempt starts over.
    device_.StopFailing("CreateVertexBuffer");
    EXPECT_TRUE(effect_.Create(&direct3d_, &device_, window_));
    EXPECT_EQ(device_.LiveVertexBuffers(), 1);
}

TEST_F(SpinningLineEffectTest, FrameUploadsClearsAndDrawsOneLineStrip) {
    CreateAndForget();
    effect_.Render();
    ASSERT_EQ(device_.Methods(), OneFrame);

    const RecordedCall lock = device_.CallsOf("VertexBuffer::Lock")[0];
    EXPECT_EQ(lock.object, createdBuffer_);
    // Offset 0, the whole 264 x 16 = 4224 bytes, and no flags.
    EXPECT_EQ(lock.args, (std::vector<DWORD>{0, 4224, 0}));
    EXPECT_EQ(device_.CallsOf("Clear")[0].args,
              (std::vector<DWORD>{0, 0, D3DCLEAR_TARGET, 0x00000000, std::bit_cast<DWORD>(1.0f), 0}));
    const RecordedCall stream = device_.CallsOf("SetStreamSource")[0];
    EXPECT_EQ(stream.args, (std::vector<DWORD>{0, 16}));
    EXPECT_EQ(stream.object, createdBuffer_);
    // 0x42 is D3DFVF_XYZ (0x02) with D3DFVF_DIFFUSE (0x40), the format the buffer was created
    // with; the two have to agree.
    EXPECT_EQ(device_.CallsOf("SetVertexShader")[0].args, std::vector<DWORD>{0x42});
    // A strip of 264 vertices joins neighbours, which makes 263 lines.
    EXPECT_EQ(device_.CallsOf("DrawPrimitive")[0].args, (std::vector<DWORD>{D3DPT_LINESTRIP, 0, 263}));
    EXPECT_EQ(device_.CallsOf("Present")[0].args, (std::vector<DWORD>{0, 0, 0, 0}));
}

TEST_F(SpinningLineEffectTest, LineFollowsTheBytesOfTheFrame) {
    CreateAndForget();
    // Exactly 264 bytes: reading one more is caught by the sanitizer build.
    std::vector<BYTE> frame(264);
    // The byte counter wraps after 255, so entries 256 to 262 start again from 0; the values set
    // below replace four entries.
    std::iota(frame.begin(), frame.end(), BYTE{0});
    frame[0] = 0;
    frame[1] = 51;
    frame[2] = 255;
    frame[263] = 128;
    effect_.Update(frame.data(), nullptr);
    effect_.Render();

    const std::vector<ColoredVertex> line = LastUpload<ColoredVertex>(device_);
    ASSERT_EQ(line.size(), 264u);
    EXPECT_EQ(line[0].x, -2.0f);
    // Points are 1/66 apart starting at -2, so the last one sits at about 1.985, one step short of
    // +2.
    EXPECT_NEAR(line[263].x, 263.0f / 66 - 2, 1e-6f);
    EXPECT_EQ(line[0].y, -2.0f);          // byte 0 at the bottom
    EXPECT_NEAR(line[1].y, 0.0f, 1e-6f);  // byte 51 at the origin
    // Heights are byte / 25.5 - 2, so 255 gives 10 - 2 = 8.
    EXPECT_NEAR(line[2].y, 8.0f, 1e-6f);  // byte 255 at the top
    EXPECT_NEAR(line[263].y, 128 / 25.5f - 2, 1e-6f);
    for (size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(line[i].x, static_cast<float>(i) / 66 - 2, 1e-6f);
        EXPECT_NEAR(line[i].y, frame[i] / 25.5f - 2, 1e-6f);
        EXPECT_EQ(line[i].z, 0.0f);
        EXPECT_EQ(line[i].color, line[0].color);  // one colour for the whole line
    }
    EXPECT_EQ(line[0].color >> 24, 0u);  // alpha 0
    // With alpha at 0, a value other than zero means that red, green or blue is set, so the line
    // differs from the black it is drawn over.
    EXPECT_NE(line[0].color, 0u);
}

TEST_F(SpinningLineEffectTest, EachFrameShowsItsOwnDataAlone) {
    CreateAndForget();
    effect_.Render();  // before any data: a silent, flat line
    for (const ColoredVertex& vertex : LastUpload<ColoredVertex>(device_)) {
        EXPECT_EQ(vertex.y, -2.0f);
    }

    const std::vector<BYTE> loud(264, 255), quiet(264, 0);
    // Loud data goes in first, and again as data2 and beside the null pointer: if any of it leaked
    // into the frame, the heights would be 8 instead of -2.
    effect_.Update(loud.data(), nullptr);
    effect_.Update(quiet.data(), loud.data());  // data2 plays no part
    effect_.Update(nullptr, loud.data());       // no data: the line stays
    effect_.Render();
    for (const ColoredVertex& vertex : LastUpload<ColoredVertex>(device_)) {
        EXPECT_EQ(vertex.y, -2.0f);
    }
    effect_.Update(loud.data(), nullptr);
    effect_.Render();
    for (const ColoredVertex& vertex : LastUpload<ColoredVertex>(device_)) {
        EXPECT_NEAR(vertex.y, 8.0f, 1e-6f);
    }
}

TEST_F(SpinningLineEffectTest, WorldTurnsWithTheClockAlone) {
    CreateAndForget();
    // 3142 is about a quarter turn, which takes +x to -z, 12566 is about a full turn, and
    // 4000000000 lies beyond the signed 32-bit range.
    for (const DWORD now : {0u, 1000u, 3142u, 12566u, 4000000000u}) {
        SCOPED_TRACE(now);
        SetVirtualTime(now);
        // TransformSet returns the first match, so the frames of the previous time have to go.
        device_.ForgetCalls();
        effect_.Render();
        const D3DMATRIX world = TransformSet(D3DTS_WORLD);
        effect_.Render();  // the same millisecond: the same angle, to the bit
        const D3DMATRIX again = TransformSet(D3DTS_WORLD);
        EXPECT_EQ(std::memcmp(&world, &again, sizeof(world)), 0);

        // Exactly now x 0.0005 rad: a long uptime does not make the angle coarse.
        const double angle = static_cast<double>(now) * static_cast<double>(0.0005f);
        // A point on +x turns towards -z as the angle grows, as seen from above.
        const Point turned = Transform({1, 0, 0}, world);
        EXPECT_NEAR(turned.x, std::cos(angle), 1e-5);
        EXPECT_NEAR(turned.y, 0.0, 1e-6);
        EXPECT_NEAR(turned.z, -std::sin(angle), 1e-5);
        // The y axis stays in place, so the turn is about the vertical.
        const Point axis = Transform({0, 1, 0}, world);
        EXPECT_NEAR(axis.y, 1.0, 1e-6);
    }
}

TEST_F(SpinningLineEffectTest, ViewsFromAboveAndInFrontWithASquareProjection) {
    CreateAndForget();
    effect_.Render();

    const D3DMATRIX view = TransformSet(D3DTS_VIEW);
    // A view matrix moves the eye to the origin and the point looked at onto +z, at their
    // distance: from (0, 4, -4) to (0, -1, 0) that is the root of 25 + 16.
    const Point eye = Transform({0, 4, -4}, view);
    EXPECT_NEAR(eye.x, 0, 1e-6);
    EXPECT_NEAR(eye.y, 0, 1e-6);
    EXPECT_NEAR(eye.z, 0, 1e-6);
    const Point target = Transform({0, -1, 0}, view);
    EXPECT_NEAR(target.x, 0, 1e-6);
    EXPECT_NEAR(target.y, 0, 1e-6);
    EXPECT_NEAR(target.z, std::sqrt(41.0), 1e-5);
    EXPECT_GT(Transform({0, 1, 0}, view).y, Transform({0, 0, 0}, view).y);  // up is up

    const D3DMATRIX projection = TransformSet(D3DTS_PROJECTION);
    // The field of view is 45 degrees; the scale is the cotangent of half of it, about 2.414.
    const double cotangent = 1.0 / std::tan(3.14159265358979 / 8);
    EXPECT_NEAR(projection._11, cotangent, 1e-5);  // aspect 1: the same scale on both axes
    EXPECT_NEAR(projection._22, cotangent, 1e-5);
    // For near plane 1 and far plane 200, depth scales by far / (far - near), and the offset in
    // _43 is minus near times that.
    EXPECT_NEAR(projection._33, 200.0 / 199, 1e-6);
    EXPECT_NEAR(projection._43, -200.0 / 199, 1e-6);
    // Copies the view-space z into w, which gives the perspective divide.
    EXPECT_EQ(projection._34, 1.0f);
    EXPECT_EQ(projection._44, 0.0f);
}

TEST_F(SpinningLineEffectTest, FailedLockSkipsTheWholeFrame) {
    CreateAndForget();
    device_.FailCall("VertexBuffer::Lock", D3DERR_INVALIDCALL);
    effect_.Render();
    // The refused Lock is itself logged, but no Unlock, Clear or Present may follow it.
    EXPECT_EQ(device_.Methods(), Methods{"VertexBuffer::Lock"});

    device_.StopFailing("VertexBuffer::Lock");
    device_.ForgetCalls();
    effect_.Render();
    EXPECT_EQ(device_.Methods(), OneFrame);
}

TEST_F(SpinningLineEffectTest, OtherFailuresOnlySpoilTheirOwnStep) {
    CreateAndForget();
    // Everything after the upload fails at once. Failing calls are still logged, so an unchanged
    // list shows that the effect carries on past each error.
    for (const char* failing : {"Clear", "BeginScene", "SetTransform", "SetStreamSource", "SetVertexShader",
                                "DrawPrimitive", "EndScene", "Present"}) {
        device_.FailCall(failing);
    }
    effect_.Render();
    EXPECT_EQ(device_.Methods(), OneFrame);
}

TEST_F(SpinningLineEffectTest, ReleaseRestoresLightingAndFreesTheBuffer) {
    CreateAndForget();
    effect_.Release();
    // Lighting is switched back on first and the buffer is given up after that.
    ASSERT_EQ(device_.Methods(), (Methods{"SetRenderState", "VertexBuffer::Release"}));
    EXPECT_EQ(device_.CallsOf("SetRenderState")[0].args, (std::vector<DWORD>{D3DRS_LIGHTING, TRUE}));
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);

    device_.ForgetCalls();
    effect_.Render();
    // Releasing twice must not give up the buffer again or touch the lighting.
    effect_.Release();
    EXPECT_EQ(device_.Methods(), Methods{});
}

}  // namespace
