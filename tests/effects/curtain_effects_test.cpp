// Effects 4 and 5, the curve curtains, drawn on the software device and read back through its
// call recording. The colour cycles live for the whole module, so the tests that go through an
// effect never assume where a cycle stands; the cycles' own course is checked on fresh copies.
#include "effects/curve_curtain_effect.h"
#include "effects/fog_curve_curtain_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "effects/geometry.h"
#include "tests/effects/effect_device_fixture.h"

namespace {

using effect_testing::EffectDeviceTest;
using effect_testing::FloatArg;
using zq::d3d8::RecordedCall;
using OperationList = std::vector<std::string>;

constexpr DWORD TexturedFormat = D3DFVF_XYZ | D3DFVF_TEX1;

// ---- what sets the two effects apart, as the tests expect it ----------------------------------

struct CurveCurtainKind {
    using Effect = CurveCurtainEffect;
    static constexpr bool HasFog = false;
    static constexpr UINT Layers = 100;
    static constexpr float Rise = 0.015f;
    static constexpr float HeightPerByte = 0.03125f;
    static constexpr float Scroll = -0.02f;
    static constexpr float FirstAlpha = 0.9477340f;  // e^(2/3) - 1
    static constexpr float LastAlpha = 0.0f;
    static constexpr TexturedVertex Quad[4] = {{-4.0f, -0.5f, 3.5f, 0.0f, 0.0f},
                                               {-2.0f, 3.5f, -1.5f, 1.0f, 0.0f},
                                               {2.0f, 3.5f, -1.5f, 1.0f, 1.0f},
                                               {4.0f, -0.5f, 3.5f, 0.0f, 1.0f}};
    static constexpr Plane CurveMirror = {0.0f, 1.0f, 0.0f, -0.2f};
    static constexpr Plane QuadMirror = {0.0f, 3.0f, 2.1f, -0.8f};
    static constexpr D3DVECTOR Eye = {0.0f, 4.0f, -4.0f};
    static constexpr D3DVECTOR Target = {0.0f, 0.5f, 0.0f};
    static constexpr float YawRate = 0.0005f;
    static constexpr float PitchRate = 0.0005f;
    static constexpr float FixedPitch = 0.0f;
};

struct FogCurveCurtainKind {
    using Effect = FogCurveCurtainEffect;
    static constexpr bool HasFog = true;
    static constexpr UINT Layers = 200;
    static constexpr float Rise = 0.01f;
    static constexpr float HeightPerByte = 0.015625f;
    static constexpr float Scroll = 0.02f;
    static constexpr float FirstAlpha = 0.0183156f;  // e^-4
    static constexpr float LastAlpha = 0.0183156f;
    static constexpr TexturedVertex Quad[4] = {{-4.0f, -0.5f, 3.5f, 1.0f, 1.0f},
                                               {-2.0f, 3.5f, -1.5f, 0.0f, 1.0f},
                                               {2.0f, 3.5f, -1.5f, 0.0f, 0.0f},
                                               {4.0f, -0.5f, 3.5f, 1.0f, 0.0f}};
    static constexpr Plane CurveMirror = {0.0f, 1.0f, 1.0f, 0.4f};
    static constexpr Plane QuadMirror = {0.0f, 3.0f, 2.1f, 3.5f};
    static constexpr D3DVECTOR Eye = {0.1f, 3.5f, -4.0f};
    static constexpr D3DVECTOR Target = {0.1f, -0.5f, 0.0f};
    static constexpr float YawRate = 0.00066666666f;
    static constexpr float PitchRate = 0.0f;
    static constexpr float FixedPitch = -0.6f;
};

// ---- reading the recording -------------------------------------------------------------------

std::vector<TexturedVertex> Vertices(const RecordedCall& unlock) {
    std::vector<TexturedVertex> vertices(unlock.data.size() / sizeof(TexturedVertex));
    std::memcpy(vertices.data(), unlock.data.data(), vertices.size() * sizeof(TexturedVertex));
    return vertices;
}

D3DMATRIX MatrixOf(const RecordedCall& setTransform) {
    D3DMATRIX matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i / 4][i % 4] = FloatArg(setTransform, 1 + static_cast<size_t>(i));
    }
    return matrix;
}

struct Point {
    double x, y, z;
};

Point Transform(const Point& p, const D3DMATRIX& matrix) {
    double m[4][4];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            m[row][column] = matrix.m[row][column];
        }
    }
    const auto column = [&](int c) { return p.x * m[0][c] + p.y * m[1][c] + p.z * m[2][c] + m[3][c]; };
    return {column(0), column(1), column(2)};
}

// The mirror image of `p` in the plane, worked out here in double.
Point Reflect(const Point& p, const Plane& plane) {
    const double pa = plane.a, pb = plane.b, pc = plane.c, pd = plane.d;
    const double length = std::sqrt(pa * pa + pb * pb + pc * pc);
    const double a = pa / length, b = pb / length, c = pc / length, d = pd / length;
    const double distance = a * p.x + b * p.y + c * p.z + d;
    return {p.x - 2 * distance * a, p.y - 2 * distance * b, p.z - 2 * distance * c};
}

void ExpectSamePoint(const Point& actual, const Point& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNearMatrix(const D3DMATRIX& actual, const D3DMATRIX& expected, double tolerance) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual.m[row][column], expected.m[row][column], tolerance) << row << "," << column;
        }
    }
}

bool IsZero(const D3DMATRIX& matrix) {
    return std::all_of(&matrix.m[0][0], &matrix.m[0][0] + 16, [](float value) { return value == 0.0f; });
}

