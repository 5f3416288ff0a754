// Effects 1 to 3 on the software device: what one frame asks of the device, how loudness picks
// colour, count and throw, and that a Create that fails anywhere holds nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effects/color_hls.h"
#include "effects/curve_fountain_effect.h"
#include "effects/fountain_effect.h"
#include "effects/loudness.h"
#include "effects/mirror_fountain_effect.h"
#include "effects/particle_fountain.h"
#include "tests/effects/effect_device_fixture.h"
#include "tests/effects/nothrow_allocation.h"

namespace {

using effect_testing::EffectDeviceTest;
using effect_testing::FailingAllocations;
using effect_testing::FloatArg;
using zq::d3d8::RecordedCall;
using OperationList = std::vector<std::string>;

constexpr FloatColor Green = {0.0f, 1.0f, 0.0f, 1.0f};
constexpr FloatColor Yellow = {1.0f, 1.0f, 0.0f, 1.0f};
constexpr FloatColor Red = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr FloatColor Black = {0.0f, 0.0f, 0.0f, 1.0f};
// Most tests pass this to Create as the data length, so only the first four bytes of a frame
// decide its level.
constexpr DWORD LevelFrameBytes = 4;
constexpr size_t FrameBufferBytes = 264;  // the manager's buffers hold at least this much

// A zero-padded frame whose first four bytes, all equal, give `level`.
std::vector<BYTE> FrameOfLevel(INT level) {
    // Searching through LoudnessLevel itself keeps the level formula out of the tests. The lowest
    // byte value that reaches the level wins, and the bytes behind the first four stay zero.
    for (int value = 0; value < 256; ++value) {
        std::vector<BYTE> frame(FrameBufferBytes, 0);
        std::fill_n(frame.begin(), LevelFrameBytes, static_cast<BYTE>(value));
        if (LoudnessLevel(frame.data(), LevelFrameBytes) == level) {
            return frame;
        }
    }
    // ADD_FAILURE does not leave the function, so a frame of the usual size still goes back and
    // the caller can read it to the end.
    ADD_FAILURE() << "no four-byte frame has level " << level;
    return std::vector<BYTE>(FrameBufferBytes, 0);
}

// The particles launched by the last update: not sparks, and not yet faded.
std::vector<const Particle*> Fresh(const ParticleFountain* fountain) {
    // The pointers are borrowed from the fountain's own list and keep its order. They point at
    // live records, whose contents change with the next update.
    std::vector<const Particle*> fresh;
    for (const Particle* p = fountain->LiveParticles(); p != nullptr; p = p->next) {
        // The exact comparison works because ageing lowers fade from 1. With a time step of zero
        // nothing ages, so particles of earlier frames would count as fresh too; callers that want
        // one frame's launch must let real time pass between frames.
        if (!p->isSpark && p->fade == 1.0f) {
            fresh.push_back(p);
        }
    }
    return fresh;
}

// The colour channels have been through a hue conversion and get a tolerance, while alpha takes no
// part in the turn and must match exactly.
bool SameColor(const FloatColor& a, const FloatColor& b) {
    return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f && a.a == b.a;
}

// The colour comes in by value, so the caller's base stays as it was. The turn goes through the
// same AdjustColorHLS with its other two adjustments at zero.
FloatColor Turned(FloatColor color, float hue) {
    AdjustColorHLS(&color, hue, 0.0f, 0.0f);
    return color;
}

// The module-wide hue angle of an effect is not known at the start of a test (other tests in
// the same process may have turned it). Each frame adds the kind's step, and the frame that
// takes it above 360 sets it to 0: that frame and the one before it, at 360, are the only two
// in a row that launch the same colour. Once they have been seen, the n-th frame after is turned
// by n steps.
class HueCount {
public:
    explicit HueCount(float step) : step_(step) {}

    // Runs `frame` (one frame that steps the angle, returning the colour it launched) until the
    // angle stands at 0.
    template <typename Frame>
    void RunToZero(Frame frame) {
        const int framesPerCircle = static_cast<int>(360.0f / step_) + 1;
        FloatColor last = frame();
        for (int i = 0; i <= framesPerCircle; ++i) {
            const FloatColor seen = frame();
            if (SameColor(seen, last)) {
                steps_ = 0;
                return;
            }
            last = seen;
        }
        ADD_FAILURE() << "the hue angle did not return to 0 within a circle";
    }

