// Effect 6 on the software device: the calls of a frame, the turn, the pulse, the ambient colour,
// the ring of copies, and what Create leaves behind when any of its device calls fails.
#include "effects/afterimage_effect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/geometry.h"
#include "effects/module_pictures_handle.h"
#include "effects/vertex_types.h"
#include "platform/win32/module_resources.h"
#include "resources/module_pictures.h"
#include "resources/resource_ids.h"
#include "tests/effects/effect_device_fixture.h"

namespace {

using effect_testing::FloatArg;
using effect_testing::RecordedCall;
using OperationList = std::vector<std::string>;

constexpr float QuarterTurn = 1.5707964f;
constexpr float SilentDepth = -0.0677778f;  // 1 - (1 + 1/30)^2

// Clocks to start from: a fresh machine, just below 2^31, and a run that crosses 2^32.
constexpr DWORD StartClocks[] = {0u, 0x7FFFFF00u, 0xFFFFFC00u};

// One draw of the picture square as the recording shows it.
struct ImageDraw {
    float alpha = 0.0f;
    float z = 0.0f;
    D3DMATRIX world{};
};

D3DMATRIX MatrixArgument(const RecordedCall& call) {  // SetTransform(state, 16 floats)
    D3DMATRIX matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i / 4][i % 4] = FloatArg(call, static_cast<size_t>(1 + i));
    }
    return matrix;
}

// The turn about the viewing axis of a rotation matrix, -pi to pi.
float RollOf(const D3DMATRIX& matrix) { return std::atan2(matrix._12, matrix._11); }

std::vector<TexturedVertex> SquareWritten(const RecordedCall& unlock) {
    std::vector<TexturedVertex> vertices(unlock.data.size() / sizeof(TexturedVertex));
    std::memcpy(vertices.data(), unlock.data.data(), vertices.size() * sizeof(TexturedVertex));
    return vertices;
}

// The z of the four vertices written under a lock, which all share it.
float DepthWritten(const RecordedCall& unlock) {
    const std::vector<TexturedVertex> vertices = SquareWritten(unlock);
    EXPECT_EQ(vertices.size(), 4u);
    for (const TexturedVertex& vertex : vertices) {
        EXPECT_EQ(vertex.z, vertices.at(0).z);
    }
    return vertices.at(0).z;
}

void ExpectMatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i / 4][i % 4], expected.m[i / 4][i % 4], 1e-5f) << "element " << i;
    }
}

class AfterimageEffectTest : public effect_testing::EffectDeviceTest {
protected:
    void SetUp() override {
        EffectDeviceTest::SetUp();
        ResetAfterimageModuleState();
    }

    void TearDown() override {
        effect_->Release();
        EffectDeviceTest::TearDown();
    }

    void CreateAndForget(INT frameLength = 0) {
        ASSERT_TRUE(effect_->Create(direct3d_, device_, window_, frameLength));
        ForgetCalls();
    }

    // One frame at clock `now` from `data` (null: silence); the recording then holds this frame.
    void Frame(DWORD now, const BYTE* data = nullptr) {
        SetVirtualTime(now);
        ForgetCalls();
        effect_->Update(data, nullptr);
        effect_->Render();
    }

    // The picture square's draws of the recorded frame: the copies newest first, then the
    // current square.
    std::vector<ImageDraw> ImageDraws() const {
        std::vector<ImageDraw> draws;
        ImageDraw pending;
        int textures = 0;
        for (const RecordedCall& call : Calls()) {
            if (call.operation == "SetTexture") {
                ++textures;
            } else if (textures < 2) {
                continue;  // still the backdrop
            } else if (call.operation == "SetMaterial") {
                pending.alpha = FloatArg(call, 3);
            } else if (call.operation == "Unlock") {
                pending.z = DepthWritten(call);
            } else if (call.operation == "SetTransform" && call.arguments.at(0) == D3DTS_WORLD) {
                pending.world = MatrixArgument(call);
            } else if (call.operation == "DrawPrimitive") {
                draws.push_back(pending);
            }
        }
        return draws;
    }

    std::vector<float> CopyAlphas() const {
        std::vector<ImageDraw> draws = ImageDraws();
        EXPECT_FALSE(draws.empty());
        std::vector<float> alphas;
        for (size_t i = 0; i + 1 < draws.size(); ++i) {
            alphas.push_back(draws[i].alpha);
        }
        return alphas;
    }

