/*
 * Drives ParticleFountain through Update, which moves, bursts and launches particles, and Render,
 * which streams them to the device as points, and checks both against independent calculations. A
 * recording device stands in for Direct3D: the fixture turns its call log into lock windows, draws
 * and vertices that can be compared whole. The tests lean on state outside the fountain: the
 * module random sequence, which is reset to replay a launch, the counters of the replaced
 * non-throwing operator new, and a particle clock common to the fountains. Because the log keeps
 * growing, a test clears it before the step it wants to examine.
 */
#include "effects/particle_fountain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/module_random.h"
#include "effects/vertex_types.h"
#include "tests/effects/nothrow_allocation.h"
#include "tests/effects/recording_device.h"

namespace {

using effect_testing::FailingAllocations;
using effect_testing::ForgetNothrowAllocations;
using effect_testing::NothrowAllocations;
using Methods = std::vector<std::string>;

constexpr FloatColor Red = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr FloatColor White = {1.0f, 1.0f, 1.0f, 1.0f};
// Passed to each fountain as its floor height. A launch starts at the emitter's height plus this
// value, so an emitter at y = 0 puts a particle exactly on the floor, at 0.5.
constexpr float Floor = 0.5f;
// Launched from here a particle falls for seconds before it reaches the floor.
constexpr D3DVECTOR High = {0.0f, 100.0f, 0.0f};
// Launched from here (at the floor) a particle dies at its first move.
constexpr D3DVECTOR Ground = {0.0f, 0.0f, 0.0f};

// Copies the linked list into a vector, in list order and with sparks included, unlike LiveCount.
// The pointers still belong to the fountain, and an Update may retire and reuse their records, so
// take a fresh list after each Update.
std::vector<const Particle*> Live(const ParticleFountain& fountain) {
    std::vector<const Particle*> particles;
    for (const Particle* p = fountain.LiveParticles(); p != nullptr; p = p->next) {
        particles.push_back(p);
    }
    return particles;
}

size_t SparksOf(const ParticleFountain& fountain) {
    size_t sparks = 0;
    for (const Particle* p : Live(fountain)) {
        sparks += p->isSpark ? 1 : 0;
    }
    return sparks;
}

// Trail points by squared speed: 2 below 1, then one more at each of these limits.
UINT ExpectedTrail(const D3DVECTOR& v) {
    // The sum is made in float and only then widened. The limits are the squares of the speeds 1,
    // 2, 3, 3.5, 4 and 4.5, so a particle falling at 3.2 has 10.24, passes 1, 4 and 9, stops at
    // 12.25 and gets 5 points. Past the last limit the count stays at 8.
    const double s2 = static_cast<double>(v.x * v.x + v.y * v.y + v.z * v.z);
    const double limits[] = {1.0, 4.0, 9.0, 12.25, 16.0, 20.25};
    UINT n = 2;
    for (const double limit : limits) {
        if (s2 < limit) {
            break;
        }
        ++n;
    }
    return n;
}

// The factor is 1/32767, so a draw of 32767 gives about 1. Each call uses up one number of the
// module sequence, so callers must make their calls in the order in which Update draws.
float Unit() { return static_cast<float>(ModuleRandom()) * 3.0518509e-05f; }

// One recorded lock, with offset and size in bytes. Divide by 16, the vertex size, to compare it
// with a Draw, whose start and count are in points.
struct Window {
    DWORD offset;
    DWORD size;
    DWORD flags;
    bool operator==(const Window&) const = default;
};

struct Draw {
    DWORD type;
    DWORD start;
    DWORD count;
    bool operator==(const Draw&) const = default;
};

class ParticleFountainTest : public testing::Test {
protected:
    // Makes each test launch the same particles whichever tests ran before it in the process.
    void SetUp() override { ResetModuleRandom(); }

    // Hands out a fountain that has its buffer and an empty call log, so later checks see only
    // what Render does. The fountain still refers to device_ and must be destroyed first, which
    // holds for a local in a test body.
    std::unique_ptr<ParticleFountain> Make(UINT batchSize, UINT capacity) {
        auto fountain = std::make_unique<ParticleFountain>(batchSize, capacity, Floor);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_EQ(fountain->CreateDeviceObjects(&device_), S_OK);
        device_.ForgetCalls();
        return fountain;
    }

    std::vector<Window> Locks() const {
        std::vector<Window> windows;
        for (const RecordedCall& call : device_.CallsOf("VertexBuffer::Lock")) {
            windows.push_back({call.args.at(0), call.args.at(1), call.args.at(2)});
        }
        return windows;
    }

    std::vector<Draw> Draws() const {
        std::vector<Draw> draws;
        for (const RecordedCall& call : device_.CallsOf("DrawPrimitive")) {
            draws.push_back({call.args.at(0), call.args.at(1), call.args.at(2)});
        }
        return draws;
    }

