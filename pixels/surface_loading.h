// The single entry through which pixels reach a texture surface: conversion between formats
// and resampling to the destination's size.
#pragma once

#include "pixels/pixel_codec.h"
#include "platform/d3d8.h"

// "The default applies", in load options and in the filter argument below.
inline constexpr DWORD USE_DEFAULT = 0xFFFFFFFFu;

// The filter word: a type in the low 16 bits, flags above.
namespace ImageFilter {
inline constexpr DWORD None = 1;      // no resampling: copy the overlap, clear the rest
inline constexpr DWORD Point = 2;     // nearest sample
inline constexpr DWORD Linear = 3;    // bilinear
inline constexpr DWORD Triangle = 4;  // separable tent
inline constexpr DWORD Box = 5;       // 2x2 average, exact halving only
inline constexpr DWORD ClampU = 0x10000;
inline constexpr DWORD ClampV = 0x20000;
inline constexpr DWORD ClampW = 0x40000;
inline constexpr DWORD Dither = 0x80000;
inline constexpr DWORD TypeMask = 0xFFFF;
}  // namespace ImageFilter

// The filter type as the filter paths and texture creation compare it: the low byte of the word.
inline DWORD FilterType(DWORD filter) { return filter & 0xFFu; }

// Type 1 to 5 and no bit at or above bit 20.
bool IsValidImageFilter(DWORD filter);

// What USE_DEFAULT stands for when pixels of this format are loaded: Point|Dither for signed
// formats, which only the point filter resizes, else Triangle|Dither.
DWORD DefaultImageFilter(D3DFORMAT sourceFormat);

// Converts and filters the source rectangle of the pixels in memory into the destination
// rectangle (null: the whole surface) of a surface. The source rectangle and pitch must
// describe memory the caller owns; they are not checked. Palettes are 256 entries or null.
HRESULT LoadSurfaceFromMemory(IDirect3DSurface8* destinationSurface, const PaletteEntry* destinationPalette,
                              const RECT* destinationRect, const void* sourcePixels, D3DFORMAT sourceFormat,
                              UINT sourcePitch, const PaletteEntry* sourcePalette, const RECT* sourceRect, DWORD filter,
                              D3DCOLOR colorKey);

// The conversion behind LoadSurfaceFromMemory, on two regions in memory.
HRESULT ConvertAndFilter(SurfaceRegion& destination, const SurfaceRegion& source, DWORD filter);