    float CurrentDepth() const {
        const std::vector<ImageDraw> draws = ImageDraws();
        EXPECT_FALSE(draws.empty());
        return draws.empty() ? 0.0f : draws.back().z;
    }

    D3DCOLOR AmbientOfFrame() const {
        for (const RecordedCall& call : CallsOf("SetRenderState")) {
            if (call.arguments.at(0) == D3DRS_AMBIENT) {
                return call.arguments.at(1);
            }
        }
        ADD_FAILURE() << "no ambient colour set";
        return 0;
    }

    // A fresh object: an empty ring, the module-wide state as it stands.
    void NewObject() {
        effect_->Release();
        effect_ = std::make_unique<AfterimageEffect>();
    }

    std::unique_ptr<AfterimageEffect> effect_ = std::make_unique<AfterimageEffect>();
};

// ---- Create and release ----------------------------------------------------------------------

TEST_F(AfterimageEffectTest, CreateRefusesAMissingDirect3DObjectOrDevice) {
    const struct {
        IDirect3D8* direct3d;
        IDirect3DDevice8* device;
    } cases[] = {{nullptr, device_}, {direct3d_, nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases) {
        EXPECT_FALSE(effect_->Create(c.direct3d, c.device, window_, 16));
    }
    effect_->Update(nullptr, nullptr);
    effect_->Render();
    effect_->Release();
    EXPECT_EQ(Operations(), OperationList{});
}

TEST_F(AfterimageEffectTest, CreateSetsItsStatesAndFillsBothSquares) {
    ASSERT_TRUE(effect_->Create(direct3d_, device_, window_, 0));
    const OperationList operations = Operations();
    ASSERT_GE(operations.size(), 5u);
    EXPECT_EQ(OperationList(operations.begin(), operations.begin() + 5),
              (OperationList{"SetRenderState", "SetRenderState", "SetRenderState", "SetRenderState",
                             "SetTextureStageState"}));
    const std::vector<RecordedCall> states = CallsOf("SetRenderState");
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states[0].arguments, (std::vector<DWORD>{D3DRS_CULLMODE, D3DCULL_NONE}));
    EXPECT_EQ(states[1].arguments, (std::vector<DWORD>{D3DRS_ALPHABLENDENABLE, TRUE}));
    EXPECT_EQ(states[2].arguments, (std::vector<DWORD>{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}));
    EXPECT_EQ(states[3].arguments, (std::vector<DWORD>{D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}));
    EXPECT_EQ(CallsOf("SetTextureStageState").at(0).arguments,
              (std::vector<DWORD>{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}));

    // Two 80-byte buffers, each filled once with the 6 x 6 square at z = 1.
    const std::vector<RecordedCall> buffers = CallsOf("CreateVertexBuffer");
    ASSERT_EQ(buffers.size(), 2u);
    const std::vector<RecordedCall> fills = CallsOf("Unlock");
    ASSERT_EQ(fills.size(), 2u);
    const TexturedVertex square[] = {{-3, -3, 1, 1, 1}, {-3, 3, 1, 0, 1}, {3, 3, 1, 0, 0}, {3, -3, 1, 1, 0}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::vector<DWORD>& arguments = buffers[i].arguments;
        EXPECT_EQ(std::vector<DWORD>(arguments.begin() + 1, arguments.end()),
                  (std::vector<DWORD>{80, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT}));
        EXPECT_EQ(fills[i].arguments, (std::vector<DWORD>{arguments[0], 0, 80}));
        EXPECT_EQ(fills[i].data.size(), sizeof(square));
        EXPECT_EQ(std::memcmp(fills[i].data.data(), square, sizeof(square)), 0);
    }
    EXPECT_GE(CallsOf("CreateTexture").size(), 2u);

    // Created already: nothing more is made.
    ForgetCalls();
    EXPECT_TRUE(effect_->Create(direct3d_, device_, window_, 0));
    EXPECT_EQ(Operations(), OperationList{});

    ForgetCalls();
    effect_->Release();
    EXPECT_EQ(CallsOf("Release").size(), 4u);  // two buffers, two textures
    effect_->Render();
    effect_->Release();
    EXPECT_EQ(CallsOf("Release").size(), 4u);
    EXPECT_EQ(CallsOf("Present").size(), 0u);
}