    // In a point list one primitive is one vertex, so the primitive counts add up to the points
    // drawn.
    UINT PointsDrawn() const {
        UINT points = 0;
        for (const Draw& draw : Draws()) {
            points += draw.count;
        }
        return points;
    }

    // The points the last unlock left in the buffer, from vertex `first` on.
    std::vector<ColoredVertex> PointsAt(UINT first, UINT count) const {
        // Needs at least one recorded unlock, so call it after a Render that got as far as
        // unlocking. `first` counts from the start of the whole buffer, not of the last window: a
        // caller reading a later window must add that window's start.
        const std::vector<RecordedCall> unlocks = device_.CallsOf("VertexBuffer::Unlock");
        const std::vector<BYTE>& bytes = unlocks.back().bytes;
        std::vector<ColoredVertex> points(count);
        EXPECT_LE((first + count) * sizeof(ColoredVertex), bytes.size());
        std::memcpy(points.data(), bytes.data() + first * sizeof(ColoredVertex), count * sizeof(ColoredVertex));
        return points;
    }

    RecordingDevice device_;
};

TEST_F(ParticleFountainTest, MakesADynamicPointBufferAndReleasesItOnce) {
    ParticleFountain fountain(100, 500, Floor);
    EXPECT_EQ(device_.Methods(), Methods{});  // the constructor creates nothing
    ASSERT_EQ(fountain.CreateDeviceObjects(&device_), S_OK);
    ASSERT_EQ(device_.Methods(), Methods{"CreateVertexBuffer"});
    // The size comes from the capacity of 500 points and not from the batch size of 100: 500 x 16
    // = 8000 bytes. The dynamic usage is what permits the discard and no-overwrite locks that
    // Render relies on, and Direct3D accepts it only in the default pool.
    EXPECT_EQ(device_.CallsOf("CreateVertexBuffer")[0].args,
              (std::vector<DWORD>{500 * 16, D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC, 0x42,
                                  D3DPOOL_DEFAULT}));
    EXPECT_EQ(fountain.ReleaseDeviceObjects(), S_OK);
    // A second release must succeed and do nothing; the count of one Release call below proves
    // that the buffer was not released twice.
    EXPECT_EQ(fountain.ReleaseDeviceObjects(), S_OK);
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
    EXPECT_EQ(device_.CallsOf("VertexBuffer::Release").size(), 1u);
}

TEST_F(ParticleFountainTest, AnyBufferFailureIsEFail) {
    device_.FailCall("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    ParticleFountain fountain(100, 500, Floor);
    // The device's own error code is not passed on here, unlike in Render, which returns it
    // unchanged.
    EXPECT_EQ(fountain.CreateDeviceObjects(&device_), E_FAIL);
    device_.StopFailing("CreateVertexBuffer");

    // Sizes the device could not be asked for are refused before it is.
    device_.ForgetCalls();
    ParticleFountain empty(1, 0, Floor);
    // 0x10000000 points of 16 bytes are 0x100000000 bytes, which wraps to 0 in 32 bits. The size
    // has to be checked before the multiplication is trusted.
    ParticleFountain huge(1, 0x10000000, Floor);
    EXPECT_EQ(empty.CreateDeviceObjects(&device_), E_FAIL);
    EXPECT_EQ(huge.CreateDeviceObjects(&device_), E_FAIL);
    EXPECT_EQ(fountain.CreateDeviceObjects(nullptr), E_FAIL);
    EXPECT_EQ(device_.Methods(), Methods{});
}

TEST_F(ParticleFountainTest, DestructionReleasesTheBuffer) {
    {
        // The inner scope runs the destructor before the buffers are counted. The Update gives it
        // live particles to dispose of as well.
        ParticleFountain fountain(100, 500, Floor);
        ASSERT_EQ(fountain.CreateDeviceObjects(&device_), S_OK);
        ASSERT_EQ(fountain.CreateDeviceObjects(&device_), S_OK);  // the first buffer is not leaked
        fountain.Update(0.0f, 20, Red, White, 1.0f, High);
    }
    EXPECT_EQ(device_.LiveVertexBuffers(), 0);
}

TEST_F(ParticleFountainTest, RenderWithoutABufferOrWithABatchThatCannotFitDrawsNothing) {
    ParticleFountain unmade(100, 500, Floor);
    EXPECT_EQ(unmade.Render(&device_), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_.Methods(), Methods{});
    // A batch of 0 has room for no point, and one of 501 is larger than the whole buffer of 500,
    // so no window could ever hold it. Render must refuse before it changes any render state,
    // hence the empty call log.
    for (const UINT batch : {0u, 501u}) {
        SCOPED_TRACE(batch);
        auto fountain = Make(batch, 500);
        fountain->Update(0.0f, 5, Red, White, 1.0f, High);
        EXPECT_EQ(fountain->Render(&device_), D3DERR_INVALIDCALL);
        EXPECT_EQ(device_.Methods(), Methods{});
    }
}

TEST_F(ParticleFountainTest, LaunchesFromTheEmitterAboveTheFloorInsideTheCone) {
    ParticleFountain fountain(100, 500, Floor);
    const FloatColor color = {0.25f, 0.5f, 0.75f, 1.0f};
    const FloatColor fade = {0.0f, 0.0f, 1.0f, 0.5f};
    ASSERT_EQ(fountain.Update(0.0f, 3, color, fade, 4.0f, {1.0f, 2.0f, 3.0f}), S_OK);
    ASSERT_EQ(fountain.LiveCount(), 3u);

    // Newest first; each draws azimuth, tilt, then the share of the launch speed.
    const std::vector<const Particle*> particles = Live(fountain);
    // Rewinds the sequence that Update has just used, so that the loop below can draw the same
    // numbers again.
    ResetModuleRandom();
    // The list is newest first while the numbers were drawn oldest first, so the walk runs from
    // the back: 2, 1, 0. Testing before decrementing lets the unsigned index end cleanly at 0.
    for (size_t i = particles.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        const Particle& p = *particles[i];
        const float azimuth = Unit() * 6.2831855f;
        // The factor is a quarter of pi, so the cone opens at most 45 degrees from the vertical.
        const float tilt = Unit() * 0.7853982f;
        const float rise = Unit();
        EXPECT_FALSE(p.isSpark);
        EXPECT_EQ(p.initialPosition.x, 1.0f);
        EXPECT_EQ(p.initialPosition.y, 2.0f + Floor);
        EXPECT_EQ(p.initialPosition.z, 3.0f);
        // The sideways speed depends on the tilt alone, at most 2.5 x 0.707 = 1.77. Only the
        // upward part is scaled by the launch speed of 4 and by the random share.
        EXPECT_NEAR(p.initialVelocity.x, std::cos(azimuth) * std::sin(tilt) * 2.5f, 1e-6);
        EXPECT_NEAR(p.initialVelocity.y, std::cos(tilt) * rise * 4.0f, 1e-6);
        EXPECT_NEAR(p.initialVelocity.z, std::sin(azimuth) * std::sin(tilt) * 2.5f, 1e-6);
        EXPECT_EQ(std::memcmp(&p.position, &p.initialPosition, sizeof(D3DVECTOR)), 0);  // not moved yet
        EXPECT_EQ(std::memcmp(&p.velocity, &p.initialVelocity, sizeof(D3DVECTOR)), 0);
        EXPECT_EQ(std::memcmp(&p.color, &color, sizeof(color)), 0);
        EXPECT_EQ(std::memcmp(&p.fadeColor, &fade, sizeof(fade)), 0);
        EXPECT_EQ(p.fade, 1.0f);
    }
}

TEST_F(ParticleFountainTest, ParticlesFlyBallisticallyAndFade) {
    ParticleFountain fountain(100, 500, Floor);
    fountain.Update(0.0f, 1, Red, White, 3.0f, High);
    // A copy, because the fountain updates the record in place and the launch values are needed
    // for each later step.
    const Particle start = *fountain.LiveParticles();
    float t = 0.0f;
    for (const float step : {0.1f, 0.25f, 0.4f}) {
        fountain.Update(step, 0, Red, White, 3.0f, High);
        // The expected position is worked out from the launch over the total time, which runs 0.1,
        // 0.35, 0.75, so errors that build up from step to step would show. At 0.75 the fade is 1
        // - 0.25 x 0.75 = 0.8125.
        t += step;
        const Particle& p = *fountain.LiveParticles();
        EXPECT_NEAR(p.position.x, start.initialVelocity.x * t + start.initialPosition.x, 1e-4);
        EXPECT_NEAR(p.position.z, start.initialVelocity.z * t + start.initialPosition.z, 1e-4);
        EXPECT_NEAR(p.position.y, start.initialVelocity.y * t + start.initialPosition.y - 4.9f * t * t, 1e-4);
        EXPECT_NEAR(p.velocity.y, start.initialVelocity.y - 9.8f * t, 1e-4);
        EXPECT_EQ(p.velocity.x, start.initialVelocity.x);
        EXPECT_EQ(p.velocity.z, start.initialVelocity.z);
        EXPECT_NEAR(p.fade, 1.0f - 0.25f * t, 1e-6);
    }
    // Fade stops at 0; the particle lives on while it is above the floor.
    fountain.Update(3.5f, 0, Red, White, 3.0f, {0.0f, 1000.0f, 0.0f});
    ASSERT_EQ(fountain.LiveCount(), 1u);
    EXPECT_EQ(fountain.LiveParticles()->fade, 0.0f);
}

// The clock and birth times are kept in double: after some twelve days of particle time a
// particle still moves by each small step as it did at the start.
TEST_F(ParticleFountainTest, ParticlesKeepMovingAtALargeClock) {
    // Resets the random sequence so that both fountains launch the same particle and their heights
    // can be compared step by step.
    auto path = [](ParticleFountain* fountain) {
        ResetModuleRandom();
        fountain->Update(0.0f, 1, Red, White, 3.0f, High);
        std::vector<float> heights;
        for (int i = 0; i < 20; ++i) {
            fountain->Update(0.01f, 0, Red, White, 3.0f, High);
            heights.push_back(fountain->LiveParticles()->position.y);
        }
        return heights;
    };
    ParticleFountain early(100, 500, Floor);
    const std::vector<float> atStart = path(&early);
    // Near 1.0e6 neighbouring floats are 0.0625 apart, so adding 0.01 to a float clock would
    // change nothing and the particle would hang still. The check that successive heights differ
    // catches exactly that.
    early.Update(1.0e6f, 0, Red, White, 0.0f, High);  // the clock is shared by every fountain
    ParticleFountain late(100, 500, Floor);
    const std::vector<float> afterDays = path(&late);
    ASSERT_EQ(afterDays.size(), atStart.size());
    for (size_t i = 0; i < atStart.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(afterDays[i], atStart[i], 1e-5);
        if (i > 0) {
            EXPECT_NE(afterDays[i], afterDays[i - 1]);
        }
    }
}

TEST_F(ParticleFountainTest, NoMoreThan256LiveParticlesButSparksAllTheSame) {
    ParticleFountain fountain(100, 500, Floor);
    fountain.Update(0.0f, 1, Red, White, 0.0f, Ground);  // will hit the floor at the first move
    fountain.Update(0.0f, 1000, Red, White, 0.0f, High);
    EXPECT_EQ(fountain.LiveCount(), 256u);
    EXPECT_EQ(Live(fountain).size(), 256u);

    // The low one bursts: four sparks, which do not count; one launch refills to the limit.
    ASSERT_EQ(fountain.Update(0.1f, 50, Red, White, 0.0f, High), S_OK);
    EXPECT_EQ(fountain.LiveCount(), 256u);
    EXPECT_EQ(SparksOf(fountain), 4u);
    EXPECT_EQ(Live(fountain).size(), 260u);

    // A huge emit count that would wrap an unsigned sum launches up to the limit as well.
    ParticleFountain other(100, 500, Floor);
    other.Update(0.0f, 3, Red, White, 0.0f, High);
    // 3 + 0xFFFFFFFF wraps to 2 in 32 bits, which would look like a population far below the
    // limit.
    other.Update(0.0f, 0xFFFFFFFFu, Red, White, 0.0f, High);
    EXPECT_EQ(other.LiveCount(), 256u);
}

TEST_F(ParticleFountainTest, ADyingParticleBurstsIntoFourSparksVisitedInTheSameWalk) {
    ParticleFountain fountain(100, 500, Floor);
    const FloatColor color = {1.0f, 0.0f, 0.5f, 1.0f};
    const FloatColor fade = {0.0f, 0.0f, 1.0f, 0.0f};
    fountain.Update(0.0f, 1, color, fade, 0.0f, {2.0f, 0.0f, -1.0f});
    // Copied before the next Update, which retires this record and may reuse it for a spark.
    const Particle launched = *fountain.LiveParticles();
    ASSERT_EQ(fountain.Update(0.1f, 0, color, fade, 0.0f, Ground), S_OK);

    EXPECT_EQ(fountain.LiveCount(), 0u);
    const std::vector<const Particle*> sparks = Live(fountain);
    ASSERT_EQ(sparks.size(), 4u);
    // The particle ages by the whole step before it bursts: 1 - 0.1 x 0.25 = 0.975. The sparks
    // take their starting colour from this fade.
    const float dyingFade = 1.0f - 0.1f * 0.25f;
    for (const Particle* spark : sparks) {
        EXPECT_TRUE(spark->isSpark);
        // Where the particle went through the floor, at floor height: not below it at t = 0.
        EXPECT_EQ(spark->initialPosition.x, launched.initialVelocity.x * 0.1f + 2.0f);
        EXPECT_EQ(spark->initialPosition.y, Floor);
        EXPECT_EQ(spark->initialPosition.z, launched.initialVelocity.z * 0.1f - 1.0f);
        EXPECT_EQ(std::memcmp(&spark->position, &spark->initialPosition, sizeof(D3DVECTOR)), 0);
        // Visited in the same walk: one fading step, no move.
        EXPECT_NEAR(spark->fade, 1.0f - 0.1f * 2.25f, 1e-6);
        EXPECT_GE(spark->initialVelocity.y, 0.0f);
        EXPECT_LE(spark->initialVelocity.y, 1.5f);
        // A spark inherits a quarter of the dying particle's sideways velocity. Taking that share
        // away leaves the spark's own random sideways speed, which has to stay within about 0.707.
        const float driftX = launched.velocity.x * 0.25f;
        const float driftZ = launched.velocity.z * 0.25f;
        EXPECT_LE(std::hypot(spark->initialVelocity.x - driftX, spark->initialVelocity.z - driftZ), 0.7072f);
        // The colour the particle showed when it died, fading to green.
        EXPECT_NEAR(spark->color.r, fade.r + (color.r - fade.r) * dyingFade, 1e-6);
        EXPECT_NEAR(spark->color.b, fade.b + (color.b - fade.b) * dyingFade, 1e-6);
        EXPECT_NEAR(spark->color.a, fade.a + (color.a - fade.a) * dyingFade, 1e-6);
        const FloatColor green = {0.0f, 1.0f, 0.0f, 1.0f};  // opaque: sparks fade to green, not away
        EXPECT_EQ(std::memcmp(&spark->fadeColor, &green, sizeof(green)), 0)
            << spark->fadeColor.r << ", " << spark->fadeColor.g << ", " << spark->fadeColor.b << ", "
            << spark->fadeColor.a;
    }
}

TEST_F(ParticleFountainTest, SparksDieIntoNothing) {
    ParticleFountain fountain(100, 500, Floor);
    fountain.Update(0.0f, 1, Red, White, 0.0f, Ground);
    fountain.Update(0.05f, 0, Red, White, 0.0f, Ground);
    ASSERT_EQ(SparksOf(fountain), 4u);
    // Gone by the floor or by their fade (0 after about 0.44 s), leaving no sparks of their own.
    for (int step = 0; step < 10 && fountain.LiveParticles() != nullptr; ++step) {
        fountain.Update(0.05f, 0, Red, White, 0.0f, Ground);
        EXPECT_LE(Live(fountain).size(), 4u);
    }
    EXPECT_EQ(fountain.LiveParticles(), nullptr);
    EXPECT_EQ(fountain.LiveCount(), 0u);

    // A long step ends a fresh spark in the walk that made it.
    fountain.Update(0.0f, 1, Red, White, 0.0f, Ground);
    // 0.5 x 2.25 = 1.125 is more than a whole fade, so the sparks reach 0 in their first visit.
    fountain.Update(0.5f, 0, Red, White, 0.0f, Ground);
    EXPECT_EQ(fountain.LiveParticles(), nullptr);
}

TEST_F(ParticleFountainTest, RecordsAreRecycledWhileThePopulationDoesNotGrow) {
    ParticleFountain fountain(100, 500, Floor);
    // The count starts after construction, so it covers only the records taken by Update.
    ForgetNothrowAllocations();
    auto cycle = [&fountain] {
        fountain.Update(0.0f, 10, Red, White, 0.0f, Ground);
        fountain.Update(0.1f, 0, Red, White, 0.0f, Ground);  // 10 bursts: 40 sparks
        for (int i = 0; i < 20; ++i) {
            fountain.Update(0.1f, 0, Red, White, 0.0f, Ground);
        }
        // A fatal assertion in a lambda leaves only the lambda; the test itself goes on.
        ASSERT_EQ(fountain.LiveParticles(), nullptr);
    };
    cycle();
    // Each retired particle is the first record its successor's burst takes.
    const unsigned records = NothrowAllocations();
    // Ten launches take 10 new records. The first burst finds none to reuse and takes 4; each of
    // the other nine reuses the particle retired just before it and takes 3. That makes 10 + 4 +
    // 27 = 41, and it holds only if a dying particle is retired after its own sparks are made.
    EXPECT_EQ(records, 10u + 4u + 9u * 3u);
    cycle();
    cycle();
    EXPECT_EQ(NothrowAllocations(), records);
    // The 41 spare records are used first, so 60 launches need 19 new ones: 41 + 19 = 60 in all
    // since the count was cleared.
    fountain.Update(0.0f, 60, Red, White, 0.0f, High);  // only growth allocates
    EXPECT_EQ(NothrowAllocations(), 60u);
}

TEST_F(ParticleFountainTest, OutOfMemoryStopsTheUpdateAndKeepsWhatWasDone) {
    ParticleFountain fountain(100, 500, Floor);
    {
        // The third allocation from here fails, so two of the five launches succeed and stay. The
        // scope ends the failing before the next step.
        FailingAllocations failing(3);
        EXPECT_EQ(fountain.Update(0.0f, 5, Red, White, 0.0f, Ground), E_OUTOFMEMORY);
    }
    EXPECT_EQ(fountain.LiveCount(), 2u);
    {
        // Both hit the floor; the second spark of the first burst cannot be made.
        FailingAllocations failing(2);
        EXPECT_EQ(fountain.Update(0.1f, 0, Red, White, 0.0f, Ground), E_OUTOFMEMORY);
    }
    EXPECT_EQ(SparksOf(fountain), 1u);
    // With memory back, the fountain carries on and its destructor frees every record.
    EXPECT_EQ(fountain.Update(0.1f, 0, Red, White, 0.0f, Ground), S_OK);
    EXPECT_EQ(fountain.LiveCount(), 0u);
}

TEST_F(ParticleFountainTest, AnEmptyFountainLocksAndUnlocksButDrawsNothing) {
    auto fountain = Make(100, 500);
    ASSERT_EQ(fountain->Render(&device_), S_OK);
    // The window is locked before the particle list is looked at, so even an empty fountain locks
    // and must unlock. The two sprite states are switched off again at the end, so that later
    // drawing is not affected.
    ASSERT_EQ(device_.Methods(),
              (Methods{"SetRenderState", "SetRenderState", "SetRenderState", "SetRenderState", "SetRenderState",
                       "SetRenderState", "SetRenderState", "SetStreamSource", "SetVertexShader", "VertexBuffer::Lock",
                       "VertexBuffer::Unlock", "SetRenderState", "SetRenderState"}));
    const std::vector<RecordedCall> states = device_.CallsOf("SetRenderState");
    const std::vector<std::vector<DWORD>> expected = {
        {D3DRS_POINTSPRITEENABLE, TRUE},
        {D3DRS_POINTSCALEENABLE, TRUE},
        {D3DRS_POINTSIZE, std::bit_cast<DWORD>(0.1f)},
        {D3DRS_POINTSIZE_MIN, std::bit_cast<DWORD>(0.0f)},
        {D3DRS_POINTSCALE_A, std::bit_cast<DWORD>(0.0f)},
        {D3DRS_POINTSCALE_B, std::bit_cast<DWORD>(0.0f)},
        {D3DRS_POINTSCALE_C, std::bit_cast<DWORD>(1.0f)},
        {D3DRS_POINTSPRITEENABLE, FALSE},
        {D3DRS_POINTSCALEENABLE, FALSE},
    };
    ASSERT_EQ(states.size(), expected.size());
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].args, expected[i]) << i;
    }
    EXPECT_EQ(device_.CallsOf("SetStreamSource")[0].args, (std::vector<DWORD>{0, 16}));
    EXPECT_NE(device_.CallsOf("SetStreamSource")[0].object, nullptr);
    EXPECT_EQ(device_.CallsOf("SetVertexShader")[0].args, std::vector<DWORD>{0x42});
    EXPECT_EQ(Locks(), (std::vector<Window>{{0, 1600, D3DLOCK_DISCARD}}));
}