    // The angle of the next frame that steps it.
    float Next() { return static_cast<float>(++steps_) * step_; }

private:
    float step_;
    int steps_ = 0;
};

// Checks what a frame launched: how many, all in `color`, from the emitter, thrown up no faster
// than `launchSpeed`.
void ExpectLaunch(const ParticleFountain* fountain, size_t count, const FloatColor& color, float launchSpeed,
                  float floorHeight) {
    const std::vector<const Particle*> fresh = Fresh(fountain);
    ASSERT_EQ(fresh.size(), count);
    EXPECT_TRUE(SameColor(fresh[0]->color, color))
        << "(" << fresh[0]->color.r << ", " << fresh[0]->color.g << ", " << fresh[0]->color.b << ") launched, ("
        << color.r << ", " << color.g << ", " << color.b << ") expected";
    float fastest = 0.0f;
    for (const Particle* p : fresh) {
        EXPECT_EQ(std::memcmp(&p->color, &fresh[0]->color, sizeof(FloatColor)), 0);
        EXPECT_TRUE(SameColor(p->fadeColor, {1.0f, 1.0f, 1.0f, 1.0f}));
        EXPECT_EQ(p->initialPosition.x, 0.0f);
        EXPECT_EQ(p->initialPosition.y, 0.5f + floorHeight);
        EXPECT_EQ(p->initialPosition.z, 0.0f);
        EXPECT_LE(p->initialVelocity.y, launchSpeed + 1e-6f);
        fastest = std::max(fastest, p->initialVelocity.y);
    }
    if (launchSpeed == 0.0f) {
        EXPECT_EQ(fastest, 0.0f);
    } else if (count >= 20) {
        EXPECT_GT(fastest, 0.5f * launchSpeed);  // the throw follows the speed, not just stays under it
    }
}

// One step of a loudness sequence. The order of the cases matters, since effect and hue tracker
// are carried from one to the next.
struct LoudnessCase {
    INT level;
    FloatColor base;
    size_t count;
};

// One frame of `effect` at `level`, with `prepare` run before its Render; the colour of the
// first particle it launched.
template <typename Effect, typename Prepare>
FloatColor LaunchedAt(Effect* effect, INT level, Prepare prepare) {
    const std::vector<BYTE> frame = FrameOfLevel(level);
    effect->Update(frame.data(), nullptr);
    prepare(effect);
    effect->Render();
    const std::vector<const Particle*> fresh = Fresh(effect->Fountain());
    return fresh.empty() ? FloatColor{-1.0f, -1.0f, -1.0f, -1.0f} : fresh[0]->color;
}

// Feeds each case's frame to the effect, once its hue angle stands at 0, and checks what it
// launched: the case's colour turned by one more step each frame. `prepare` runs before each
// Render; `throwOf` gives the launch speed of a level.
template <typename Effect, typename Prepare, typename Throw>
void ExpectLoudnessCases(Effect* effect, float hueStep, float floorHeight, const std::vector<LoudnessCase>& cases,
                         Prepare prepare, Throw throwOf) {
    HueCount hue(hueStep);
    hue.RunToZero([&] { return LaunchedAt(effect, SilentLevel, prepare); });
    for (const LoudnessCase& c : cases) {
        SCOPED_TRACE(c.level);
        const std::vector<BYTE> frame = FrameOfLevel(c.level);
        effect->Update(frame.data(), nullptr);
        ASSERT_EQ(effect->Level(), c.level);
        prepare(effect);
        effect->Render();
        ExpectLaunch(effect->Fountain(), c.count, Turned(c.base, hue.Next()), throwOf(c.level), floorHeight);
    }
}

// ---- shared by the three kinds ---------------------------------------------------------------

struct FountainKind {
    const char* name;
    // Whether lighting is switched back to TRUE by Release and by a Create that fails on the way.
    bool restoresLighting;
    // Whether a Create refused for a null argument has already stored the data length and changed
    // the working directory.
    bool keepsDataLengthWhenRefused;
    // Two where the effect has a line buffer besides the one for its point sprites.
    size_t vertexBuffers;
    // Size of the point sprite buffer, at 16 bytes a vertex.
    DWORD pointBufferBytes;
};

// Declared without a body, so an effect type added to the list without its own specialization
// fails to link instead of running with made-up expectations.
template <typename Effect>
FountainKind KindOf();
// Room for 500 points, 8000 bytes.
template <>
FountainKind KindOf<FountainEffect>() {
    return {"fountain", true, false, 1, 500 * 16};
}
template <>
FountainKind KindOf<MirrorFountainEffect>() {
    return {"mirror fountain", true, true, 1, 500 * 16};
}
// Only 50 points, 800 bytes, which is also less than the 4224 bytes of this effect's line buffer.
template <>
FountainKind KindOf<CurveFountainEffect>() {
    return {"curve fountain", false, true, 2, 50 * 16};
}

template <typename Effect>
class FountainEffectCreateTest : public EffectDeviceTest {
protected:
    // The value the last lighting state was set to, or -1 when it was not set.
    long LastLighting() const {
        // The scan keeps the last match and covers the calls recorded since the last ForgetCalls.
        // A start of -1 tells "never set" apart from FALSE, which is 0.
        long value = -1;
        for (const RecordedCall& call : CallsOf("SetRenderState")) {
            if (call.arguments.at(0) == D3DRS_LIGHTING) {
                value = static_cast<long>(call.arguments.at(1));
            }
        }
        return value;
    }

    const FountainKind kind_ = KindOf<Effect>();
};

using FountainEffects = testing::Types<FountainEffect, MirrorFountainEffect, CurveFountainEffect>;
// Every TYPED_TEST below runs once for each of the three effects, with TypeParam as the effect;
// differences between them come from `kind` alone.
TYPED_TEST_SUITE(FountainEffectCreateTest, FountainEffects);

TYPED_TEST(FountainEffectCreateTest, ANullDeviceOrFactoryIsRefused) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir("/"), 0);
    TypeParam effect;
    EXPECT_FALSE(effect.Create(nullptr, this->device_, nullptr, LevelFrameBytes));
    EXPECT_FALSE(effect.Create(this->direct3d_, nullptr, nullptr, LevelFrameBytes));
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    ASSERT_EQ(chdir(before), 0);

    effect.Render();
    effect.Release();
    EXPECT_EQ(this->Operations(), OperationList{});
    // Effects 2 and 3 keep the data length and enter the host program's folder first.
    const std::vector<BYTE> loud = FrameOfLevel(60);
    effect.Update(loud.data(), nullptr);
    EXPECT_EQ(effect.Level(), this->kind_.keepsDataLengthWhenRefused ? 60 : SilentLevel);
    EXPECT_EQ(std::string(after) != "/", this->kind_.keepsDataLengthWhenRefused);
}

TYPED_TEST(FountainEffectCreateTest, CreateMakesTheSpriteAndBuffersAndReleaseFreesThem) {
    TypeParam effect;
    ASSERT_TRUE(effect.Create(this->direct3d_, this->device_, nullptr, LevelFrameBytes));
    EXPECT_EQ(this->CallsOf("CreateVertexBuffer").size(), this->kind_.vertexBuffers);
    const RecordedCall points = this->CallsOf("CreateVertexBuffer").back();
    EXPECT_EQ(points.arguments,
              (std::vector<DWORD>{points.arguments.at(0), this->kind_.pointBufferBytes,
                                  D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC, 0x42, D3DPOOL_DEFAULT}));
    EXPECT_EQ(this->LastLighting(), FALSE);
    const size_t held = this->ObjectsStillHeld().size();
    EXPECT_EQ(held, this->kind_.vertexBuffers + 1);  // and the sprite

    // Created already: nothing more is made.
    EXPECT_TRUE(effect.Create(this->direct3d_, this->device_, nullptr, LevelFrameBytes));
    EXPECT_EQ(this->ObjectsStillHeld().size(), held);

    effect.Release();
    EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
    EXPECT_EQ(this->LastLighting(), this->kind_.restoresLighting ? TRUE : FALSE);
    this->ForgetCalls();
    effect.Release();
    effect.Render();
    EXPECT_EQ(this->Operations(), OperationList{});
}