TEST_F(AfterimageEffectTest, AFailureAtAnyDeviceCallOfCreateLeavesNothingHeld) {
    // Every call of every operation that Create makes is failed in turn.
    std::vector<std::string> reached;
    for (const std::string& operation : zq::d3d8::FaultableOperations()) {
        for (unsigned n = 1;; ++n) {
            SCOPED_TRACE(operation + " call " + std::to_string(n));
            AfterimageEffect attempt;
            ForgetCalls();
            ASSERT_TRUE(zq::d3d8::ArmFault(operation.c_str(), n, E_FAIL));
            const bool createdAnyway = attempt.Create(direct3d_, device_, window_, 0);
            const unsigned failed = zq::d3d8::InjectedFailures(operation.c_str());
            zq::d3d8::ClearFault(operation.c_str());
            attempt.Release();
            EXPECT_EQ(ObjectsStillHeld(), std::set<DWORD>{});
            if (failed == 0) {
                break;  // Create makes fewer than n calls of it
            }
            const bool mustFail = operation == "CreateTexture" || operation == "CreateVertexBuffer" ||
                                  operation == "Lock";
            if (mustFail) {
                EXPECT_FALSE(createdAnyway);
                reached.push_back(operation);
            }
        }
    }
    const auto count = [&reached](const std::string& operation) {
        return std::count(reached.begin(), reached.end(), operation);
    };
    EXPECT_GE(count("CreateTexture"), 2);  // at least one per picture
    EXPECT_EQ(count("CreateVertexBuffer"), 2);
    EXPECT_EQ(count("Lock"), 2);
}

