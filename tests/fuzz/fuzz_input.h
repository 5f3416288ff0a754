// What every harness does with the fuzzer's bytes: a copy of exactly their size, so that a
// read one byte past the end lands outside the allocation and the address sanitizer sees it,
// with the CRCs of PNG chunks mended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/d3d8.h"
#include "tests/fuzz/png_checksums.h"

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes_(new uint8_t[size == 0 ? 1 : size]), size_(size) {
        if (size != 0) {
            std::memcpy(bytes_.get(), data, size);
        }
        MendPngChecksums(bytes_.get(), size);
    }

    // Empty input still has a valid, unreadable-past-zero address.
    const uint8_t* Data() const { return bytes_.get(); }
    // The readers take a UINT; longer inputs (never made by the fuzzers) are cut to that.
    UINT Size() const { return size_ > UINT32_MAX ? UINT32_MAX : static_cast<UINT>(size_); }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
};