TEST_F(ParticleFountainTest, EachRenderOpensTheNextWindowDiscardingAtTheFront) {
    auto fountain = Make(100, 500);
    fountain->Update(0.0f, 1, Red, White, 0.0f, High);  // a short batch each time
    // Five windows of 100 fit into 500 points, so the sixth Render is the first to return to the
    // front. Each Render uses up a whole window, however few points it fills. No-overwrite
    // promises not to touch vertices the device may still be reading, so only the return to offset
    // 0 may use discard.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(fountain->Render(&device_), S_OK);
    }
    const std::vector<Window> expected = {{0, 1600, D3DLOCK_DISCARD},        {1600, 1600, D3DLOCK_NOOVERWRITE},
                                          {3200, 1600, D3DLOCK_NOOVERWRITE}, {4800, 1600, D3DLOCK_NOOVERWRITE},
                                          {6400, 1600, D3DLOCK_NOOVERWRITE}, {0, 1600, D3DLOCK_DISCARD}};
    EXPECT_EQ(Locks(), expected);
    const std::vector<Draw> draws = Draws();
    ASSERT_EQ(draws.size(), 6u);
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].start, expected[i].offset / 16);
        EXPECT_EQ(draws[i].type, static_cast<DWORD>(D3DPT_POINTLIST));
    }
}