TEST_F(AfterimageEffectTest, AMissingPictureFailsCreateAndLeavesNothingHeld) {
    const struct {
        const char* name;
        WORD missingId;
        size_t texturesMade;
    } cases[] = {{"no Targa image", IDT_AFTERIMAGE_FLOWER, 1}, {"no emblem", IDB_AFTERIMAGE_EMBLEM, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModuleResourceEntry> entries;
        for (std::uint32_t i = 0; i < ModulePictureCount(); ++i) {
            if (ModulePictureTable()[i].id != c.missingId) {
                entries.push_back(ModulePictureTable()[i]);
            }
        }
        ASSERT_EQ(entries.size() + 1, ModulePictureCount());
        const HMODULE partial = RegisterModuleResources("partial_pictures.dll", nullptr, entries.data(),
                                                        static_cast<std::uint32_t>(entries.size()));
        ASSERT_NE(partial, nullptr);
        RememberPicturesModule(partial);
        AfterimageEffect attempt;
        ForgetCalls();
        EXPECT_FALSE(attempt.Create(direct3d_, device_, window_, 0));
        EXPECT_EQ(ObjectsStillHeld(), std::set<DWORD>{});
        EXPECT_EQ(CallsOf("CreateVertexBuffer").size(), 0u);
        EXPECT_EQ(CallsOf("CreateTexture").empty(), c.texturesMade == 0);
        RememberPicturesModule(nullptr);
        UnregisterModuleResources(partial);
    }
    // With the whole module back, a fresh start succeeds.
    EXPECT_TRUE(effect_->Create(direct3d_, device_, window_, 0));
}

// ---- One frame -------------------------------------------------------------------------------

TEST_F(AfterimageEffectTest, FrameClearsDrawsBackdropCopiesAndSquareThenSetsTransformsAndPresents) {
    ASSERT_TRUE(effect_->Create(direct3d_, device_, window_, 0));
    const std::vector<RecordedCall> buffers = CallsOf("CreateVertexBuffer");
    ASSERT_EQ(buffers.size(), 2u);
    const DWORD backdropBuffer = buffers[0].arguments[0];
    const DWORD imageBuffer = buffers[1].arguments[0];

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Frame(static_cast<DWORD>(frame) * 40);
        const OperationList blend = {"SetRenderState", "SetRenderState", "SetRenderState", "SetTextureStageState"};
        const OperationList square = {"SetMaterial",     "Unlock",          "SetTransform",
                                      "SetStreamSource", "SetVertexShader", "DrawPrimitive"};
        OperationList expected = {"Clear", "BeginScene", "SetRenderState", "SetTexture"};
        expected.insert(expected.end(), blend.begin(), blend.end());
        expected.insert(expected.end(), {"SetMaterial", "SetStreamSource", "SetVertexShader", "DrawPrimitive"});
        expected.push_back("SetTexture");
        expected.insert(expected.end(), blend.begin(), blend.end());
        for (int copy = 0; copy <= frame; ++copy) {
            expected.insert(expected.end(), square.begin(), square.end());
        }
        expected.insert(expected.end(), square.begin(), square.end());  // the current square
        expected.insert(expected.end(), {"SetTransform", "SetTransform", "EndScene", "Present"});
        ASSERT_EQ(Operations(), expected);

        EXPECT_EQ(CallsOf("Clear").at(0).arguments,
                  (std::vector<DWORD>{D3DCLEAR_TARGET, 0x00000000, std::bit_cast<DWORD>(1.0f), 0}));
        const std::vector<RecordedCall> textures = CallsOf("SetTexture");
        EXPECT_EQ(textures[0].arguments.at(0), 0u);
        EXPECT_EQ(textures[1].arguments.at(0), 0u);
        EXPECT_NE(textures[0].arguments.at(1), 0u);
        EXPECT_NE(textures[1].arguments.at(1), 0u);
        EXPECT_NE(textures[0].arguments.at(1), textures[1].arguments.at(1));

        // Each blend block sets the same four states.
        const std::vector<RecordedCall> states = CallsOf("SetRenderState");
        ASSERT_EQ(states.size(), 7u);
        EXPECT_EQ(states[0].arguments.at(0), static_cast<DWORD>(D3DRS_AMBIENT));
        for (size_t block : {1u, 4u}) {
            EXPECT_EQ(states[block].arguments, (std::vector<DWORD>{D3DRS_ALPHABLENDENABLE, TRUE}));
            EXPECT_EQ(states[block + 1].arguments, (std::vector<DWORD>{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}));
            EXPECT_EQ(states[block + 2].arguments, (std::vector<DWORD>{D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}));
        }
        for (const RecordedCall& stage : CallsOf("SetTextureStageState")) {
            EXPECT_EQ(stage.arguments, (std::vector<DWORD>{0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}));
        }

        // Materials: white, the alpha in diffuse and ambient, nothing else. Backdrop opaque,
        // each copy at its fading alpha (0.8 when stored), the current square at 0.83.
        const std::vector<RecordedCall> materials = CallsOf("SetMaterial");
        std::vector<float> alphas;
        for (const RecordedCall& material : materials) {
            const float alpha = FloatArg(material, 3);
            alphas.push_back(alpha);
            const float expectedWords[17] = {1, 1, 1, alpha, 1, 1, 1, alpha, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            for (size_t i = 0; i < 17; ++i) {
                EXPECT_EQ(FloatArg(material, i), expectedWords[i]) << "word " << i;
            }
        }
        std::vector<float> expectedAlphas = {1.0f, 0.8f};
        if (frame == 1) {
            expectedAlphas.push_back((1.0f - 40 * 0.0005f) * 0.8f);
        }
        expectedAlphas.push_back(0.83f);
        EXPECT_EQ(alphas, expectedAlphas);

        const std::vector<RecordedCall> streams = CallsOf("SetStreamSource");
        EXPECT_EQ(streams.at(0).arguments, (std::vector<DWORD>{0, backdropBuffer, 20}));
        for (size_t i = 1; i < streams.size(); ++i) {
            EXPECT_EQ(streams[i].arguments, (std::vector<DWORD>{0, imageBuffer, 20}));
        }
        for (const RecordedCall& unlock : CallsOf("Unlock")) {
            EXPECT_EQ(unlock.arguments, (std::vector<DWORD>{imageBuffer, 0, 80}));
        }
        for (const RecordedCall& shader : CallsOf("SetVertexShader")) {
            EXPECT_EQ(shader.arguments, std::vector<DWORD>{D3DFVF_XYZ | D3DFVF_TEX1});
        }
        for (const RecordedCall& draw : CallsOf("DrawPrimitive")) {
            EXPECT_EQ(draw.arguments, (std::vector<DWORD>{D3DPT_TRIANGLEFAN, 0, 2}));
        }

        // View and projection come last, for the frames that follow.
        const std::vector<RecordedCall> transforms = CallsOf("SetTransform");
        const RecordedCall& view = transforms.at(transforms.size() - 2);
        const RecordedCall& projection = transforms.back();
        ASSERT_EQ(view.arguments.at(0), static_cast<DWORD>(D3DTS_VIEW));
        ASSERT_EQ(projection.arguments.at(0), static_cast<DWORD>(D3DTS_PROJECTION));
        const D3DVECTOR eye = {0, 0, -5}, at = {0, 0, 0}, up = {0, 1, 0};
        D3DMATRIX expectedView, expectedProjection;
        LookAtMatrixLH(&expectedView, &eye, &at, &up);
        PerspectiveFovMatrixLH(&expectedProjection, 0.7853982f, 1.0f, 1.0f, 200.0f);
        ExpectMatrixNear(MatrixArgument(view), expectedView);
        ExpectMatrixNear(MatrixArgument(projection), expectedProjection);
    }
    ASSERT_EQ(frames_.size(), 2u);
    int lit = 0;
    for (const uint32_t pixel : frames_.back().pixels) {
        lit += (pixel & 0x00FFFFFF) != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, 0);  // the picture reached the window

    // Drawn with or not, both buffers and both textures go with the release.
    ForgetCalls();
    effect_->Release();
    EXPECT_EQ(CallsOf("Release").size(), 4u);
}

TEST_F(AfterimageEffectTest, AFailedLockSkipsOnlyThatSquare) {
    // The frame at 120 ms draws four copies and the current square: five locks. Case 0 fails
    // none and gives the alphas the others are held against; every case starts from an equal
    // ring and module state.
    std::vector<float> reference;
    for (unsigned failing = 0; failing <= 5; ++failing) {
        SCOPED_TRACE(failing);
        NewObject();
        ResetAfterimageModuleState();
        CreateAndForget();
        for (DWORD t = 0; t < 120; t += 40) {
            Frame(t);
        }
        if (failing > 0) {
            ASSERT_TRUE(zq::d3d8::ArmFault("Lock", failing, E_FAIL));
        }
        Frame(120);
        std::vector<float> alphas;  // the backdrop's first
        for (const RecordedCall& material : CallsOf("SetMaterial")) {
            alphas.push_back(FloatArg(material, 3));
        }
        EXPECT_EQ(CallsOf("Present").size(), 1u);
        const OperationList operations = Operations();
        ASSERT_GE(operations.size(), 4u);
        EXPECT_EQ(OperationList(operations.end() - 4, operations.end()),
                  (OperationList{"SetTransform", "SetTransform", "EndScene", "Present"}));
        if (failing == 0) {
            reference = alphas;
            ASSERT_EQ(reference.size(), 6u);
            EXPECT_EQ(reference.back(), 0.83f);
            continue;
        }
        EXPECT_EQ(zq::d3d8::InjectedFailures("Lock"), 1u);
        zq::d3d8::ClearFault("Lock");

        // The backdrop and every square but the failed one.
        EXPECT_EQ(CallsOf("DrawPrimitive").size(), 5u);
        EXPECT_EQ(CallsOf("Unlock").size(), 4u);
        std::vector<float> expected = reference;
        expected.erase(expected.begin() + failing);
        EXPECT_EQ(alphas, expected);
    }
}

// ---- Turn ------------------------------------------------------------------------------------

TEST_F(AfterimageEffectTest, TurnGoesUpBackUpAndOnOverFourPeriods) {
    CreateAndForget();
    struct Step {
        DWORD clock;
        float angle;  // in quarter turns
    };
    const Step steps[] = {
        {500, 0.25f},   // the first call: c x q for the clock's place in its period
        {1500, 0.75f},  // state 0: up
        {2100, 0.95f},  // a new period: state 1, back down
        {3000, 0.5f},   //
        {4000, 0.0f},   // state 2 from its start: up again
        {5000, 0.5f},   //
        {6000, 1.0f},   // state 3 from its start: on from a quarter turn
        {7500, 1.75f},  //
        {8100, 0.0f},   // the cycle's start, seen 100 ms late: at rest all the same
        {9000, 0.5f},   // state 0 again
        {9900, 0.95f},  //
        {10000, 1.0f},  // state 1 from its start
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.clock);
        SetVirtualTime(step.clock);
        const D3DMATRIX turn = effect_->ComputeTurn();
        EXPECT_NEAR(RollOf(turn), step.angle * QuarterTurn, 1e-5f);
        D3DMATRIX expected;
        YawPitchRollMatrix(&expected, 0.0f, 0.0f, step.angle * QuarterTurn);
        ExpectMatrixNear(turn, expected);
    }
}