// The operations of one whole frame, in order.
OperationList ExpectedFrame(bool fog, UINT layers) {
    OperationList frame;
    if (!fog) {
        frame.push_back("SetRenderState");  // the backdrop's ambient light
    }
    frame.push_back("Unlock");  // the curve
    if (fog) {
        frame.insert(frame.end(), 4, "SetRenderState");
    }
    const OperationList backdrop = {"Clear",
                                    "BeginScene",
                                    "SetMaterial",
                                    "Unlock",
                                    "SetTexture",
                                    "SetTextureStageState",
                                    "SetTextureStageState",
                                    "SetTextureStageState",
                                    "SetTextureStageState",
                                    "SetTransform",
                                    "SetTransform",
                                    "SetStreamSource",
                                    "SetVertexShader",
                                    "DrawPrimitive",
                                    "SetTransform",
                                    "DrawPrimitive",
                                    "SetStreamSource",
                                    "SetVertexShader",
                                    "SetTransform",
                                    "SetTransform",
                                    "SetTransform",
                                    "SetRenderState"};
    frame.insert(frame.end(), backdrop.begin(), backdrop.end());
    for (UINT layer = 0; layer < layers; ++layer) {
        frame.insert(frame.end(),
                     {"SetMaterial", "Unlock", "SetTransform", "DrawPrimitive", "SetTransform", "DrawPrimitive"});
    }
    frame.insert(frame.end(), {"EndScene", "Present"});
    return frame;
}

// Where `run` appears in `sequence` as a contiguous stretch; npos when it does not.
template <typename Value>
size_t FindRun(const std::vector<Value>& sequence, const std::vector<Value>& run) {
    const auto found = std::search(sequence.begin(), sequence.end(), run.begin(), run.end());
    return found == sequence.end() ? std::string::npos : static_cast<size_t>(found - sequence.begin());
}

// A colour cycle's states from its start, one per frame.
template <typename Cycle>
std::vector<Cycle> CycleStates(int frames) {
    std::vector<Cycle> states;
    Cycle cycle;
    for (int i = 0; i < frames; ++i) {
        cycle.Advance();
        states.push_back(cycle);
    }
    return states;
}

// ---- the fixture -----------------------------------------------------------------------------

template <typename Kind>
class CurtainEffectTest : public EffectDeviceTest {
protected:
    using Effect = typename Kind::Effect;

    void TearDown() override {
        effect_.Release();
        EffectDeviceTest::TearDown();
    }

    // Creates the effect and notes its two buffers; the recording then starts afresh.
    void CreateAndForget() {
        ASSERT_TRUE(effect_.Create(direct3d_, device_, window_));
        for (const RecordedCall& call : CallsOf("CreateVertexBuffer")) {
            (call.arguments.at(1) == 80 ? quadBuffer_ : curveBuffer_) = call.arguments.at(0);
        }
        ASSERT_NE(quadBuffer_, 0u);
        ASSERT_NE(curveBuffer_, 0u);
        for (const DWORD object : ObjectsStillHeld()) {
            if (object != quadBuffer_ && object != curveBuffer_) {
                texture_ = object;
            }
        }
        ASSERT_NE(texture_, 0u);
        ForgetCalls();
    }

    std::vector<RecordedCall> UnlocksOf(DWORD buffer) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : CallsOf("Unlock")) {
            if (call.arguments.at(0) == buffer) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<DWORD> RenderStatesOf(D3DRENDERSTATETYPE state) const {
        std::vector<DWORD> values;
        for (const RecordedCall& call : CallsOf("SetRenderState")) {
            if (call.arguments.at(0) == static_cast<DWORD>(state)) {
                values.push_back(call.arguments.at(1));
            }
        }
        return values;
    }

    std::vector<D3DMATRIX> TransformsOf(D3DTRANSFORMSTATETYPE state) const {
        std::vector<D3DMATRIX> matrices;
        for (const RecordedCall& call : CallsOf("SetTransform")) {
            if (call.arguments.at(0) == static_cast<DWORD>(state)) {
                matrices.push_back(MatrixOf(call));
            }
        }
        return matrices;
    }

    // A frame cut short after the backdrop by a failing layer lock: cheap, and by then the
    // colours are set and the backdrop has scrolled.
    void RenderWithoutLayers() {
        zq::d3d8::ArmFault("Lock", 3, E_FAIL);
        effect_.Render();
        zq::d3d8::ClearFault("Lock");
    }

    Effect effect_;
    DWORD quadBuffer_ = 0;
    DWORD curveBuffer_ = 0;
    DWORD texture_ = 0;
};

using CurtainKinds = ::testing::Types<CurveCurtainKind, FogCurveCurtainKind>;

class KindNames {
public:
    template <typename Kind>
    static std::string GetName(int) {
        return Kind::HasFog ? "FogCurveCurtain" : "CurveCurtain";
    }
};

TYPED_TEST_SUITE(CurtainEffectTest, CurtainKinds, KindNames);

// ---- creation and release --------------------------------------------------------------------

