// Reads every byte that a decoded record says it holds, so that a record pointing outside its
// memory shows up under the address sanitizer, and aborts where a record contradicts itself.
#pragma once

#include "texture/decoded_image.h"

// Walks the faces and each face's levels. Returns a value derived from every byte read, so
// that the reads cannot be left out.
unsigned TouchDecodedImage(const DecodedImage& image);