TEST_F(AfterimageEffectTest, TurnOnlySeesAPeriodChangeWhenTheFractionFalls) {
    CreateAndForget();
    // More than a period between calls with the fraction still higher: the change is missed.
    const struct {
        DWORD clock;
        float angle;  // in quarter turns
    } steps[] = {{100, 0.05f}, {2500, 0.25f}, {5000, 0.5f}, {6200, 0.9f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.clock);
        SetVirtualTime(step.clock);
        EXPECT_NEAR(RollOf(effect_->ComputeTurn()), step.angle * QuarterTurn, 1e-5f);
    }
}

TEST_F(AfterimageEffectTest, TurnStaysInItsRangeAcrossTheClockWrap) {
    CreateAndForget();
    // 2^32 is no whole number of periods: the wrap reads as one early period change.
    DWORD clock = 0xFFFFF000u;
    for (int i = 0; i < 400; ++i, clock += 40) {
        SetVirtualTime(clock);
        const float angle = RollOf(effect_->ComputeTurn());
        EXPECT_GE(angle, -1e-5f);
        EXPECT_LT(angle, 2 * QuarterTurn + 1e-5f);
    }
    EXPECT_LT(clock, 0x00010000u);  // the run did cross the wrap
}

// ---- Pulse -----------------------------------------------------------------------------------