TYPED_TEST(CurtainEffectTest, CreateRefusesAMissingDirect3DObjectOrDevice) {
    const struct {
        IDirect3D8* direct3d;
        IDirect3DDevice8* device;
    } cases[] = {{nullptr, this->device_}, {this->direct3d_, nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        EXPECT_FALSE(this->effect_.Create(c.direct3d, c.device, this->window_));
    }
    this->effect_.Render();
    this->effect_.Release();
    EXPECT_EQ(this->Operations(), OperationList{});
    // Without a device to work on, the steps of Create on their own fail instead of crashing.
    EXPECT_EQ(this->effect_.SetDeviceStates(nullptr), E_FAIL);
    EXPECT_EQ(this->effect_.CreateDeviceObjects(), E_FAIL);
}

TYPED_TEST(CurtainEffectTest, CreateSetsTheBlendingAndMakesTextureQuadAndCurveBuffer) {
    ASSERT_TRUE(this->effect_.Create(this->direct3d_, this->device_, this->window_));

    const OperationList operations = this->Operations();
    const OperationList states(operations.begin(), operations.begin() + 5);
    EXPECT_EQ(states, (OperationList{"SetRenderState", "SetRenderState", "SetRenderState", "SetRenderState",
                                     "SetTextureStageState"}));
    const std::vector<RecordedCall> renderStates = this->CallsOf("SetRenderState");
    ASSERT_EQ(renderStates.size(), 4u);  // lighting is left on
    const std::vector<std::vector<DWORD>> expectedStates = {{D3DRS_CULLMODE, D3DCULL_NONE},
                                                            {D3DRS_ALPHABLENDENABLE, TRUE},
                                                            {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                                            {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
    for (size_t i = 0; i < expectedStates.size(); ++i) {
        EXPECT_EQ(renderStates[i].arguments, expectedStates[i]);
    }
    EXPECT_EQ(this->CallsOf("SetTextureStageState").at(0).arguments,
              (std::vector<DWORD>{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}));

    // The texture first, then the quad (filled at once), then the curve's buffer.
    const std::vector<RecordedCall> buffers = this->CallsOf("CreateVertexBuffer");
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(std::vector<DWORD>(buffers[0].arguments.begin() + 1, buffers[0].arguments.end()),
              (std::vector<DWORD>{80, 0, TexturedFormat, D3DPOOL_DEFAULT}));
    EXPECT_EQ(std::vector<DWORD>(buffers[1].arguments.begin() + 1, buffers[1].arguments.end()),
              (std::vector<DWORD>{1000, 0, TexturedFormat, D3DPOOL_DEFAULT}));
    const auto position = [&](const std::string& name) {
        return std::find(operations.begin(), operations.end(), name) - operations.begin();
    };
    EXPECT_LT(position("CreateTexture"), position("CreateVertexBuffer"));

    const std::vector<RecordedCall> quadFills = this->CallsOf("Unlock");
    ASSERT_EQ(quadFills.size(), 1u);
    EXPECT_EQ(quadFills[0].arguments, (std::vector<DWORD>{buffers[0].arguments[0], 0, 80}));
    const std::vector<TexturedVertex> quad = Vertices(quadFills[0]);
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(std::memcmp(quad.data(), TypeParam::Quad, sizeof(TypeParam::Quad)), 0);

    // The texture and both buffers, and nothing made on the way, are held.
    const std::set<DWORD> held = this->ObjectsStillHeld();
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(held.count(buffers[0].arguments[0]), 1u);
    EXPECT_EQ(held.count(buffers[1].arguments[0]), 1u);

    // Created already: nothing more is made.
    this->ForgetCalls();
    EXPECT_TRUE(this->effect_.Create(this->direct3d_, this->device_, this->window_));
    EXPECT_EQ(this->Operations(), OperationList{});
}

TYPED_TEST(CurtainEffectTest, ReleaseFreesEverythingAndRestoresNoState) {
    ASSERT_TRUE(this->effect_.Create(this->direct3d_, this->device_, this->window_));
    ASSERT_EQ(this->ObjectsStillHeld().size(), 3u);
    this->effect_.Release();
    EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
    EXPECT_EQ(this->CallsOf("SetRenderState").size(), 4u);  // Create's own: none restored
    EXPECT_EQ(this->CallsOf("SetTextureStageState").size(), 1u);

    // Released: no frame, and a second release does nothing.
    this->ForgetCalls();
    this->effect_.Render();
    this->effect_.Release();
    EXPECT_EQ(this->Operations(), OperationList{});

    // It can be made again.
    EXPECT_TRUE(this->effect_.Create(this->direct3d_, this->device_, this->window_));
    EXPECT_EQ(this->ObjectsStillHeld().size(), 3u);
}

TYPED_TEST(CurtainEffectTest, AFailureAtAnyCallOfCreateLeavesNothingHeld) {
    // Every call the device can be made to fail, one at a time: either Create goes on regardless
    // (unchecked state calls, or a texture loader that copes) and is whole, or it reports false
    // with nothing held.
    int failuresTried = 0;
    std::set<std::string> refusing;
    for (const std::string& operation : zq::d3d8::FaultableOperations()) {
        for (unsigned call = 1;; ++call) {
            SCOPED_TRACE(operation + " #" + std::to_string(call));
            this->ForgetCalls();
            ASSERT_TRUE(zq::d3d8::ArmFault(operation.c_str(), call, E_FAIL));
            typename TypeParam::Effect attempt;
            const bool created = attempt.Create(this->direct3d_, this->device_, this->window_);
            const unsigned injected = zq::d3d8::InjectedFailures(operation.c_str());
            zq::d3d8::ClearAllFaults();
            if (injected == 0) {
                EXPECT_TRUE(created);
                attempt.Release();
                break;  // Create makes fewer such calls
            }
            ++failuresTried;
            if (created) {
                EXPECT_EQ(this->ObjectsStillHeld().size(), 3u);
                attempt.Release();
            } else {
                refusing.insert(operation);
                attempt.Release();  // not created: nothing to do
            }
            EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
        }
    }
    EXPECT_GT(failuresTried, 10);
    // Without a texture, a buffer or the quad's filling there is no effect.
    for (const char* essential : {"CreateTexture", "CreateVertexBuffer", "Lock", "Unlock", "LockRect"}) {
        EXPECT_EQ(refusing.count(essential), 1u) << essential;
    }
    EXPECT_EQ(refusing.count("SetRenderState"), 0u);
}

TYPED_TEST(CurtainEffectTest, EachBufferFailureOfCreateIsReported) {
    // The two buffers and the quad's lock, failed in turn (the texture is made before them).
    const struct {
        const char* operation;
        unsigned call;
    } cases[] = {{"CreateVertexBuffer", 1}, {"CreateVertexBuffer", 2}, {"Lock", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " #" + std::to_string(c.call));
        this->ForgetCalls();
        zq::d3d8::ArmFault(c.operation, c.call, D3DERR_OUTOFVIDEOMEMORY);
        typename TypeParam::Effect attempt;
        EXPECT_FALSE(attempt.Create(this->direct3d_, this->device_, this->window_));
        zq::d3d8::ClearAllFaults();
        EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
        this->ForgetCalls();
        attempt.Render();  // not created: nothing drawn
        EXPECT_EQ(this->Operations(), OperationList{});
        EXPECT_TRUE(attempt.Create(this->direct3d_, this->device_, this->window_));  // a later try starts over
        attempt.Release();
    }
}

// ---- one frame -------------------------------------------------------------------------------

TYPED_TEST(CurtainEffectTest, OneFrameInOrder) {
    this->CreateAndForget();
    this->effect_.Render();
    ASSERT_EQ(this->Operations(), ExpectedFrame(TypeParam::HasFog, TypeParam::Layers));

    EXPECT_EQ(this->CallsOf("Clear").at(0).arguments,
              (std::vector<DWORD>{D3DCLEAR_TARGET, 0x00000000, std::bit_cast<DWORD>(1.0f), 0}));

    // The curve is loaded whole, then rises once per layer; the quad is scrolled once.
    const std::vector<RecordedCall> curveUnlocks = this->UnlocksOf(this->curveBuffer_);
    ASSERT_EQ(curveUnlocks.size(), TypeParam::Layers + 1);
    for (const RecordedCall& unlock : curveUnlocks) {
        EXPECT_EQ(unlock.arguments, (std::vector<DWORD>{this->curveBuffer_, 0, 1000}));
    }
    const std::vector<RecordedCall> quadUnlocks = this->UnlocksOf(this->quadBuffer_);
    ASSERT_EQ(quadUnlocks.size(), 1u);
    EXPECT_EQ(quadUnlocks[0].arguments, (std::vector<DWORD>{this->quadBuffer_, 0, 80}));

    const std::vector<RecordedCall> textures = this->CallsOf("SetTexture");
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].arguments, (std::vector<DWORD>{0, this->texture_}));
    const std::vector<RecordedCall> stages = this->CallsOf("SetTextureStageState");
    const std::vector<std::vector<DWORD>> expectedStages = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                                            {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                                            {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
                                                            {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}};
    ASSERT_EQ(stages.size(), expectedStages.size());
    for (size_t i = 0; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].arguments, expectedStages[i]);
    }

    const std::vector<RecordedCall> streams = this->CallsOf("SetStreamSource");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].arguments, (std::vector<DWORD>{0, this->quadBuffer_, 20}));
    EXPECT_EQ(streams[1].arguments, (std::vector<DWORD>{0, this->curveBuffer_, 20}));
    for (const RecordedCall& shader : this->CallsOf("SetVertexShader")) {
        EXPECT_EQ(shader.arguments, std::vector<DWORD>{TexturedFormat});
    }

    // The backdrop fan twice, then two line strips of 49 lines per layer.
    const std::vector<RecordedCall> draws = this->CallsOf("DrawPrimitive");
    ASSERT_EQ(draws.size(), 2 + 2 * TypeParam::Layers);
    for (size_t i = 0; i < draws.size(); ++i) {
        const std::vector<DWORD> expected = i < 2 ? std::vector<DWORD>{D3DPT_TRIANGLEFAN, 0, 2}
                                                  : std::vector<DWORD>{D3DPT_LINESTRIP, 0, 49};
        EXPECT_EQ(draws[i].arguments, expected) << i;
    }

    // World twice (backdrop, curtain), the view twice for the backdrop and twice per layer.
    EXPECT_EQ(this->TransformsOf(D3DTS_WORLD).size(), 2u);
    EXPECT_EQ(this->TransformsOf(D3DTS_VIEW).size(), 3 + 2 * TypeParam::Layers);
    EXPECT_EQ(this->TransformsOf(D3DTS_PROJECTION).size(), 1u);
    EXPECT_EQ(this->CallsOf("SetMaterial").size(), 1 + TypeParam::Layers);
    EXPECT_EQ(this->frames_.size(), 1u);
}

