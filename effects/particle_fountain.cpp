#include "effects/particle_fountain.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "effects/module_random.h"
#include "effects/vertex_types.h"

namespace {

constexpr float UnitRandomScale = 3.0518509e-05f;  // 1/32767
constexpr float FullTurn = 6.2831855f;
constexpr float ConeHalfAngle = 0.7853982f;  // launch directions lie within 45 degrees of up
constexpr float ParticleGravity = -9.8f;
constexpr float SparkGravity = -5.0f;
constexpr float ParticleFadePerSecond = 0.25f;
constexpr float SparkFadePerSecond = 2.25f;  // a spark is gone after about 0.44 s
constexpr float LaunchSpread = 2.5f;
constexpr float SparkRise = 1.5f;
constexpr float SparkDrift = 0.25f;    // share of the dying particle's sideways speed a spark keeps
constexpr float TrailSeconds = 0.04f;  // a trail reaches back to where the particle was then
constexpr float PointSize = 0.1f;
constexpr DWORD BufferUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS | D3DUSAGE_DYNAMIC;
constexpr UINT VertexBytes = sizeof(ColoredVertex);
constexpr UINT MostVertices = UINT_MAX / VertexBytes;

constexpr FloatColor SparkFadeColor = {0.0f, 1.0f, 0.0f, 1.0f};

// Seconds of particle time since the module started, shared by every fountain and never reset.
// Kept in double, birth times too: in single precision the difference between clock and birth
// time stops changing after some days, and the particles freeze.
double particleClock = 0.0;

float UnitRandom() { return static_cast<float>(ModuleRandom()) * UnitRandomScale; }

// A direction within the launch cone, as its horizontal parts and the cosine of its tilt,
// which the callers scale separately. Azimuth first, then tilt.
struct ConeDirection {
    float x;
    float up;
    float z;
};

ConeDirection DrawConeDirection() {
    const float azimuth = UnitRandom() * FullTurn;
    const float tilt = UnitRandom() * ConeHalfAngle;
    const float sideways = std::sin(tilt);
    return {std::cos(azimuth) * sideways, std::cos(tilt), std::sin(azimuth) * sideways};
}

FloatColor Faded(const FloatColor& color, const FloatColor& fadeColor, float fade) {
    return {fadeColor.r + (color.r - fadeColor.r) * fade, fadeColor.g + (color.g - fadeColor.g) * fade,
            fadeColor.b + (color.b - fadeColor.b) * fade, fadeColor.a + (color.a - fadeColor.a) * fade};
}

D3DCOLOR ColorByte(float value) {
    if (value >= 1.0f) {
        return 255;
    }
    if (!(value > 0.0f)) {  // NaN too
        return 0;
    }
    return static_cast<D3DCOLOR>(value * 255.0f + 0.5f);
}

D3DCOLOR PackColor(const FloatColor& color) {
    return (ColorByte(color.a) << 24) | (ColorByte(color.r) << 16) | (ColorByte(color.g) << 8) | ColorByte(color.b);
}

// Faster particles leave longer trails: 2 points at rest, 8 above 4.5 units per second.
UINT TrailLength(const D3DVECTOR& velocity) {
    const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
    constexpr float Limits[] = {1.0f, 4.0f, 9.0f, 12.25f, 16.0f, 20.25f};
    UINT length = 2;
    for (const float limit : Limits) {
        if (speedSquared < limit) {
            return length;
        }
        ++length;
    }
    return length;
}

// A particle or spark starting out now; it moves from the next update on.
void Launch(Particle* particle, BOOL isSpark, const D3DVECTOR& position, const D3DVECTOR& velocity,
            const FloatColor& color, const FloatColor& fadeColor) {
    particle->isSpark = isSpark;
    particle->initialPosition = position;
    particle->initialVelocity = velocity;
    particle->position = position;
    particle->velocity = velocity;
    particle->color = color;
    particle->fadeColor = fadeColor;
    particle->fade = 1.0f;
    particle->birthTime = particleClock;
}

// Where a particle is after t seconds of its ballistic flight.
void Move(Particle* particle, float elapsedSeconds) {
    const float t = static_cast<float>(particleClock - particle->birthTime);
    float gravity = ParticleGravity;
    if (particle->isSpark) {
        gravity = SparkGravity;
        particle->fade -= elapsedSeconds * SparkFadePerSecond;
    } else {
        particle->fade -= elapsedSeconds * ParticleFadePerSecond;
    }
    const D3DVECTOR& start = particle->initialPosition;
    const D3DVECTOR& launch = particle->initialVelocity;
    particle->position.x = launch.x * t + start.x;
    particle->position.y = launch.y * t + start.y;
    particle->position.z = launch.z * t + start.z;
    particle->position.y += 0.5f * gravity * t * t;
    particle->velocity.y = launch.y + gravity * t;
    if (particle->fade < 0.0f) {
        particle->fade = 0.0f;
    }
}

}  // namespace