TEST_F(AfterimageEffectTest, PulseJumpsUpWithTheSoundAndSinksByATwentiethOfTheTarget) {
    CreateAndForget(6);
    const std::vector<BYTE> silence(6, 0);
    const std::vector<BYTE> oneLoud = {255, 0, 0, 0, 0, 0};  // level 55
    const std::vector<BYTE> allLoud(6, 255);                 // level 128: beyond the cap
    const auto depthOf = [](double pull) { return 1.0 - (pull + 1.0) * (pull + 1.0); };

    DWORD clock = 0;
    Frame(clock, silence.data());
    EXPECT_NEAR(CurrentDepth(), SilentDepth, 1e-6f);

    Frame(clock += 40, oneLoud.data());
    EXPECT_NEAR(CurrentDepth(), depthOf(55.0 / 120), 1e-5);
    for (int k = 1; k <= 10; ++k) {
        Frame(clock += 40, silence.data());
        EXPECT_NEAR(CurrentDepth(), depthOf(55.0 / 120 - k * 0.05 / 30), 1e-5) << k;
    }

    // Beyond 1 the pull is held at -3, but the follower keeps its height and sinks from there.
    Frame(clock += 40, allLoud.data());
    EXPECT_FLOAT_EQ(CurrentDepth(), -3.0f);
    for (int k = 1; k <= 50; ++k) {
        Frame(clock += 40, silence.data());
        const double follower = 128.0 / 120 - k * 0.05 / 30;
        EXPECT_NEAR(CurrentDepth(), depthOf(std::min(follower, 1.0)), 1e-4) << k;
    }
    // A quieter frame than the follower does not pull it down at once; a louder one lifts it.
    Frame(clock += 40, oneLoud.data());
    EXPECT_NEAR(CurrentDepth(), depthOf(128.0 / 120 - 50 * 0.05 / 30 - 0.05 * 55 / 120), 1e-4);
}

TEST_F(AfterimageEffectTest, CopiesTakeTheNearestDepthOfTheirTwoSecondWindow) {
    for (const DWORD start : StartClocks) {
        SCOPED_TRACE(start);
        ResetAfterimageModuleState();
        NewObject();
        CreateAndForget(1);

        const BYTE loud = 255;
        const BYTE quiet = 0;
        struct Step {
            DWORD after;  // ms after the start
            const BYTE* data;
            bool windowRestarts;
        };
        const Step steps[] = {{0, &quiet, true},    {300, &loud, false},  {600, &quiet, false},  {2000, &quiet, false},
                              {2001, &quiet, true}, {2500, &loud, false}, {4001, &quiet, false}, {4002, &quiet, true}};
        float nearest = 0.0f;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.after);
            Frame(start + step.after, step.data);
            const std::vector<ImageDraw> draws = ImageDraws();
            ASSERT_GE(draws.size(), 2u);
            const float z = draws.back().z;
            nearest = step.windowRestarts ? z : std::min(nearest, z);
            EXPECT_EQ(draws.front().z, nearest);  // the copy stored in this frame
            EXPECT_EQ(draws.front().alpha, 0.8f);
        }
    }
}