TYPED_TEST(CurtainEffectTest, FramesShowTheBackdropOnceTheCameraIsSet) {
    this->CreateAndForget();
    this->effect_.Render();  // drawn through a zero view: only the cleared black
    this->effect_.Render();
    ASSERT_EQ(this->frames_.size(), 2u);
    const auto lit = [](const effect_testing::PresentedFrame& frame) {
        return std::count_if(frame.pixels.begin(), frame.pixels.end(),
                             [](uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; });
    };
    EXPECT_EQ(lit(this->frames_[0]), 0);
    EXPECT_GT(lit(this->frames_[1]), 0);
}

// ---- the curve and its layers ----------------------------------------------------------------

TYPED_TEST(CurtainEffectTest, UpdateSamplesFiftyOfTheFirst259Bytes) {
    this->CreateAndForget();
    // Exactly 259 bytes on the heap: one byte more read is caught by the sanitizer build.
    std::vector<BYTE> frame(CurtainScene::DataBytesRead);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<BYTE>(i * 7 + 3);
    }
    frame[258] = 255;
    const std::vector<BYTE> other(264, 0);
    this->effect_.Update(frame.data(), other.data());  // data2 plays no part
    this->effect_.Render();

    const std::vector<TexturedVertex> curve = Vertices(this->UnlocksOf(this->curveBuffer_).at(0));
    ASSERT_EQ(curve.size(), 50u);
    for (size_t i = 0; i < curve.size(); ++i) {
        SCOPED_TRACE(i);
        const size_t sample = i * 528 / 100;  // 0, 5, 10, 15, 21, ..., 253, 258
        EXPECT_NEAR(curve[i].x, 0.07 * static_cast<double>(i) - 1.6, 1e-6);
        EXPECT_NEAR(curve[i].y, frame[sample] * double{TypeParam::HeightPerByte} - 2.0, 1e-6);
        EXPECT_EQ(curve[i].z, 0.0f);
        EXPECT_NEAR(curve[i].u, 0.02 * static_cast<double>(i), 1e-7);
        EXPECT_EQ(curve[i].v, curve[i].u);
    }
    const size_t expectedSamples[] = {0, 5, 10, 15, 21, 26};
    for (size_t i = 0; i < std::size(expectedSamples); ++i) {
        EXPECT_EQ(curve[i].y, static_cast<float>(frame[expectedSamples[i]]) * TypeParam::HeightPerByte - 2.0f);
    }
    EXPECT_EQ(curve[48].y, static_cast<float>(frame[253]) * TypeParam::HeightPerByte - 2.0f);
    EXPECT_EQ(curve[49].y, 255.0f * TypeParam::HeightPerByte - 2.0f);  // the last point: byte 258
    EXPECT_NEAR(curve[49].x, 1.83, 1e-6);
}

TYPED_TEST(CurtainEffectTest, CurveKeepsUntilNewDataAndFlatBeforeAny) {
    this->CreateAndForget();
    this->RenderWithoutLayers();  // before any data the curve's points are all zero
    for (const TexturedVertex& point : Vertices(this->UnlocksOf(this->curveBuffer_).at(0))) {
        EXPECT_TRUE(point.x == 0.0f && point.y == 0.0f && point.z == 0.0f && point.u == 0.0f && point.v == 0.0f);
    }
    const std::vector<BYTE> loud(264, 255);
    this->effect_.Update(loud.data(), nullptr);
    this->effect_.Update(nullptr, loud.data());  // no data: the curve stays
    this->ForgetCalls();
    this->RenderWithoutLayers();
    this->RenderWithoutLayers();  // the layers' rise of a frame is not carried to the next
    const std::vector<RecordedCall> loads = this->UnlocksOf(this->curveBuffer_);
    ASSERT_EQ(loads.size(), 2u);
    for (const RecordedCall& load : loads) {
        for (const TexturedVertex& point : Vertices(load)) {
            EXPECT_EQ(point.y, 255.0f * TypeParam::HeightPerByte - 2.0f);
        }
    }
}

