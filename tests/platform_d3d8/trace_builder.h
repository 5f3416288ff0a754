// Writes a trace's bytes record by record, for tests that hand the reader and the replay
// traces no device would record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/d3d8.h"

namespace zq::d3d8::testing {

class TraceBuilder {
public:
    explicit TraceBuilder(bool header = true) {
        if (header) {
            Text("ZQD3DTR1");
        }
    }

    // One record as the recorder writes it: name, result, arguments, data.
    TraceBuilder& Call(const std::string& operation, std::initializer_list<DWORD> arguments,
                       const std::vector<BYTE>& data = {}, HRESULT result = D3D_OK) {
        Word(static_cast<DWORD>(operation.size()));
        Text(operation);
        Word(static_cast<DWORD>(result));
        Word(static_cast<DWORD>(arguments.size()));
        for (const DWORD argument : arguments) {
            Word(argument);
        }
        Word(static_cast<DWORD>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }

    // Pieces of records, for damaged ones.
    TraceBuilder& Text(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }

    TraceBuilder& Word(DWORD word) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<BYTE>(word >> shift));
        }
        return *this;
    }

    // A device of 64x48, a 64-byte vertex buffer (id 2), an 8x8 texture of 4 levels (id 3) and
    // a scene begun with coloured vertices: what most damaged records follow.
    TraceBuilder& Scene() {
        return Call("CreateDevice", {1, 64, 48, D3DFMT_X8R8G8B8})
            .Call("CreateVertexBuffer", {2, 64, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED})
            .Call("CreateTexture", {3, 8, 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED})
            .Call("SetVertexShader", {D3DFVF_XYZ | D3DFVF_DIFFUSE})
            .Call("BeginScene", {});
    }

    const std::vector<BYTE>& Bytes() const { return bytes_; }

    bool WriteTo(const std::string& path) const {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
        return std::fclose(file) == 0 && written;
    }

private:
    std::vector<BYTE> bytes_;
};

}  // namespace zq::d3d8::testing