// ---- Ambient colour --------------------------------------------------------------------------

TEST_F(AfterimageEffectTest, AmbientColourWalksItsCycleAndCarriesAcrossRestarts) {
    CreateAndForget();
    std::vector<D3DCOLOR> colors;  // colors[f - 1] after frame f
    for (int frame = 1; frame <= 400; ++frame) {
        if (frame == 60) {
            // A restart in between changes nothing.
            NewObject();
            CreateAndForget();
        }
        Frame(static_cast<DWORD>(frame) * 2000);  // far apart: one copy at a time
        colors.push_back(AmbientOfFrame());
    }
    EXPECT_EQ(colors[0], 0x00FF0005u);
    EXPECT_EQ(colors[49], 0x00FF00FAu);  // (255, 0, 250)
    EXPECT_EQ(colors[74], 0x008200FAu);  // (130, 0, 250)
    EXPECT_EQ(colors[100], 0x008282FAu);
    for (size_t f = 101; f + 240 <= colors.size(); ++f) {
        EXPECT_EQ(colors[f - 1], colors[f - 1 + 240]) << "frame " << f;
    }
    for (size_t f = 101; f <= colors.size(); ++f) {
        for (const int shift : {16, 8, 0}) {
            const int component = static_cast<int>((colors[f - 1] >> shift) & 0xFF);
            EXPECT_GE(component, 130) << "frame " << f;
            EXPECT_LE(component, 250) << "frame " << f;
        }
        EXPECT_EQ(colors[f - 1] >> 24, 0u);
    }
    // From frame 126 on each phase moves one component by one step for 24 frames; ten phases,
    // each unlike the one before.
    const auto change = [&colors](size_t f) {  // (shift of the component, +1 or -1)
        std::pair<int, int> moved{-1, 0};
        for (const int shift : {16, 8, 0}) {
            const int before = static_cast<int>((colors[f - 2] >> shift) & 0xFF);
            const int after = static_cast<int>((colors[f - 1] >> shift) & 0xFF);
            if (before != after) {
                EXPECT_EQ(std::abs(after - before), 5) << "frame " << f;
                EXPECT_EQ(moved.first, -1) << "two components moved at frame " << f;
                moved = {shift, after > before ? 1 : -1};
            }
        }
        return moved;
    };
    for (size_t phase = 0; phase < 10; ++phase) {
        const size_t first = 126 + phase * 24;
        SCOPED_TRACE(first);
        const std::pair<int, int> moved = change(first);
        EXPECT_NE(moved.first, -1);
        for (size_t f = first + 1; f < first + 24; ++f) {
            EXPECT_EQ(change(f), moved) << "frame " << f;
        }
        EXPECT_NE(change(first + 24), moved);
    }
}

// ---- The ring --------------------------------------------------------------------------------

TEST_F(AfterimageEffectTest, FirstFrameAtClockZeroStoresIndexOneAndDrawsOnlyRealCopies) {
    CreateAndForget();
    Frame(0);
    EXPECT_EQ(effect_->NewestAfterimage(), 1u);
    const std::vector<ImageDraw> draws = ImageDraws();
    ASSERT_EQ(draws.size(), 2u);  // the one copy and the current square
    EXPECT_EQ(draws[0].alpha, 0.8f);
    ExpectMatrixNear(draws[0].world, draws[1].world);
    EXPECT_EQ(draws[0].z, draws[1].z);
}