TYPED_TEST(CurtainEffectTest, LayersRiseStepByStepFromTheCurve) {
    this->CreateAndForget();
    const std::vector<BYTE> silence(264, 0);
    this->effect_.Update(silence.data(), nullptr);
    this->effect_.Render();

    const std::vector<RecordedCall> unlocks = this->UnlocksOf(this->curveBuffer_);
    ASSERT_EQ(unlocks.size(), TypeParam::Layers + 1);
    const std::vector<TexturedVertex> curve = Vertices(unlocks[0]);
    std::vector<TexturedVertex> expected = curve;
    for (UINT layer = 0; layer < TypeParam::Layers; ++layer) {
        SCOPED_TRACE(layer);
        const std::vector<TexturedVertex> uploaded = Vertices(unlocks[layer + 1]);
        ASSERT_EQ(uploaded.size(), 50u);
        for (size_t i = 0; i < uploaded.size(); ++i) {
            expected[i].y += TypeParam::Rise;  // single precision, in the buffer itself
            EXPECT_EQ(uploaded[i].y, expected[i].y);
            EXPECT_NEAR(uploaded[i].y, -2.0 + double{TypeParam::Rise} * (layer + 1.0), 1e-4);
            EXPECT_TRUE(uploaded[i].x == curve[i].x && uploaded[i].u == curve[i].u && uploaded[i].v == curve[i].v);
        }
    }
}

TYPED_TEST(CurtainEffectTest, MaterialsFadeTheLayers) {
    this->CreateAndForget();
    this->effect_.Render();
    const std::vector<RecordedCall> materials = this->CallsOf("SetMaterial");
    ASSERT_EQ(materials.size(), TypeParam::Layers + 1);
    std::vector<float> alphas;
    for (const RecordedCall& material : materials) {
        ASSERT_EQ(material.arguments.size(), 17u);
        for (size_t i : {0u, 1u, 2u, 4u, 5u, 6u, 7u}) {  // diffuse colour and ambient all 1
            EXPECT_EQ(FloatArg(material, i), 1.0f);
        }
        for (size_t i = 8; i < 17; ++i) {  // specular, emissive and power 0
            EXPECT_EQ(FloatArg(material, i), 0.0f);
        }
        alphas.push_back(FloatArg(material, 3));
    }
    EXPECT_EQ(alphas[0], 1.0f);  // the backdrop's material is opaque
    EXPECT_NEAR(alphas[1], TypeParam::FirstAlpha, 1e-5);
    EXPECT_NEAR(alphas.back(), TypeParam::LastAlpha, 1e-5);
    for (size_t layer = 0; layer < TypeParam::Layers; ++layer) {
        const double f = TypeParam::HasFog ? 0.5 - layer / 199.0 : 1.0 - layer / 99.0;
        const double expected = TypeParam::HasFog ? std::exp(-16 * f * f) : std::exp(2.0 / 3.0 * f * f) - 1;
        EXPECT_NEAR(alphas[layer + 1], expected, 1e-5) << layer;
    }
    if (TypeParam::HasFog) {  // nearly opaque in the middle
        EXPECT_GT(alphas[100], 0.9998f);
        EXPECT_GT(alphas[101], 0.9998f);
    }
}

// ---- camera and mirrors ----------------------------------------------------------------------

TYPED_TEST(CurtainEffectTest, CameraLooksFromTheEyeAtTheTargetSquarely) {
    this->CreateAndForget();
    this->effect_.Render();
    const std::vector<D3DMATRIX> views = this->TransformsOf(D3DTS_VIEW);
    const D3DMATRIX view = views.at(2);  // the frame's own, after the backdrop's two
    const Point eye = {TypeParam::Eye.x, TypeParam::Eye.y, TypeParam::Eye.z};
    const Point target = {TypeParam::Target.x, TypeParam::Target.y, TypeParam::Target.z};
    ExpectSamePoint(Transform(eye, view), {0, 0, 0}, 1e-5);
    const double distance = std::hypot(eye.x - target.x, eye.y - target.y, eye.z - target.z);
    ExpectSamePoint(Transform(target, view), {0, 0, distance}, 1e-5);
    EXPECT_GT(Transform({eye.x, eye.y + 1, eye.z}, view).y, 0.0);  // up is up

    const D3DMATRIX projection = this->TransformsOf(D3DTS_PROJECTION).at(0);
    const double cotangent = 1.0 / std::tan(std::numbers::pi / 8);
    EXPECT_NEAR(projection._11, cotangent, 1e-5);
    EXPECT_NEAR(projection._22, cotangent, 1e-5);
    EXPECT_NEAR(projection._33, 200.0 / 199, 1e-6);
    EXPECT_NEAR(projection._43, -200.0 / 199, 1e-6);
    EXPECT_EQ(projection._34, 1.0f);
}

TYPED_TEST(CurtainEffectTest, BackdropUsesTheViewOfTheFrameBefore) {
    this->CreateAndForget();
    this->effect_.Render();
    std::vector<D3DMATRIX> views = this->TransformsOf(D3DTS_VIEW);
    // The first frame: nothing set up yet, so the backdrop and its mirror see a zero view.
    EXPECT_TRUE(IsZero(views.at(0)));
    EXPECT_TRUE(IsZero(views.at(1)));
    const D3DMATRIX frameView = views.at(2);
    ASSERT_FALSE(IsZero(frameView));

    this->ForgetCalls();
    this->effect_.Render();
    views = this->TransformsOf(D3DTS_VIEW);
    EXPECT_EQ(std::memcmp(&views.at(0), &frameView, sizeof(D3DMATRIX)), 0);
    const D3DMATRIX quadWorld = this->TransformsOf(D3DTS_WORLD).at(0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(quadWorld.m[i / 4][i % 4], i / 4 == i % 4 ? 1.0f : 0.0f) << i;  // the identity
    }

    // The backdrop's mirror: a point seen through it is its reflection seen directly.
    for (const Point& p : {Point{1, 2, 3}, Point{-2, 0.5, 1}, Point{0, -1, -2}}) {
        ExpectSamePoint(Transform(p, views.at(1)), Transform(Reflect(p, TypeParam::QuadMirror), frameView), 1e-4);
    }
}