ParticleFountain::ParticleFountain(UINT batch, UINT capacity, float floor)
    : floorHeight(floor), batchStart(capacity), batchSize(batch), bufferCapacity(capacity) {}

ParticleFountain::~ParticleFountain() {
    ReleaseDeviceObjects();
    for (Particle* list : {liveList, freeList}) {
        while (list != nullptr) {
            Particle* next = list->next;
            delete list;
            list = next;
        }
    }
}

HRESULT ParticleFountain::CreateDeviceObjects(IDirect3DDevice8* device) {
    if (device == nullptr || bufferCapacity == 0 || bufferCapacity > MostVertices) {
        return E_FAIL;
    }
    ReleaseDeviceObjects();  // a second call must not leak the first buffer
    IDirect3DVertexBuffer8* buffer = nullptr;
    const HRESULT result = device->CreateVertexBuffer(bufferCapacity * VertexBytes, BufferUsage, ColoredVertexFormat,
                                                      D3DPOOL_DEFAULT, &buffer);
    if (FAILED(result) || buffer == nullptr) {
        return E_FAIL;
    }
    vertexBuffer = buffer;
    return S_OK;
}

HRESULT ParticleFountain::ReleaseDeviceObjects() {
    if (vertexBuffer != nullptr) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
    vertexLock.Forget();
    return S_OK;
}

Particle* ParticleFountain::TakeRecord() {
    if (freeList != nullptr) {
        Particle* record = freeList;
        freeList = record->next;
        return record;
    }
    return new (std::nothrow) Particle();
}

// Unlinks the particle at *link and keeps its record for later.
void ParticleFountain::Retire(Particle** link) {
    Particle* dying = *link;
    *link = dying->next;
    dying->next = freeList;
    freeList = dying;
    if (!dying->isSpark) {
        --liveCount;
    }
}

// Four sparks where the particle hit the floor, linked in right after it so that the walk
// that found it visits them too.
HRESULT ParticleFountain::Burst(Particle* dying) {
    const FloatColor color = Faded(dying->color, dying->fadeColor, dying->fade);
    for (int i = 0; i < SparksPerBurst; ++i) {
        Particle* spark = TakeRecord();
        if (spark == nullptr) {
            return E_OUTOFMEMORY;
        }
        spark->next = dying->next;
        dying->next = spark;
        const ConeDirection direction = DrawConeDirection();
        const float rise = UnitRandom();
        Launch(spark, TRUE, {dying->position.x, floorHeight, dying->position.z},
               {direction.x + dying->velocity.x * SparkDrift, direction.up * rise * SparkRise,
                direction.z + dying->velocity.z * SparkDrift},
               color, SparkFadeColor);
    }
    return S_OK;
}

