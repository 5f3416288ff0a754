// The module-wide objects that the exports (player's thread) and the render thread share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// Written by InitVisual and SetEffect, read by the render thread (its start argument).
struct RenderThreadParams {
    BYTE* dataBuffer2;
    BYTE* dataBuffer1;
    DWORD dataSize1;
    DWORD dataSize2;
    HWND window;
    char effectName[256];
    INT effectIndex;
};

inline constexpr std::size_t HostWindowOffset = 32;
inline constexpr std::size_t MaxEffectNameLength = sizeof(RenderThreadParams::effectName) - 1;
inline constexpr DWORD NoRememberedSize = 0xFFFFFFFFu;

// The player's start and stop requests, numbered in the order the player made them. Written by
// SetEffect and ReleaseEffect under the data buffer lock before they set their event, so the
// render thread, which resets the events before it reads these numbers, misses none of them and
// acts on the latest whatever the interleaving. 0: none since InitVisual.
struct EffectRequests {
    uint64_t latestStart = 0;
    uint64_t latestStop = 0;
    uint64_t handled = 0;  // the latest request the render thread has acted on

    uint64_t Latest() const { return latestStart > latestStop ? latestStart : latestStop; }
};

struct ModuleEvents {
    HANDLE quit = nullptr;
    HANDLE newData = nullptr;
    HANDLE stopEffect = nullptr;
    HANDLE startEffect = nullptr;
};

// The module's state. The exports own the data buffers; the render thread takes a private copy
// of them for every frame under `DataBufferLock` (see frame_data.h), which also guards the
// record, the requests, the buffers and their sizes.
struct ModuleState {
    RenderThreadParams params{};
    EffectRequests requests;
    ModuleEvents events;
    HANDLE renderThread = nullptr;
    BYTE* dataBuffer1 = nullptr;  // block one, the spectrum (see frame_data.h)
    BYTE* dataBuffer2 = nullptr;  // block two, the waveform
    DWORD allocatedSize1 = 0;     // bytes behind dataBuffer1
    DWORD allocatedSize2 = 0;
    DWORD rememberedSize1 = NoRememberedSize;
    DWORD rememberedSize2 = NoRememberedSize;
};

extern ModuleState Module;

// Reads the window handle from the player's record.
HWND WindowFromHostInfo(const void* host);