TYPED_TEST(CurtainEffectTest, EveryLayerIsDrawnDirectAndMirrored) {
    this->CreateAndForget();
    this->effect_.Render();
    const std::vector<D3DMATRIX> views = this->TransformsOf(D3DTS_VIEW);
    const D3DMATRIX view = views.at(2);
    const D3DMATRIX mirrored = views.at(4);
    for (UINT layer = 0; layer < TypeParam::Layers; ++layer) {
        EXPECT_EQ(std::memcmp(&views.at(3 + 2 * layer), &view, sizeof(D3DMATRIX)), 0) << layer;
        EXPECT_EQ(std::memcmp(&views.at(4 + 2 * layer), &mirrored, sizeof(D3DMATRIX)), 0) << layer;
    }
    for (const Point& p : {Point{1, 0.5, 2}, Point{-1.5, 3, 0}, Point{0.3, -2, -1}}) {
        ExpectSamePoint(Transform(p, mirrored), Transform(Reflect(p, TypeParam::CurveMirror), view), 1e-4);
    }
}

TYPED_TEST(CurtainEffectTest, WorldTurnsWithTheClockSmoothlyAtAnyUptime) {
    this->CreateAndForget();
    // Small clocks as the plain single-precision product; near 2^31 ms the whole turns are
    // taken off first, so one millisecond still moves the picture by one millisecond's angle.
    for (const DWORD now : {0u, 1000u, 3142u, 12000u, 2147483000u, 2147483001u, 4294967295u}) {
        SCOPED_TRACE(now);
        SetVirtualTime(now);
        this->ForgetCalls();
        this->effect_.Render();
        const D3DMATRIX world = this->TransformsOf(D3DTS_WORLD).at(1);

        const auto turned = [&](float rate) {
            return static_cast<float>(std::fmod(now * double{rate}, 2 * std::numbers::pi));
        };
        const float pitch = TypeParam::PitchRate != 0.0f ? turned(TypeParam::PitchRate) : TypeParam::FixedPitch;
        D3DMATRIX expected;
        YawPitchRollMatrix(&expected, turned(TypeParam::YawRate), pitch, 0.0f);
        ExpectNearMatrix(world, expected, 2e-5);
        if (now < 20000) {
            const float plainPitch = TypeParam::PitchRate != 0.0f ? static_cast<float>(now) * TypeParam::PitchRate
                                                                  : TypeParam::FixedPitch;
            YawPitchRollMatrix(&expected, static_cast<float>(now) * TypeParam::YawRate, plainPitch, 0.0f);
            ExpectNearMatrix(world, expected, 2e-5);
        }
    }
}

// ---- the backdrop's scroll -------------------------------------------------------------------

// The scroll is cumulative and never wraps back for as long as anyone watches: the u values are
// the plain single-precision sums for over fourteen minutes at 60 frames a second (until they
// pass 1024 repeats), and only then lose 1024 whole repeats, which the texture's wrap addressing
// cannot tell apart.
TYPED_TEST(CurtainEffectTest, BackdropScrollsAFiftiethPerFrameForever) {
    this->CreateAndForget();
    std::vector<TexturedVertex> previous(std::begin(TypeParam::Quad), std::end(TypeParam::Quad));
    std::vector<float> plain(4);  // the u values as plain ever-growing sums
    for (size_t i = 0; i < 4; ++i) {
        plain[i] = TypeParam::Quad[i].u;
    }
    int shiftedAt = 0;
    // Nothing needs to be seen here: the clear, the draws and the presents do nothing.
    for (const char* skipped : {"Clear", "DrawPrimitive", "Present"}) {
        zq::d3d8::ArmFault(skipped, 1, E_FAIL, 0);
    }
    constexpr int Frames = 53000;
    for (int frame = 1; frame <= Frames; ++frame) {
        this->ForgetCalls();
        this->RenderWithoutLayers();
        const std::vector<RecordedCall> unlocks = this->UnlocksOf(this->quadBuffer_);
        ASSERT_EQ(unlocks.size(), 1u) << frame;
        const std::vector<TexturedVertex> quad = Vertices(unlocks[0]);
        ASSERT_EQ(quad.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            plain[i] += TypeParam::Scroll;
            if (shiftedAt == 0 && quad[i].u != plain[i]) {
                shiftedAt = frame;
            }
            if (shiftedAt == 0) {
                continue;  // bit for bit the plain sums
            }
            // Each frame moves u by the scroll, give or take whole repeats, and after the first
            // repeats come off it is back near where it started.
            const double step = double{quad[i].u} - double{previous[i].u} - double{TypeParam::Scroll};
            ASSERT_NEAR(step, std::round(step), 1e-3) << frame;
            ASSERT_LE(std::fabs(quad[i].u - TypeParam::Quad[i].u), 50.0f) << frame;
        }
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(quad[i].x == TypeParam::Quad[i].x && quad[i].y == TypeParam::Quad[i].y &&
                        quad[i].z == TypeParam::Quad[i].z && quad[i].v == TypeParam::Quad[i].v);
        }
        // The four stay a whole repeat apart as they were made.
        ASSERT_NEAR(quad[1].u - quad[0].u, TypeParam::Quad[1].u - TypeParam::Quad[0].u, 1e-3);
        ASSERT_EQ(quad[2].u, quad[1].u);
        ASSERT_EQ(quad[3].u, quad[0].u);
        previous = quad;
    }
    // 1024 repeats are about 51200 fiftieths; the plain sums' roundings move that a little.
    EXPECT_GT(shiftedAt, 50000);
    EXPECT_LT(shiftedAt, 52500);
}

// ---- lock failures ---------------------------------------------------------------------------