TYPED_TEST(FountainEffectCreateTest, AFailureAtAnyDeviceCallOfCreateLeavesNothingHeld) {
    std::set<std::string> refused;
    for (const std::string& operation : zq::d3d8::FaultableOperations()) {
        for (unsigned nth = 1; nth <= 64; ++nth) {
            SCOPED_TRACE(operation + " #" + std::to_string(nth));
            auto effect = std::make_unique<TypeParam>();
            zq::d3d8::ClearAllFaults();
            this->ForgetCalls();
            ASSERT_TRUE(zq::d3d8::ArmFault(operation.c_str(), nth, E_FAIL));
            const bool created = effect->Create(this->direct3d_, this->device_, nullptr, LevelFrameBytes);
            const bool reached = zq::d3d8::InjectedFailures(operation.c_str()) > 0;
            zq::d3d8::ClearAllFaults();
            if (!created) {
                refused.insert(operation);
                EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
                if (this->kind_.restoresLighting) {
                    EXPECT_EQ(this->LastLighting(), TRUE);
                }
                const size_t presented = this->frames_.size();
                effect->Render();
                EXPECT_EQ(this->frames_.size(), presented);
            }
            effect->Release();
            EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
            if (!reached) {
                break;
            }
        }
    }
    EXPECT_TRUE(refused.count("CreateTexture"));
    EXPECT_TRUE(refused.count("CreateVertexBuffer"));
}

TYPED_TEST(FountainEffectCreateTest, NoMemoryForTheFountainLeavesNothingHeld) {
    TypeParam effect;
    {
        FailingAllocations failing(1);
        EXPECT_FALSE(effect.Create(this->direct3d_, this->device_, nullptr, LevelFrameBytes));
    }
    EXPECT_EQ(this->ObjectsStillHeld(), std::set<DWORD>{});
    if (this->kind_.restoresLighting) {
        EXPECT_EQ(this->LastLighting(), TRUE);
    }
    EXPECT_TRUE(effect.Create(this->direct3d_, this->device_, nullptr, LevelFrameBytes));
    effect.Release();
}

// ---- frames ----------------------------------------------------------------------------------

// The operations of a frame with each fountain pass (from point sprites on to point sprites
// off) folded into one "Fountain"; the folded calls are checked on the way.
OperationList Folded(const std::vector<RecordedCall>& calls) {
    // A small state machine: enabling point sprites opens a pass and adds "Fountain", and
    // everything up to and including the call that turns point scaling off is swallowed. A frame
    // with two passes thus shows two "Fountain" entries, however many batches each needed.
    OperationList folded;
    bool inside = false;
    for (const RecordedCall& call : calls) {
        const bool state = call.operation == "SetRenderState";
        if (!inside && state && call.arguments.at(0) == D3DRS_POINTSPRITEENABLE && call.arguments.at(1) == TRUE) {
            inside = true;
            folded.push_back("Fountain");
            continue;
        }
        if (inside) {
            if (state && call.arguments.at(0) == D3DRS_POINTSCALEENABLE && call.arguments.at(1) == FALSE) {
                inside = false;
            } else if (call.operation == "DrawPrimitive") {
                // Inside a pass only point lists may be drawn.
                EXPECT_EQ(call.arguments.at(0), static_cast<DWORD>(D3DPT_POINTLIST));
            } else if (call.operation == "Unlock") {
                // The third argument is the byte count of the locked window, which must hold whole
                // 16-byte vertices.
                EXPECT_EQ(call.arguments.at(2) % 16, 0u);
            }
            continue;
        }
        folded.push_back(call.operation);
    }
    EXPECT_FALSE(inside) << "a fountain pass did not end";
    return folded;
}

struct Point {
    float x, y, z;
};