// With a capacity that is not a multiple of the batch size, the window that would run past the
// end is not opened: the next one starts at the front.
TEST_F(ParticleFountainTest, AWindowThatWouldRunPastTheEndWrapsToTheFront) {
    // After the window at 300 the next would cover 400 to 499, beyond 450, so the last 50 points
    // stay unused. Windows advance here although the fountain is empty.
    auto fountain = Make(100, 450);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(fountain->Render(&device_), S_OK);
    }
    std::vector<DWORD> starts;
    for (const Window& window : Locks()) {
        EXPECT_LE(window.offset + window.size, 450u * 16);
        EXPECT_EQ(window.flags,
                  window.offset == 0 ? static_cast<DWORD>(D3DLOCK_DISCARD) : static_cast<DWORD>(D3DLOCK_NOOVERWRITE));
        starts.push_back(window.offset / 16);
    }
    EXPECT_EQ(starts, (std::vector<DWORD>{0, 100, 200, 300, 0, 100}));
}

TEST_F(ParticleFountainTest, FullBatchesAreDrawnAsTheyFillAndTheRestAtTheEnd) {
    auto fountain = Make(100, 500);
    fountain->Update(0.0f, 256, Red, White, 2.0f, High);
    UINT total = 0;
    for (const Particle* p : Live(*fountain)) {
        total += ExpectedTrail(p->velocity);
    }
    // Certain for 256 particles, since each has at least two points: 512 or more. The remainder
    // checked next must not be 0, or there would be no short final batch to test.
    ASSERT_GT(total, 500u);  // the windows go round within one Render
    ASSERT_NE(total % 100, 0u);
    ASSERT_EQ(fountain->Render(&device_), S_OK);

    const std::vector<Draw> draws = Draws();
    ASSERT_EQ(draws.size(), total / 100 + 1);
    const std::vector<Window> windows = Locks();
    ASSERT_EQ(windows.size(), draws.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        // The sixth batch, i = 5, starts at 0 again and must discard, although it belongs to the
        // same Render.
        const DWORD start = static_cast<DWORD>((i % 5) * 100);
        EXPECT_EQ(windows[i],
                  (Window{start * 16, 1600, start == 0 ? DWORD{D3DLOCK_DISCARD} : DWORD{D3DLOCK_NOOVERWRITE}}));
        const DWORD count = i + 1 < draws.size() ? 100 : total % 100;
        EXPECT_EQ(draws[i], (Draw{D3DPT_POINTLIST, start, count}));
    }
}