TYPED_TEST(CurtainEffectTest, FailedCurveLoadSkipsTheFrame) {
    this->CreateAndForget();
    zq::d3d8::ArmFault("Lock", 1, E_FAIL);
    this->effect_.Render();
    zq::d3d8::ClearAllFaults();
    // Kind 4 sets the backdrop's light before the lock; nothing is cleared, drawn or shown.
    EXPECT_EQ(this->Operations(), TypeParam::HasFog ? OperationList{} : OperationList{"SetRenderState"});
    EXPECT_EQ(this->frames_.size(), 0u);

    this->ForgetCalls();
    this->effect_.Render();
    EXPECT_EQ(this->Operations(), ExpectedFrame(TypeParam::HasFog, TypeParam::Layers));
}

TYPED_TEST(CurtainEffectTest, LaterLockFailureEndsAndPresentsWhatWasDrawn) {
    this->CreateAndForget();
    // Lock 2 is the backdrop's, lock 3 + k the layer k's.
    const struct {
        unsigned failingLock;
        size_t draws;
    } cases[] = {{2, 0}, {3, 2}, {4, 4}, {3 + TypeParam::Layers - 1, 2 + 2 * (TypeParam::Layers - 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingLock);
        this->ForgetCalls();
        const size_t framesBefore = this->frames_.size();
        zq::d3d8::ArmFault("Lock", c.failingLock, E_FAIL);
        this->effect_.Render();
        zq::d3d8::ClearAllFaults();
        const OperationList operations = this->Operations();
        ASSERT_GE(operations.size(), 2u);
        EXPECT_EQ(OperationList(operations.end() - 2, operations.end()), (OperationList{"EndScene", "Present"}));
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "BeginScene"), 1);
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "EndScene"), 1);
        EXPECT_EQ(this->CallsOf("DrawPrimitive").size(), c.draws);
        EXPECT_EQ(this->frames_.size(), framesBefore + 1);

        // The next frame is whole again.
        this->ForgetCalls();
        this->effect_.Render();
        EXPECT_EQ(this->Operations(), ExpectedFrame(TypeParam::HasFog, TypeParam::Layers));
    }
}

TYPED_TEST(CurtainEffectTest, OtherFailuresOnlySpoilTheirOwnStep) {
    this->CreateAndForget();
    for (const char* failing :
         {"Clear", "BeginScene", "SetMaterial", "SetTexture", "SetTextureStageState", "SetTransform", "SetStreamSource",
          "SetVertexShader", "DrawPrimitive", "SetRenderState", "EndScene", "Present"}) {
        zq::d3d8::ArmFault(failing, 1, E_FAIL, 0);
    }
    this->effect_.Render();
    zq::d3d8::ClearAllFaults();
    EXPECT_EQ(this->Operations(), ExpectedFrame(TypeParam::HasFog, TypeParam::Layers));
}

// ---- effect 4's colours ----------------------------------------------------------------------

TEST(CurtainColorCycle, StaysWithinHalfIntensityAndRepeatsEvery126Frames) {
    const std::vector<CurtainColorCycle> states = CycleStates<CurtainColorCycle>(126 * 4);
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        const CurtainColorCycle& s = states[i];
        ASSERT_TRUE(s.c0 <= 127 && s.c1 <= 127 && s.c2 <= 127);
        if (i >= 126) {
            ASSERT_TRUE(s.c0 == states[i - 126].c0 && s.c1 == states[i - 126].c1 && s.c2 == states[i - 126].c2 &&
                        s.phase == states[i - 126].phase);
        }
    }
    // Back at the start after a whole round; the phase turns every 42 frames.
    EXPECT_TRUE(states[125].c0 == 0 && states[125].c1 == 127 && states[125].c2 == 127 && states[125].phase == 0);
    const struct {
        size_t frame;
        int c0, c1, c2, phase;
    } turns[] = {{0, 3, 124, 127, 0},  {40, 123, 4, 127, 0}, {41, 126, 1, 127, 1},
                 {82, 126, 124, 4, 1}, {83, 126, 127, 1, 2}, {124, 3, 127, 124, 2}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.frame);
        const CurtainColorCycle& s = states[t.frame];
        EXPECT_EQ(s.c0, t.c0);
        EXPECT_EQ(s.c1, t.c1);
        EXPECT_EQ(s.c2, t.c2);
        EXPECT_EQ(s.phase, t.phase);
    }
    // Pale tints for the backdrop (red c2, green c1, blue c0, each 127 up) and their
    // counterparts for the curtain (255 less each).
    EXPECT_EQ(states[0].BackdropAmbient(), 0x00FEFB82u);
    EXPECT_EQ(states[0].CurtainAmbient(), 0x008083FCu);
}

using CurveCurtainTest = CurtainEffectTest<CurveCurtainKind>;
using FogCurveCurtainTest = CurtainEffectTest<FogCurveCurtainKind>;

TEST_F(CurveCurtainTest, AmbientLightFollowsTheColourCycle) {
    CreateAndForget();
    for (int frame = 0; frame < 2 * 126; ++frame) {
        RenderWithoutLayers();
    }
    const std::vector<DWORD> ambient = RenderStatesOf(D3DRS_AMBIENT);
    ASSERT_EQ(ambient.size(), 2u * 2 * 126);
    std::vector<DWORD> backdrop;
    for (size_t i = 0; i < ambient.size(); i += 2) {
        backdrop.push_back(ambient[i]);
        // The curtain's light is the backdrop's counterpart: 127 + c and 255 - c.
        for (int shift : {0, 8, 16}) {
            EXPECT_EQ(((ambient[i] >> shift) & 0xFF) + ((ambient[i + 1] >> shift) & 0xFF), 382u) << i;
        }
        EXPECT_EQ(ambient[i] >> 24, 0u);
        EXPECT_EQ(ambient[i + 1] >> 24, 0u);
    }
    for (size_t i = 126; i < backdrop.size(); ++i) {
        EXPECT_EQ(backdrop[i], backdrop[i - 126]);
    }
    // Wherever the module-wide cycle stood, the frames walk along the cycle's own course.
    std::vector<DWORD> course;
    for (const CurtainColorCycle& state : CycleStates<CurtainColorCycle>(3 * 126)) {
        course.push_back(state.BackdropAmbient());
    }
    EXPECT_NE(FindRun(course, backdrop), std::string::npos);
}

// ---- effect 5's colours and fog --------------------------------------------------------------