TEST_F(AfterimageEffectTest, OneCopyIsStoredPerFrameUntilAllSixtyAreYoung) {
    for (const DWORD start : StartClocks) {
        SCOPED_TRACE(start);
        NewObject();
        CreateAndForget();
        std::vector<D3DMATRIX> turns;  // of each frame's current square
        for (UINT frame = 0; frame < 60; ++frame) {
            Frame(start + frame * 10);
            EXPECT_EQ(effect_->NewestAfterimage(), (frame + 1) % 60);
            EXPECT_EQ(CopyAlphas().size(), frame + 1);
            turns.push_back(ImageDraws().back().world);
        }
        // All 60 younger than 1750 ms: nothing is stored, all are drawn, newest first.
        Frame(start + 600);
        EXPECT_EQ(effect_->NewestAfterimage(), 0u);
        const std::vector<ImageDraw> draws = ImageDraws();
        ASSERT_EQ(draws.size(), 61u);
        for (size_t i = 0; i < 60; ++i) {
            const DWORD age = static_cast<DWORD>(10 + 10 * i);  // the newest was stored at +590
            EXPECT_NEAR(draws[i].alpha, (1.0f - static_cast<float>(age) * 0.0005f) * 0.8f, 1e-6f) << i;
            // Each copy keeps the turn of the frame that stored it.
            ExpectMatrixNear(draws[i].world, turns[59 - i]);
        }
        // The oldest, stored at +0, expires at +1750 and is the next one replaced.
        Frame(start + 1749);
        EXPECT_EQ(effect_->NewestAfterimage(), 0u);
        Frame(start + 1750);
        EXPECT_EQ(effect_->NewestAfterimage(), 1u);
        // The walk goes on from the entry just stored, so the one after it (stored at +10, the
        // oldest now) is passed over and keeps the alpha of the frame before.
        const std::vector<float> alphas = CopyAlphas();
        ASSERT_EQ(alphas.size(), 60u);
        EXPECT_EQ(alphas.front(), 0.8f);
        EXPECT_EQ(alphas.back(), (1.0f - 1739.0f * 0.0005f) * 0.8f);
    }
}

TEST_F(AfterimageEffectTest, ACopyFadesFromPointEightAndIsGoneAfterSeventeenFiftyMilliseconds) {
    const struct {
        DWORD age;
        float alpha;  // 0: no longer drawn
    } cases[] = {{0, 0.8f}, {875, 0.45f}, {1749, 0.1004f}, {1750, 0.0f}, {1751, 0.0f}, {60000, 0.0f}};
    for (const DWORD start : StartClocks) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(c.age));
            NewObject();
            CreateAndForget();
            Frame(start);
            Frame(start + c.age);
            const std::vector<float> alphas = CopyAlphas();
            ASSERT_GE(alphas.size(), 1u);
            EXPECT_EQ(alphas[0], 0.8f);  // stored in this frame
            if (c.alpha == 0.0f) {
                EXPECT_EQ(alphas.size(), 1u);
            } else {
                ASSERT_EQ(alphas.size(), 2u);
                EXPECT_NEAR(alphas[1], c.alpha, 1e-4f);
            }
        }
    }
}

TEST_F(AfterimageEffectTest, AFadedCopyStaysGoneWhenTheClockComesRoundToItsStampAgain) {
    CreateAndForget();
    Frame(0);     // stored at index 1
    Frame(3000);  // index 1 has faded; index 2 is stored
    // Nearly 2^32 ms on, the clock stands 100 ms after index 1's stamp again.
    Frame(100);
    const std::vector<float> alphas = CopyAlphas();
    EXPECT_EQ(alphas, std::vector<float>{0.8f});  // only the copy stored in this frame
}

TEST_F(AfterimageEffectTest, RingStartsEmptyWithEachObjectWhileTheModuleStateGoesOn) {
    CreateAndForget(1);
    const BYTE loud = 255;
    for (DWORD t = 0; t < 200; t += 40) {
        Frame(t, &loud);
    }
    const D3DCOLOR lastColor = AmbientOfFrame();
    const float loudDepth = CurrentDepth();
    NewObject();
    CreateAndForget(1);
    const BYTE quiet = 0;
    Frame(200, &quiet);
    EXPECT_EQ(effect_->NewestAfterimage(), 1u);
    EXPECT_EQ(CopyAlphas().size(), 1u);
    EXPECT_EQ(AmbientOfFrame(), lastColor + 5);    // blue goes on rising
    EXPECT_LT(CurrentDepth(), loudDepth + 0.01f);  // the follower sinks slowly, not to silence
    EXPECT_LT(CurrentDepth(), SilentDepth - 1.0f);
}

}  // namespace
