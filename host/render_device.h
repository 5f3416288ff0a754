// Creating, resetting and releasing the render thread's windowed Direct3D 8 device.
#pragma once

#include "platform/d3d8.h"

// 0 on success, E_FAIL on any failure; *direct3d holds whatever factory was created.
HRESULT CreateRenderDevice(IDirect3D8** direct3d, IDirect3DDevice8** device, HWND window);
// Makes the device usable again with a back buffer of the window's current size; 0 or E_FAIL.
HRESULT ResetRenderDevice(IDirect3D8* direct3d, IDirect3DDevice8* device);
// Releases and clears the device (if any), then the Direct3D object (if any).
void ReleaseRenderDevice(IDirect3D8** direct3d, IDirect3DDevice8** device);