TEST(FogColorCycle, TenPhasesFromRedRoundToRed) {
    const std::vector<FogColorCycle> states = CycleStates<FogColorCycle>(1263 + 2 * 1260);
    // Frames spent in each phase and the colour it leaves behind.
    const struct {
        int frames;
        D3DCOLOR color;
        const char* name;
    } phases[] = {{127, 0xFF00FE, "magenta"}, {127, 0x0100FE, "blue"},    {127, 0x01FEFE, "cyan"},
                  {126, 0xFDFEFE, "white"},   {126, 0xFDFE02, "yellow"},  {126, 0x01FE02, "green"},
                  {126, 0x01FEFE, "cyan"},    {126, 0x0102FE, "blue"},    {126, 0xFD02FE, "magenta"},
                  {126, 0xFD0202, "red"},     {126, 0xFD02FE, "magenta"}, {126, 0x0102FE, "blue"},
                  {126, 0x01FEFE, "cyan"}};
    size_t frame = 0;
    int phase = 0;
    for (const auto& p : phases) {
        SCOPED_TRACE(p.name);
        for (int i = 0; i < p.frames; ++i, ++frame) {
            ASSERT_EQ(states[frame].phase, i + 1 < p.frames ? phase : (phase + 1) % 10) << frame;
        }
        EXPECT_EQ(states[frame - 1].AsColor(), p.color);
        phase = (phase + 1) % 10;
    }
    // Phase 0 ends with Y at 254 (in byte arithmetic 254 + 2 wraps and it would never end);
    // phase 1 then ends with Z at 1.
    EXPECT_EQ(states[126].y, 254);
    EXPECT_EQ(states[253].z, 1);
    // From the second round on, every phase lasts 126 frames.
    for (size_t i = 1263 + 1260; i < states.size(); ++i) {
        const FogColorCycle& s = states[i];
        const FogColorCycle& before = states[i - 1260];
        ASSERT_TRUE(s.x == before.x && s.y == before.y && s.z == before.z && s.phase == before.phase) << i;
    }
}

TEST_F(FogCurveCurtainTest, FogAndAmbientFollowTheFogCycle) {
    CreateAndForget();
    constexpr int Frames = 400;
    for (int frame = 0; frame < Frames; ++frame) {
        RenderWithoutLayers();
    }
    const std::vector<DWORD> fogColors = RenderStatesOf(D3DRS_FOGCOLOR);
    ASSERT_EQ(fogColors.size(), static_cast<size_t>(Frames));
    EXPECT_EQ(RenderStatesOf(D3DRS_AMBIENT), fogColors);  // the same colour lights the scene
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGENABLE), std::vector<DWORD>(Frames, TRUE));
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGTABLEMODE), std::vector<DWORD>(Frames, D3DFOG_EXP));
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGDENSITY), std::vector<DWORD>(Frames, std::bit_cast<DWORD>(0.2f)));

    std::vector<DWORD> course;
    for (const FogColorCycle& state : CycleStates<FogColorCycle>(1263 + 2 * 1260)) {
        course.push_back(state.AsColor());
    }
    EXPECT_NE(FindRun(course, fogColors), std::string::npos);
}

TEST_F(FogCurveCurtainTest, FogIsSetBeforeTheSceneAndTheBackdropIsLitByTheFrameBefore) {
    CreateAndForget();
    DWORD ambient = 0xDEADBEEF;
    ASSERT_EQ(device_->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
    EXPECT_EQ(ambient, 0u);  // the device's black, which Create leaves alone
    for (int frame = 0; frame < 2; ++frame) {
        ForgetCalls();
        effect_.Render();
        const std::vector<RecordedCall> calls = Calls();
        ASSERT_GE(calls.size(), 6u);
        const std::vector<std::vector<DWORD>> fog = {{D3DRS_FOGENABLE, TRUE},
                                                     {D3DRS_FOGCOLOR, calls[2].arguments.at(1)},
                                                     {D3DRS_FOGTABLEMODE, D3DFOG_EXP},
                                                     {D3DRS_FOGDENSITY, std::bit_cast<DWORD>(0.2f)}};
        for (size_t i = 0; i < fog.size(); ++i) {
            EXPECT_EQ(calls[1 + i].operation, "SetRenderState");
            EXPECT_EQ(calls[1 + i].arguments, fog[i]);
        }
        EXPECT_EQ(calls[5].operation, "Clear");
        // No ambient light is set before the backdrop's draws: on the first frame it is the
        // device's black, later the curtain light of the frame before.
        const auto firstDraw = std::find_if(calls.begin(), calls.end(),
                                            [](const RecordedCall& c) { return c.operation == "DrawPrimitive"; });
        EXPECT_TRUE(std::none_of(calls.begin(), firstDraw, [](const RecordedCall& c) {
            return c.operation == "SetRenderState" && c.arguments.at(0) == D3DRS_AMBIENT;
        }));
    }
    ASSERT_EQ(device_->GetRenderState(D3DRS_AMBIENT, &ambient), D3D_OK);
    EXPECT_EQ(ambient, RenderStatesOf(D3DRS_FOGCOLOR).at(0));
    DWORD fogEnabled = FALSE;
    device_->GetRenderState(D3DRS_FOGENABLE, &fogEnabled);
    EXPECT_EQ(fogEnabled, static_cast<DWORD>(TRUE));  // fog stays on after the frame
}

TEST_F(FogCurveCurtainTest, SetFogTurnsFogOnInTheGivenColourAndMode) {
    FogCurveCurtainEffect fogEffect;
    fogEffect.SetFog(0x123456, D3DFOG_EXP2);  // not created: no device to set it on
    EXPECT_EQ(Operations(), OperationList{});
    ASSERT_TRUE(fogEffect.Create(direct3d_, device_, window_));
    ForgetCalls();
    fogEffect.SetFog(0x123456, D3DFOG_EXP2);
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGENABLE), std::vector<DWORD>{TRUE});
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGCOLOR), std::vector<DWORD>{0x123456});
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGTABLEMODE), std::vector<DWORD>{D3DFOG_EXP2});
    EXPECT_EQ(RenderStatesOf(D3DRS_FOGDENSITY), std::vector<DWORD>{std::bit_cast<DWORD>(0.2f)});
    fogEffect.Release();
}

}  // namespace