HRESULT ParticleFountain::Update(float elapsedSeconds, UINT emitCount, const FloatColor& emitColor,
                                 const FloatColor& fadeColor, float launchSpeed, D3DVECTOR emitterPosition) {
    particleClock += static_cast<double>(elapsedSeconds);

    Particle** link = &liveList;
    while (*link != nullptr) {
        Particle* particle = *link;
        Move(particle, elapsedSeconds);
        const bool dies = particle->position.y < floorHeight || (particle->isSpark && particle->fade <= 0.0f);
        if (!dies) {
            link = &particle->next;
            continue;
        }
        if (!particle->isSpark) {
            const HRESULT burst = Burst(particle);
            if (FAILED(burst)) {
                return burst;
            }
        }
        Retire(link);
    }

    // Counted by launches rather than against liveCount + emitCount, which could wrap.
    for (UINT launched = 0; launched < emitCount && liveCount < liveLimit; ++launched) {
        Particle* particle = TakeRecord();
        if (particle == nullptr) {
            return E_OUTOFMEMORY;
        }
        particle->next = liveList;
        liveList = particle;
        ++liveCount;
        const ConeDirection direction = DrawConeDirection();
        const float rise = UnitRandom();
        Launch(particle, FALSE, {emitterPosition.x, emitterPosition.y + floorHeight, emitterPosition.z},
               {direction.x * LaunchSpread, direction.up * rise * launchSpeed, direction.z * LaunchSpread}, emitColor,
               fadeColor);
    }
    return S_OK;
}

// Moves the batch window on and locks it: back at the front, discarding what the device may
// still draw from, when the next window would run past the buffer's end.
HRESULT ParticleFountain::OpenWindow(BYTE** window) {
    UINT next = batchStart + batchSize;
    if (next > bufferCapacity - batchSize) {
        next = 0;
    }
    batchStart = next;
    const DWORD flags = batchStart == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    const HRESULT result = vertexLock.Lock(vertexBuffer, batchStart * VertexBytes, batchSize * VertexBytes, window,
                                           flags);
    return FAILED(result) ? result : S_OK;
}

HRESULT ParticleFountain::Render(IDirect3DDevice8* device) {
    if (device == nullptr || vertexBuffer == nullptr || batchSize == 0 || batchSize > bufferCapacity) {
        return D3DERR_INVALIDCALL;
    }
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, TRUE);
    device->SetRenderState(D3DRS_POINTSIZE, std::bit_cast<DWORD>(PointSize));
    device->SetRenderState(D3DRS_POINTSIZE_MIN, std::bit_cast<DWORD>(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_A, std::bit_cast<DWORD>(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_B, std::bit_cast<DWORD>(0.0f));
    device->SetRenderState(D3DRS_POINTSCALE_C, std::bit_cast<DWORD>(1.0f));
    device->SetStreamSource(0, vertexBuffer, VertexBytes);
    device->SetVertexShader(ColoredVertexFormat);

    BYTE* window = nullptr;
    HRESULT result = OpenWindow(&window);
    if (FAILED(result)) {
        return result;
    }
    UINT count = 0;
    for (const Particle* particle = liveList; particle != nullptr; particle = particle->next) {
        D3DVECTOR at = particle->position;
        const UINT length = TrailLength(particle->velocity);
        const float stepScale = -TrailSeconds / static_cast<float>(length);
        const D3DVECTOR step = {particle->velocity.x * stepScale, particle->velocity.y * stepScale,
                                particle->velocity.z * stepScale};
        const D3DCOLOR color = PackColor(Faded(particle->color, particle->fadeColor, particle->fade));
        for (UINT i = 0; i < length; ++i) {
            const ColoredVertex point = {at.x, at.y, at.z, color};
            std::memcpy(window + count * VertexBytes, &point, VertexBytes);
            ++count;
            if (count == batchSize) {
                result = vertexLock.Unlock(vertexBuffer);  // still locked after a failure: not drawn
                if (FAILED(result)) {
                    return result;
                }
                result = device->DrawPrimitive(D3DPT_POINTLIST, batchStart, count);
                if (FAILED(result)) {
                    return result;
                }
                result = OpenWindow(&window);
                if (FAILED(result)) {
                    return result;
                }
                count = 0;
            }
            at.x += step.x;
            at.y += step.y;
            at.z += step.z;
        }
    }
    result = vertexLock.Unlock(vertexBuffer);
    if (FAILED(result)) {
        return result;
    }
    if (count != 0) {
        result = device->DrawPrimitive(D3DPT_POINTLIST, batchStart, count);
        if (FAILED(result)) {
            return result;
        }
    }
    device->SetRenderState(D3DRS_POINTSPRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_POINTSCALEENABLE, FALSE);
    return S_OK;
}