// Multiplies a row vector with w = 1 by a row-major matrix, so the translation comes from m[12] to
// m[14]. There is no division by w, which suits world and view matrices but not a projection.
Point Transform(const Point& p, const std::vector<float>& m) {
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

class FountainFrameTest : public EffectDeviceTest {
protected:
    // The matrices set for `state`, in order.
    std::vector<std::vector<float>> Matrices(D3DTRANSFORMSTATETYPE state) const {
        // Argument 0 of SetTransform is the state and arguments 1 to 16 are the matrix elements.
        // Only calls since the last ForgetCalls are seen, so tests forget first and can then take
        // at(0) as the frame's own matrix.
        std::vector<std::vector<float>> matrices;
        for (const RecordedCall& call : CallsOf("SetTransform")) {
            if (call.arguments.at(0) == static_cast<DWORD>(state)) {
                std::vector<float> m;
                for (size_t i = 1; i <= 16; ++i) {
                    m.push_back(FloatArg(call, i));
                }
                matrices.push_back(m);
            }
        }
        return matrices;
    }

    std::vector<std::vector<DWORD>> Arguments(const std::string& operation) const {
        std::vector<std::vector<DWORD>> arguments;
        for (const RecordedCall& call : CallsOf(operation)) {
            arguments.push_back(call.arguments);
        }
        return arguments;
    }

    // Exactly one clear, of the target only. The recorder keeps arguments as DWORDs, so the depth
    // of 1.0 is compared by its bits.
    void ExpectClearToBlack() const {
        const std::vector<RecordedCall> clears = CallsOf("Clear");
        ASSERT_EQ(clears.size(), 1u);
        EXPECT_EQ(clears[0].arguments,
                  (std::vector<DWORD>{D3DCLEAR_TARGET, 0x00000000, std::bit_cast<DWORD>(1.0f), 0}));
    }

    // The whole list is compared, so an extra stage state or a different order fails as well.
    void ExpectSpriteStages() const {
        EXPECT_EQ(Arguments("SetTextureStageState"),
                  (std::vector<std::vector<DWORD>>{{0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
                                                   {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
                                                   {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                                   {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}}));
    }

    // Projection of field of view `fov`, aspect 1, near 1 and far `farZ`.
    static void ExpectProjection(const std::vector<float>& m, double fov, double farZ) {
        // The scale is the cotangent of half the angle, about 2.414 for a quarter of pi. It grows
        // as the view narrows, so its tolerance grows with it. With near 1 and far 20, m[10] is
        // 20/19, about 1.0526, and m[14] its negative.
        const double cotangent = 1.0 / std::tan(fov / 2);
        EXPECT_NEAR(m[0], cotangent, 1e-4 * cotangent);
        EXPECT_NEAR(m[5], cotangent, 1e-4 * cotangent);
        EXPECT_NEAR(m[10], farZ / (farZ - 1), 1e-5);
        EXPECT_NEAR(m[14], -farZ / (farZ - 1), 1e-5);
        EXPECT_EQ(m[11], 1.0f);
        EXPECT_EQ(m[15], 0.0f);
    }

    static void ExpectNear(const Point& p, const Point& expected) {
        EXPECT_NEAR(p.x, expected.x, 1e-5);
        EXPECT_NEAR(p.y, expected.y, 1e-5);
        EXPECT_NEAR(p.z, expected.z, 1e-5);
    }

    // Two axes are enough to fix the turn: x moves to (cos, 0, -sin) and y stays where it is.
    static void ExpectTurnedAboutY(const std::vector<float>& world, double angle) {
        ExpectNear(Transform({1, 0, 0}, world),
                   {static_cast<float>(std::cos(angle)), 0.0f, static_cast<float>(-std::sin(angle))});
        ExpectNear(Transform({0, 1, 0}, world), {0, 1, 0});
    }

    // The additive, depth-write-free states around the two passes of effects 2 and 3.
    void ExpectMirrorStates() const {
        // The filter runs over all calls of the frame, those inside the fountain passes included.
        // A pass that touched blending or depth writes itself would therefore show up as an extra
        // entry.
        std::vector<std::vector<DWORD>> states;
        for (const RecordedCall& call : CallsOf("SetRenderState")) {
            const DWORD state = call.arguments.at(0);
            if (state == D3DRS_ZWRITEENABLE || state == D3DRS_ALPHABLENDENABLE || state == D3DRS_SRCBLEND ||
                state == D3DRS_DESTBLEND) {
                states.push_back(call.arguments);
            }
        }
        EXPECT_EQ(states, (std::vector<std::vector<DWORD>>{{D3DRS_ZWRITEENABLE, FALSE},
                                                           {D3DRS_ALPHABLENDENABLE, TRUE},
                                                           {D3DRS_SRCBLEND, D3DBLEND_ONE},
                                                           {D3DRS_DESTBLEND, D3DBLEND_ONE},
                                                           {D3DRS_ZWRITEENABLE, TRUE},
                                                           {D3DRS_ALPHABLENDENABLE, FALSE}}));
    }

    // The mirrored view, then the direct one: a point on the mirror plane looks the same in both,
    // and one above it appears as far below in the mirrored view.
    void ExpectMirroredViews(float mirrorHeight, float cameraHeight, float cameraDistance) const {
        // Views come in drawing order, mirrored first. With mirror 0.4, camera 0.5 and distance 5,
        // the mirror plane appears at height -0.1; a point at 0.9 appears at 0.4 in the direct
        // view and at -0.6 in the mirrored one, half a unit to either side of it.
        const std::vector<std::vector<float>> views = Matrices(D3DTS_VIEW);
        ASSERT_EQ(views.size(), 2u);
        const Point onMirror = {0.3f, mirrorHeight, 0.2f};
        const Point above = {0.0f, mirrorHeight + 0.5f, 0.0f};
        ExpectNear(Transform(onMirror, views[1]), {0.3f, mirrorHeight - cameraHeight, 0.2f + cameraDistance});
        ExpectNear(Transform(onMirror, views[0]), Transform(onMirror, views[1]));
        ExpectNear(Transform(above, views[1]), {0.0f, mirrorHeight + 0.5f - cameraHeight, cameraDistance});
        ExpectNear(Transform(above, views[0]), {0.0f, mirrorHeight - 0.5f - cameraHeight, cameraDistance});
    }

    // The id of the texture created last, or 0 if none was. Create is what records it, so this has
    // to be asked before ForgetCalls.
    DWORD TextureOf() const {
        const std::vector<RecordedCall> created = CallsOf("CreateTexture");
        return created.empty() ? 0 : created.back().arguments.at(0);
    }
};

// ---- kind 1 ----------------------------------------------------------------------------------

TEST_F(FountainFrameTest, FountainFrameInOrder) {
    FountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    // Taken now, because ForgetCalls below drops the record of the creation.
    const DWORD texture = TextureOf();
    const std::vector<BYTE> silence(FrameBufferBytes, 0);
    effect.Update(silence.data(), nullptr);
    effect.SetFrameTime(40);
    // With the clock at 1000 ms the world must stand turned by 0.5, which is checked below.
    SetVirtualTime(1000);
    ForgetCalls();
    effect.Render();

    EXPECT_EQ(Folded(Calls()),
              (OperationList{"Clear", "BeginScene", "SetTransform", "SetTransform", "SetTextureStageState",
                             "SetTextureStageState", "SetTextureStageState", "SetTextureStageState", "SetTransform",
                             "SetRenderState", "SetTexture", "Fountain", "EndScene", "Present"}));
    ExpectClearToBlack();
    ExpectSpriteStages();
    EXPECT_EQ(Arguments("SetTransform")[0][0], static_cast<DWORD>(D3DTS_WORLD));
    EXPECT_EQ(Arguments("SetTransform")[1][0], static_cast<DWORD>(D3DTS_PROJECTION));
    ExpectTurnedAboutY(Matrices(D3DTS_WORLD).at(0), 0.5);
    ExpectProjection(Matrices(D3DTS_PROJECTION).at(0), 3.14159265358979 / 4, 20.0);
    const std::vector<float> view = Matrices(D3DTS_VIEW).at(0);
    // The eye goes to the origin of view space and the point looked at lands on its z axis, at
    // their distance: 3 up and 7 forward give the root of 9 + 49, about 7.62.
    ExpectNear(Transform({0, 0, -7}, view), {0, 0, 0});
    const Point target = Transform({0, 3, 0}, view);
    ExpectNear(target, {0, 0, static_cast<float>(std::sqrt(58.0))});
    EXPECT_EQ(CallsOf("SetRenderState")[0].arguments, (std::vector<DWORD>{D3DRS_AMBIENT, 0xFFFFFFFF}));
    EXPECT_EQ(Arguments("SetTexture"), (std::vector<std::vector<DWORD>>{{0, texture}}));
    // The first frame's 35 particles, drawn where they were launched.
    EXPECT_EQ(effect.Fountain()->LiveCount(), 35u);
    const std::vector<RecordedCall> windows = CallsOf("Unlock");
    ASSERT_FALSE(windows.empty());
    // The first window starts at offset 0 and spans 1600 bytes, 100 vertices of 16, although only
    // 35 particles are alive: its size does not follow the live count.
    EXPECT_EQ(windows[0].arguments.at(1), 0u);
    EXPECT_EQ(windows[0].arguments.at(2), 1600u);
    EXPECT_EQ(frames_.size(), 1u);
    effect.Release();
}

// Quiet frames (s = level / 12 up to 2.5) are green and launch 35, middle ones yellow and 50,
// loud ones (s from 5) red and 55; s is compared at full precision, so level 30 is middle.
TEST_F(FountainFrameTest, FountainLoudnessPicksColourCountAndThrow) {
    FountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    // The levels sit on both sides of each limit: 29 gives about 2.417 and 30 gives 2.50000008,
    // just past 2.5; 59 gives about 4.917 and 60 gives 5.0000002. Rounding the product to float
    // would turn 30 into exactly 2.5 and so into a quiet frame. The last case returns to 29 to
    // show that loud frames leave nothing behind.
    ExpectLoudnessCases(
        &effect, 1.25f, 0.4f,
        {{4, Green, 35},
         {29, Green, 35},
         {30, Yellow, 50},
         {59, Yellow, 50},
         {60, Red, 55},
         {100, Red, 55},
         {29, Green, 35}},
        // Everything of the last frame has landed and burst out.
        [](FountainEffect* e) { e->SetFrameTime(2000); },
        [](INT level) { return static_cast<float>(level * 0.083333336); });
    effect.Release();
}

// The hue angle steps 1.25 degrees a frame; the frame that takes it above 360 sets it to 0.
TEST_F(FountainFrameTest, TheHueAnglePasses360OnceAndReturnsTo0) {
    FountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    const auto frame = [&] {
        return LaunchedAt(&effect, SilentLevel, [](FountainEffect* e) { e->SetFrameTime(2000); });
    };
    HueCount hue(1.25f);
    hue.RunToZero(frame);
    for (int step = 1; step <= 286; ++step) {
        frame();  // 1.25 to 357.5
    }
    for (const float angle : {358.75f, 360.0f, 0.0f, 1.25f, 2.5f}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(SameColor(frame(), Turned(Green, angle)));
    }
    effect.Release();
}

TEST_F(FountainFrameTest, FrameTimesBecomeParticleSteps) {
    // Neither effect is created: the frame time needs no device.
    FountainEffect fountain;
    MirrorFountainEffect mirror;
    EXPECT_EQ(fountain.FrameSeconds(), 0.1f);
    EXPECT_EQ(mirror.FrameSeconds(), 0.2f);
    const struct {
        // The mirror fountain takes 10 ms off and stops at zero, so 40 becomes 0.03 s while 10 and
        // 5 both become 0. INT_MIN is in the list because taking 10 from it does not fit an INT.
        INT milliseconds;
        float fountainSeconds;
        float mirrorSeconds;  // 10 ms less
    } cases[] = {{40, 0.04f, 0.03f}, {1000, 1.0f, 0.99f}, {10, 0.01f, 0.0f},    {5, 0.005f, 0.0f},
                 {0, 0.0f, 0.0f},    {-30, 0.0f, 0.0f},   {INT_MIN, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        fountain.SetFrameTime(c.milliseconds);
        mirror.SetFrameTime(c.milliseconds);
        EXPECT_NEAR(fountain.FrameSeconds(), c.fountainSeconds, 1e-7f);
        EXPECT_NEAR(mirror.FrameSeconds(), c.mirrorSeconds, 1e-7f);
        EXPECT_GE(mirror.FrameSeconds(), 0.0f);
    }
}

TEST_F(FountainFrameTest, DataLengthZeroIsSilence) {
    FountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, 0));
    // The loudest possible bytes, so that reading even one of them would lift the level.
    const std::vector<BYTE> loud(FrameBufferBytes, 255);
    effect.Update(loud.data(), nullptr);
    EXPECT_EQ(effect.Level(), SilentLevel);
    effect.Release();
}

// ---- kinds 2 and 3: a failed pass ------------------------------------------------------------

class FailedPassTest : public FountainFrameTest {
protected:
    // A frame whose `failingLock`-th lock fails, in the mirrored pass: the direct pass is still
    // set up and drawn, and, for kind 3, the line; the frame is shown.
    template <typename Effect>
    void ExpectDirectPassAfterAFailedMirroredOne(Effect* effect, unsigned failingLock, bool drawsLine) {
        const std::vector<BYTE> silence(FrameBufferBytes, 0);
        effect->Update(silence.data(), nullptr);
        ForgetCalls();
        ASSERT_TRUE(zq::d3d8::ArmFault("Lock", failingLock, E_FAIL));
        effect->Render();
        EXPECT_EQ(zq::d3d8::InjectedFailures("Lock"), 1u);
        zq::d3d8::ClearAllFaults();
        size_t points = 0;
        size_t lines = 0;
        for (const RecordedCall& call : CallsOf("DrawPrimitive")) {
            EXPECT_EQ(call.result, D3D_OK);
            points += call.arguments.at(0) == D3DPT_POINTLIST ? 1 : 0;
            lines += call.arguments.at(0) == D3DPT_LINESTRIP ? 1 : 0;
        }
        EXPECT_GE(points, 1u) << "the direct pass";
        EXPECT_EQ(lines, drawsLine ? 1u : 0u);
        EXPECT_EQ(Matrices(D3DTS_VIEW).size(), 2u);
        const std::vector<std::string> operations = Operations();
        ASSERT_GE(operations.size(), 2u);
        EXPECT_EQ(operations[operations.size() - 2], "EndScene");
        EXPECT_EQ(operations.back(), "Present");
    }
};

TEST_F(FailedPassTest, AFailedMirroredPassStillDrawsTheDirectOneAndTheLine) {
    MirrorFountainEffect mirror;
    ASSERT_TRUE(mirror.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    ExpectDirectPassAfterAFailedMirroredOne(&mirror, 1, false);  // the fountain's first lock
    mirror.Release();
    CurveFountainEffect curve;
    ASSERT_TRUE(curve.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    ExpectDirectPassAfterAFailedMirroredOne(&curve, 2, true);  // the one after the line's own
    curve.Release();
}

// ---- kind 2 ----------------------------------------------------------------------------------

class MirrorFountainTest : public FountainFrameTest {
protected:
    void SetUp() override {
        FountainFrameTest::SetUp();
        ASSERT_TRUE(effect_.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    }
    void TearDown() override {
        effect_.Release();
        FountainFrameTest::TearDown();
    }

    void Frame(INT level, INT milliseconds = 2000) { FrameOf(&effect_, level, milliseconds); }

    static FloatColor FrameOf(MirrorFountainEffect* target, INT level, INT milliseconds = 2000) {
        return LaunchedAt(target, level, [&](MirrorFountainEffect* e) { e->SetFrameTime(milliseconds); });
    }

    // Brings the kind's module-wide hue angle to 0 through an effect of its own, so that
    // `effect`'s range is left as it was made: a silent frame, then the loudest four-byte frames,
    // which stand at the top of the range and step the angle every time.
    void RunHueToZero(HueCount* hue) {
        MirrorFountainEffect other;
        ASSERT_TRUE(other.Create(direct3d_, device_, nullptr, LevelFrameBytes));
        FrameOf(&other, SilentLevel);
        hue->RunToZero([&] { return FrameOf(&other, 106); });
        other.Release();
    }

    MirrorFountainEffect effect_;
};

TEST_F(MirrorFountainTest, FrameInOrder) {
    const DWORD texture = TextureOf();
    // The clock is at 2000 ms here for the same turn of 0.5 that effect 1 reaches at 1000 ms.
    SetVirtualTime(2000);
    ForgetCalls();
    Frame(SilentLevel);
    // Two passes share one set of blend states. Between them only the view and the texture are set
    // again, and the last two render states undo depth write and blending before the scene ends.
    EXPECT_EQ(Folded(Calls()), (OperationList{"Clear",
                                              "BeginScene",
                                              "SetTransform",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetTransform",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetTransform",
                                              "SetTexture",
                                              "Fountain",
                                              "SetTransform",
                                              "SetTexture",
                                              "Fountain",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "EndScene",
                                              "Present"}));
    ExpectClearToBlack();
    ExpectSpriteStages();
    ExpectMirrorStates();
    const std::vector<std::vector<DWORD>> transforms = Arguments("SetTransform");
    EXPECT_EQ(transforms[0][0], static_cast<DWORD>(D3DTS_PROJECTION));
    EXPECT_EQ(transforms[1][0], static_cast<DWORD>(D3DTS_WORLD));
    ExpectTurnedAboutY(Matrices(D3DTS_WORLD).at(0), 0.5);
    ExpectMirroredViews(0.4f, 0.5f, 5.0f);
    EXPECT_EQ(Arguments("SetTexture"), (std::vector<std::vector<DWORD>>{{0, texture}, {0, texture}}));
    ASSERT_EQ(frames_.size(), 1u);
}

TEST_F(MirrorFountainTest, TheFrameIsPlacedInTheRecentLoudnessRange) {
    HueCount hue(1.25f);
    RunHueToZero(&hue);
    // A fresh effect's first frame sets both range ends to its level: plain green, no throw,
    // no hue step.
    Frame(SilentLevel);
    EXPECT_EQ(effect_.RangeLow(), SilentLevel);
    EXPECT_EQ(effect_.RangeHigh(), SilentLevel);
    ExpectLaunch(effect_.Fountain(), 50, Green, 0.0f, 0.5f);

    // The ends creep inward on every fifth frame, counted module-wide; wait for one (the range
    // stays empty until then, and the hue still). That frame sits in the middle of the range
    // (q = 3): yellow.
    for (int frame = 0; frame < 5 && effect_.RangeLow() == SilentLevel; ++frame) {
        Frame(SilentLevel);
    }
    ASSERT_EQ(effect_.RangeLow(), SilentLevel + 1);
    ASSERT_EQ(effect_.RangeHigh(), SilentLevel - 1);
    ExpectLaunch(effect_.Fountain(), 50, Turned(Yellow, hue.Next()), 3.0f, 0.5f);

    // The next four frames move no end inward. Low stays 5; each level sets or meets high 30.
    const struct {
        INT level;
        FloatColor base;
        size_t count;
        float q;
    } cases[] = {
        {30, Red, 70, 6.0f},     // at the top of the range
        {5, Green, 50, 0.0f},    // at the bottom
        {25, Yellow, 50, 4.8f},  // just under 5
        {26, Red, 70, 5.04f},    // just over
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        Frame(c.level);
        EXPECT_EQ(effect_.RangeLow(), 5);
        EXPECT_EQ(effect_.RangeHigh(), 30);
        ExpectLaunch(effect_.Fountain(), c.count, Turned(c.base, hue.Next()), c.q, 0.5f);
    }
    // The fifth: both ends one step inward.
    Frame(20);
    EXPECT_EQ(effect_.RangeLow(), 6);
    EXPECT_EQ(effect_.RangeHigh(), 29);
}

// A fifth frame whose level is the range's low end moves that end one past it: the place q is
// then below 0, used as it is, and throws the particles downward.
TEST_F(MirrorFountainTest, AFrameBelowTheRangeThrowsDownward) {
    HueCount hue(1.25f);
    RunHueToZero(&hue);
    // Silent frames until a fifth one (counted module-wide) moves the ends inward: 5 and 3.
    Frame(SilentLevel);
    for (int frame = 0; frame < 5 && effect_.RangeLow() == SilentLevel; ++frame) {
        Frame(SilentLevel);
    }
    ASSERT_EQ(effect_.RangeLow(), SilentLevel + 1);
    hue.Next();
    Frame(30);  // the range is now 5 to 30
    hue.Next();
    for (int frame = 0; frame < 3; ++frame) {
        Frame(5);
        hue.Next();
    }
    EXPECT_EQ(effect_.RangeLow(), 5);
    Frame(5);  // the next fifth frame: the range becomes 6 to 29, above the level
    ASSERT_EQ(effect_.RangeLow(), 6);
    ASSERT_EQ(effect_.RangeHigh(), 29);
    const float q = static_cast<float>(-1.0 / 23.0 * 6.0);
    const std::vector<const Particle*> fresh = Fresh(effect_.Fountain());
    ASSERT_EQ(fresh.size(), 50u);  // green, and as many as at the bottom of the range
    EXPECT_TRUE(SameColor(fresh[0]->color, Turned(Green, hue.Next())));
    float lowest = 0.0f;
    for (const Particle* p : fresh) {
        EXPECT_LE(p->initialVelocity.y, 0.0f);
        EXPECT_GE(p->initialVelocity.y, q - 1e-6f);
        lowest = std::min(lowest, p->initialVelocity.y);
    }
    EXPECT_LT(lowest, 0.5f * q);
}

TEST_F(MirrorFountainTest, LoudFramesNarrowTheViewAtOnceAndQuietOnesWidenItSlowly) {
    const std::vector<BYTE> loud(FrameBufferBytes, 255);
    MirrorFountainEffect wide;  // reads all 264 bytes: the loudest frame of any test
    ASSERT_TRUE(wide.Create(direct3d_, device_, nullptr, FrameBufferBytes));
    wide.Update(loud.data(), nullptr);
    // The zoom is a thirtieth of the level, and the field of view is pi / (zoom + 1.5), so a
    // louder frame narrows it. The first frame must already show the full value.
    const float loudZoom = static_cast<float>(wide.Level()) * 0.033333335f;
    ForgetCalls();
    wide.Render();
    ExpectProjection(Matrices(D3DTS_PROJECTION).at(0), 3.1415927 / static_cast<double>(loudZoom + 1.5f), 10.0);

    const float quietZoom = static_cast<float>(SilentLevel) * 0.033333335f;
    const std::vector<BYTE> silence(FrameBufferBytes, 0);
    wide.Update(silence.data(), nullptr);
    // Tracks by hand what the effect should hold: each quiet frame takes off a twentieth of the
    // quiet zoom. At level 4 that zoom is about 0.133, so a frame lowers the value by about 0.0067
    // and three frames by 0.02. One Update is enough, as the level stands until the next.
    float follower = loudZoom;
    for (int frame = 0; frame < 3; ++frame) {
        follower -= 0.05f * quietZoom;
        ForgetCalls();
        wide.Render();
        ExpectProjection(Matrices(D3DTS_PROJECTION).at(0), 3.1415927 / static_cast<double>(follower + 1.5f), 10.0);
    }
    wide.Release();
}

TEST_F(MirrorFountainTest, UnderTenMillisecondsNothingMovesButParticlesAreStillLaunched) {
    Frame(SilentLevel, 5);
    const std::vector<const Particle*> first = Fresh(effect_.Fountain());
    ASSERT_EQ(first.size(), 50u);
    const Particle before = *first.back();
    Frame(SilentLevel, 5);
    EXPECT_EQ(effect_.Fountain()->LiveCount(), 100u);
    const Particle& after = *first.back();  // records stay where they are
    EXPECT_EQ(std::memcmp(&after.position, &before.position, sizeof(D3DVECTOR)), 0);
    EXPECT_EQ(after.fade, 1.0f);
}

// ---- kind 3 ----------------------------------------------------------------------------------

class CurveFountainTest : public FountainFrameTest {
protected:
    // Brings the kind's module-wide hue angle to 0 through an effect of its own, with silent
    // frames.
    void RunHueToZero(HueCount* hue) {
        CurveFountainEffect other;
        ASSERT_TRUE(other.Create(direct3d_, device_, nullptr, LevelFrameBytes));
        hue->RunToZero([&] { return LaunchedAt(&other, SilentLevel, [](CurveFountainEffect*) {}); });
        other.Release();
    }

    // The line as the last upload of its 4224-byte buffer left it.
    std::vector<ColoredVertex> LineUploaded() const {
        // Returns the first matching upload since the last ForgetCalls, so a test has to forget
        // the calls before each Render it wants to look at. The line is told apart by its size:
        // 264 points of 16 bytes are 4224, more than the 800-byte point buffer can lock.
        for (const RecordedCall& call : CallsOf("Unlock")) {
            if (call.arguments.at(2) == CurveFountainEffect::BufferBytes) {
                std::vector<ColoredVertex> line(CurveFountainEffect::PointCount);
                EXPECT_EQ(call.data.size(), CurveFountainEffect::BufferBytes);
                // Copies no more than was recorded; points beyond a short upload stay zero.
                std::memcpy(line.data(), call.data.data(),
                            std::min<size_t>(call.data.size(), CurveFountainEffect::BufferBytes));
                return line;
            }
        }
        // The empty result is why callers assert a size of 264 before they index into the line.
        ADD_FAILURE() << "the line was not uploaded";
        return {};
    }
};

TEST_F(CurveFountainTest, FrameInOrder) {
    CurveFountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    const DWORD texture = TextureOf();
    // The line buffer is the first one Create makes, and its id is needed below to recognise the
    // upload and the stream source.
    const DWORD line = CallsOf("CreateVertexBuffer").at(0).arguments.at(0);
    EXPECT_EQ(CallsOf("CreateVertexBuffer").at(0).arguments,
              (std::vector<DWORD>{line, 4224, 0, 0x42, D3DPOOL_DEFAULT}));
    // A clock well away from zero, so that the unturned world checked below shows that time has no
    // influence.
    SetVirtualTime(5000);
    ForgetCalls();
    effect.Render();

    // The single Unlock before BeginScene is the line's upload. The line itself is drawn after
    // both passes, once blending is off again.
    EXPECT_EQ(Folded(Calls()), (OperationList{"Clear",
                                              "Unlock",
                                              "BeginScene",
                                              "SetTransform",
                                              "SetTransform",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetTextureStageState",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetTransform",
                                              "SetTexture",
                                              "Fountain",
                                              "SetTransform",
                                              "SetTexture",
                                              "Fountain",
                                              "SetRenderState",
                                              "SetRenderState",
                                              "SetTexture",
                                              "SetStreamSource",
                                              "SetVertexShader",
                                              "DrawPrimitive",
                                              "EndScene",
                                              "Present"}));
    ExpectClearToBlack();
    EXPECT_EQ(CallsOf("Unlock").at(0).arguments, (std::vector<DWORD>{line, 0, 4224}));
    ExpectSpriteStages();
    ExpectMirrorStates();
    const std::vector<std::vector<DWORD>> transforms = Arguments("SetTransform");
    EXPECT_EQ(transforms[0][0], static_cast<DWORD>(D3DTS_WORLD));
    EXPECT_EQ(transforms[1][0], static_cast<DWORD>(D3DTS_PROJECTION));
    ExpectTurnedAboutY(Matrices(D3DTS_WORLD).at(0), 0.0);  // the clock plays no part
    ExpectProjection(Matrices(D3DTS_PROJECTION).at(0), 3.14159265358979 / 4, 10.0);
    // Camera and mirror are at the same height here, so the mirror plane appears at height 0 in
    // both views.
    ExpectMirroredViews(0.1f, 0.1f, 1.0f);
    // The sprite is bound for each pass and then taken off stage 0, so the line is drawn without a
    // texture.
    EXPECT_EQ(Arguments("SetTexture"), (std::vector<std::vector<DWORD>>{{0, texture}, {0, texture}, {0, 0}}));
    EXPECT_EQ(Arguments("SetStreamSource").back(), (std::vector<DWORD>{0, line, 16}));
    EXPECT_EQ(Arguments("SetVertexShader").back(), std::vector<DWORD>{0x42});
    // A strip through 264 points has 263 segments.
    EXPECT_EQ(Arguments("DrawPrimitive").back(), (std::vector<DWORD>{D3DPT_LINESTRIP, 0, 263}));
    EXPECT_EQ(frames_.size(), 1u);
    effect.Release();
}

// s = level / 10, compared at full precision: under 5 two green particles, from 5 to 10 twenty
// black ones, above 10 (level 100 on) 38 red ones; all thrown at speed 1.
TEST_F(CurveFountainTest, LoudnessPicksColourAndCount) {
    // No frame time is set, so the particles must age by the effect's own step for Fresh to see
    // one launch at a time. The black frames tell the tracker nothing about the hue but still step
    // it, which the red and green cases after them depend on.
    CurveFountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    ExpectLoudnessCases(
        &effect, 1.0f, 0.5f,
        {{4, Green, 2}, {49, Green, 2}, {50, Black, 20}, {99, Black, 20}, {100, Red, 38}, {49, Green, 2}},
        [](CurveFountainEffect*) {}, [](INT) { return 1.0f; });
    effect.Release();
}

TEST_F(CurveFountainTest, TheLineFollowsTheFirstBytesInTheLastFramesColour) {
    constexpr DWORD Length = 100;
    HueCount hue(1.0f);
    RunHueToZero(&hue);
    CurveFountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, Length));
    std::vector<BYTE> frame(FrameBufferBytes, 200);  // beyond the data length: never read
    frame[0] = 255;
    frame[1] = 0;
    frame[99] = 40;
    effect.Update(frame.data(), nullptr);
    ForgetCalls();
    effect.Render();
    std::vector<ColoredVertex> line = LineUploaded();
    ASSERT_EQ(line.size(), 264u);
    EXPECT_NEAR(line[0].y, 0.6375f, 1e-6);
    EXPECT_EQ(line[1].y, 0.0f);
    EXPECT_NEAR(line[99].y, 0.1f, 1e-6);
    for (size_t i = 0; i < line.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < Length) {
            EXPECT_NEAR(line[i].x, static_cast<float>(i) / 264 - 0.5f, 1e-6);
        } else {
            EXPECT_EQ(line[i].x, 0.0f);  // never placed: the line runs back to the origin
            EXPECT_EQ(line[i].y, 0.0f);
        }
        EXPECT_EQ(line[i].z, 0.0f);
        EXPECT_EQ(line[i].color, 0u);  // the first frame draws the zeroed colours
    }
    // The loud start launched red turned by the frame's hue angle, one step from 0, and gave
    // the line red turned by the same angle, packed with alpha 0.
    ASSERT_GE(effect.Level(), 100);
    EXPECT_TRUE(SameColor(Fresh(effect.Fountain()).at(0)->color, Turned(Red, hue.Next())));
    const FloatColor turned = Turned(Red, 1.0f);
    const D3DCOLOR expected = (static_cast<D3DCOLOR>(turned.r * 255.0f) << 16) |
                              (static_cast<D3DCOLOR>(turned.g * 255.0f) << 8) |
                              static_cast<D3DCOLOR>(turned.b * 255.0f);
    ForgetCalls();
    effect.Render();
    line = LineUploaded();
    ASSERT_EQ(line.size(), 264u);
    for (const ColoredVertex& point : line) {
        EXPECT_EQ(point.color, expected);
    }
    EXPECT_NE(expected, 0u);
    effect.Release();
}

TEST_F(CurveFountainTest, OnlyTheFirst264BytesShapeTheLineButAllCountForLoudness) {
    constexpr DWORD Length = 300;
    CurveFountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, Length));
    std::vector<BYTE> frame(Length, 0);
    // Byte 263 is the last one with a point of its own; byte 299 has none and can be noticed only
    // through the level.
    frame[263] = 255;
    frame[299] = 255;
    effect.Update(frame.data(), nullptr);
    EXPECT_EQ(effect.Level(), LoudnessLevel(frame.data(), Length));
    // Shows that the bytes from 264 on were counted: the same frame cut at 264 is quieter.
    EXPECT_GT(effect.Level(), LoudnessLevel(frame.data(), 264));
    ForgetCalls();
    effect.Render();
    const std::vector<ColoredVertex> line = LineUploaded();
    ASSERT_EQ(line.size(), 264u);
    // 263/264 - 0.5 is about 0.496, so the last point stops just short of the right end.
    EXPECT_NEAR(line[263].x, 263.0f / 264 - 0.5f, 1e-6);
    EXPECT_NEAR(line[263].y, 0.6375f, 1e-6);
    effect.Update(nullptr, frame.data());  // no data: nothing changes
    EXPECT_EQ(effect.Level(), LoudnessLevel(frame.data(), Length));
    effect.Release();
}

TEST_F(CurveFountainTest, AFailedLineLockClearsButNeitherDrawsNorPresents) {
    CurveFountainEffect effect;
    ASSERT_TRUE(effect.Create(direct3d_, device_, nullptr, LevelFrameBytes));
    ForgetCalls();
    // The line is uploaded ahead of the scene, so the first Lock of the frame is the line's and
    // not that of a fountain pass.
    ASSERT_TRUE(zq::d3d8::ArmFault("Lock", 1, E_FAIL));
    effect.Render();
    EXPECT_EQ(Operations(), (OperationList{"Clear"}));
    EXPECT_TRUE(frames_.empty());
    // Render gives up before the fountain is updated, so the lost frame launches no particles
    // either.
    EXPECT_EQ(effect.Fountain()->LiveCount(), 0u);  // nor fed
    effect.Release();
}

}  // namespace