TEST_F(ParticleFountainTest, AnExactMultipleOfTheBatchDrawsNoFinalBatch) {
    // Learn how many points these particles make, then draw them again in batches of that size.
    UINT total = 0;
    {
        // Seven particles make at most 56 points, so one batch of 4000 takes them all.
        auto counting = Make(4000, 4000);
        counting->Update(0.0f, 7, Red, White, 1.0f, High);
        ASSERT_EQ(counting->Render(&device_), S_OK);
        total = PointsDrawn();
    }
    ASSERT_GT(total, 0u);
    ResetModuleRandom();
    // The batch size equals the number of points, so the last particle fills it exactly. Three
    // times the capacity leaves room for the window that is opened after the full batch.
    auto fountain = Make(total, total * 3);
    fountain->Update(0.0f, 7, Red, White, 1.0f, High);
    ASSERT_EQ(fountain->Render(&device_), S_OK);
    EXPECT_EQ(Draws(), (std::vector<Draw>{{D3DPT_POINTLIST, 0, total}}));
    const Methods methods = device_.Methods();
    // After the full batch is drawn, Render locks the next window straight away, finds nothing to
    // put in it and unlocks it without a draw.
    const Methods tail(methods.end() - 6, methods.end());
    EXPECT_EQ(tail, (Methods{"VertexBuffer::Unlock", "DrawPrimitive", "VertexBuffer::Lock", "VertexBuffer::Unlock",
                             "SetRenderState", "SetRenderState"}));
}

