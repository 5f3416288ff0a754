// Mutations almost always break a PNG chunk's CRC, and libpng then stops before the parts
// worth fuzzing; the harnesses mend the CRCs of their copy first.
#pragma once

#include <cstddef>
#include <cstdint>

// Rewrites the CRC of every whole chunk when the bytes start with the PNG signature; other
// bytes are left alone.
void MendPngChecksums(uint8_t* bytes, size_t size);
