// The particle system of effects 1 to 3: particles thrown up from an emitter inside a cone
// about the vertical axis, falling back under gravity, bursting into four short-lived sparks
// when they drop below the floor, and drawn as trails of point sprites streamed through a
// dynamic vertex buffer in fixed-size batches. The owning effect sets texture, transforms and
// blending before Render.
#pragma once

#include "effects/vertex_buffer_lock.h"
#include "pixels/pixel_codec.h"  // FloatColor
#include "platform/d3d8.h"

struct Particle {
    BOOL isSpark;
    D3DVECTOR position;
    D3DVECTOR velocity;  // only y changes after launch
    D3DVECTOR initialPosition;
    D3DVECTOR initialVelocity;
    double birthTime;  // on the particle clock, seconds
    FloatColor color;
    FloatColor fadeColor;  // what the drawn colour moves to as fade falls
    float fade;            // 1 at launch, never below 0
    Particle* next;        // on the live list or the free list
};

class ParticleFountain {
public:
    static constexpr UINT DefaultLiveLimit = 256;
    static constexpr int SparksPerBurst = 4;

    // Creates nothing on the device.
    ParticleFountain(UINT batchSize, UINT bufferCapacity, float floorHeight);
    // Releases the vertex buffer and frees every record.
    ~ParticleFountain();
    ParticleFountain(const ParticleFountain&) = delete;
    ParticleFountain& operator=(const ParticleFountain&) = delete;

    // The point buffer: 0, or E_FAIL whatever the device reported.
    HRESULT CreateDeviceObjects(IDirect3DDevice8* device);
    // Releases the point buffer if there is one; may be called repeatedly. Returns 0.
    HRESULT ReleaseDeviceObjects();

    // Moves every particle on by elapsedSeconds of the module-wide particle clock, bursts and
    // retires those that fell below the floor, then launches up to emitCount new ones. Returns
    // 0, or E_OUTOFMEMORY when a record could not be made (what was done so far stays).
    HRESULT Update(float elapsedSeconds, UINT emitCount, const FloatColor& emitColor, const FloatColor& fadeColor,
                   float launchSpeed, D3DVECTOR emitterPosition);
    // Draws every live particle as a trail of points. Returns 0 or the failing device result;
    // D3DERR_INVALIDCALL without a point buffer or when a batch cannot fit in it.
    HRESULT Render(IDirect3DDevice8* device);

    const Particle* LiveParticles() const { return liveList; }
    UINT LiveCount() const { return liveCount; }  // sparks not included

private:
    Particle* TakeRecord();
    void Retire(Particle** link);
    HRESULT Burst(Particle* dying);
    HRESULT OpenWindow(BYTE** window);

    float floorHeight;
    UINT batchStart;
    UINT batchSize;
    UINT bufferCapacity;
    UINT liveCount = 0;
    UINT liveLimit = DefaultLiveLimit;
    Particle* liveList = nullptr;
    Particle* freeList = nullptr;
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    VertexBufferLock vertexLock;
};