TEST_F(ParticleFountainTest, TrailsGrowWithSpeedFromTwoToEightPoints) {
    auto fountain = Make(4000, 4000);
    // With a launch speed of 0 the squared speed starts at no more than 3.125, which gives 2 or 3
    // points. Each frame adds 0.49 downwards, so the twelfth falls at 5.39, whose square of about
    // 29 passes the last limit and gives 8 points.
    fountain->Update(0.0f, 40, Red, White, 0.0f, High);  // sideways only, then ever faster down
    std::set<UINT> lengths;
    for (int frame = 0; frame < 12; ++frame) {
        device_.ForgetCalls();
        // The batch is as large as the buffer, so each Render starts at vertex 0 and the points
        // can be read from there in list order.
        ASSERT_EQ(fountain->Render(&device_), S_OK);
        UINT first = 0;
        for (const Particle* p : Live(*fountain)) {
            const UINT n = ExpectedTrail(p->velocity);
            lengths.insert(n);
            const std::vector<ColoredVertex> points = PointsAt(first, n);
            // From the particle back along its velocity, 0.04 s in all.
            for (UINT k = 0; k < n; ++k) {
                // The points divide the 0.04 s by their number, so the last one falls short of it:
                // four points lie 0, 0.01, 0.02 and 0.03 s back.
                const float back = 0.04f * static_cast<float>(k) / static_cast<float>(n);
                EXPECT_NEAR(points[k].x, p->position.x - p->velocity.x * back, 1e-4);
                EXPECT_NEAR(points[k].y, p->position.y - p->velocity.y * back, 1e-4);
                EXPECT_NEAR(points[k].z, p->position.z - p->velocity.z * back, 1e-4);
            }
            first += n;
        }
        EXPECT_EQ(PointsDrawn(), first);
        fountain->Update(0.05f, 0, Red, White, 0.0f, High);
    }
    EXPECT_EQ(lengths, (std::set<UINT>{2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(ParticleFountainTest, PointsShowTheColourFadedAndRounded) {
    auto fountain = Make(100, 500);
    const FloatColor bright = {0.5f, 1.5f, -0.25f, 1.0f};
    const FloatColor dull = {0.2f, 0.0f, 0.2f, 0.0f};
    fountain->Update(0.0f, 1, bright, dull, 0.0f, High);
    ASSERT_EQ(fountain->Render(&device_), S_OK);
    // 0.5 x 255 + 0.5 = 128; above 1 is 255; below 0 is 0.
    EXPECT_EQ(PointsAt(0, 1)[0].color, 0xFF80FF00u);

    // The mix is made before the clamping: green is 1.5 x 0.5 = 0.75. If it were clamped to 1
    // first, it would come out as 0.5 and pack as 128 instead of 191.
    fountain->Update(2.0f, 0, bright, dull, 0.0f, High);  // fade 0.5
    device_.ForgetCalls();
    ASSERT_EQ(fountain->Render(&device_), S_OK);
    // The second Render has moved on to the next window, so its points start at vertex 100 and not
    // at 0.
    const DWORD start = Locks()[0].offset / 16;
    // r 0.2 + 0.3 x 0.5 = 0.35 -> 89; g 0.75 -> 191; b 0.2 - 0.45 x 0.5 < 0 -> 0; a 0.5 -> 128.
    EXPECT_EQ(PointsAt(start, 1)[0].color, 0x8059BF00u);
}

// A channel that is not a number is neither above 0 nor at least 1: it packs as 0.
TEST_F(ParticleFountainTest, ChannelsThatAreNotNumbersPackAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        FloatColor color;
        DWORD packed;
    } cases[] = {
        {{nan, 0.5f, 1.0f, 1.0f}, 0xFF0080FFu}, {{1.0f, nan, 0.5f, 1.0f}, 0xFFFF0080u},
        {{0.5f, 1.0f, nan, 1.0f}, 0xFF80FF00u}, {{1.0f, 1.0f, 1.0f, nan}, 0x00FFFFFFu},
        {{nan, nan, nan, nan}, 0x00000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packed);
        auto fountain = Make(100, 500);
        fountain->Update(0.0f, 1, c.color, White, 0.0f, High);
        ASSERT_EQ(fountain->Render(&device_), S_OK);
        EXPECT_EQ(PointsAt(0, 1)[0].color, c.packed);
    }
}

// A lock may succeed and give no memory: the fountain takes it as failed, undoes the lock and
// draws nothing; the next Render locks afresh, with no unlock owed.
TEST_F(ParticleFountainTest, ALockThatGivesNoMemoryFailsAndIsUndone) {
    auto fountain = Make(100, 500);
    fountain->Update(0.0f, 3, Red, White, 0.0f, High);
    device_.LockWithoutMemory(true);
    EXPECT_EQ(fountain->Render(&device_), E_FAIL);
    device_.LockWithoutMemory(false);
    EXPECT_EQ(device_.CallsOf("VertexBuffer::Lock").size(), 1u);
    // The lock did succeed, so it has to be balanced by an unlock even though there was nothing to
    // write to.
    EXPECT_EQ(device_.CallsOf("VertexBuffer::Unlock").size(), 1u);
    EXPECT_TRUE(Draws().empty());

    device_.ForgetCalls();
    ASSERT_EQ(fountain->Render(&device_), S_OK);
    const std::vector<std::string> methods = device_.Methods();
    const auto lock = std::find(methods.begin(), methods.end(), "VertexBuffer::Lock");
    ASSERT_NE(lock, methods.end());
    // An unlock ahead of the first lock would mean the failed Render had left one pending.
    EXPECT_EQ(std::count(methods.begin(), lock, "VertexBuffer::Unlock"), 0);
    EXPECT_EQ(Draws().size(), 1u);
    EXPECT_GE(PointsDrawn(), 6u);  // three particles, at least two points each
}

TEST_F(ParticleFountainTest, DeviceFailuresEndTheRenderWithTheirResult) {
    auto fountain = Make(10, 50);
    // Thirty particles make at least 60 points, so with batches of 10 a full batch is certain to
    // be drawn inside the loop, before the final one.
    fountain->Update(0.0f, 30, Red, White, 1.0f, High);
    device_.FailCall("VertexBuffer::Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(fountain->Render(&device_), D3DERR_INVALIDCALL);
    device_.StopFailing("VertexBuffer::Lock");
    device_.FailCall("DrawPrimitive", D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(fountain->Render(&device_), D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(Draws().size(), 1u);  // the first full batch ended it
    // The point states stay on after an early end.
    for (const RecordedCall& call : device_.CallsOf("SetRenderState")) {
        if (call.args.at(0) == D3DRS_POINTSPRITEENABLE || call.args.at(0) == D3DRS_POINTSCALEENABLE) {
            EXPECT_EQ(call.args.at(1), static_cast<DWORD>(TRUE)) << call.args.at(0);
        }
    }
    device_.StopFailing("DrawPrimitive");
    EXPECT_EQ(fountain->Render(&device_), S_OK);
}

}  // namespace
