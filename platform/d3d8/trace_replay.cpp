/*
 * Loads a trace, has it checked whole, and then plays its calls on a device one frame at a time, a
 * frame ending with a Present. Opening from a file or from memory ends in the same step, which
 * drops the previous trace and keeps the new one only if nothing refuses it. During the replay,
 * recorded ids are translated into the objects made on the replaying device, which are held until
 * the trace releases them, a rewind, another trace or destruction. Arguments are read by index
 * without testing their count again, relying on the check made at opening.
 */
#include "platform/d3d8/trace_replay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/d3d8/fault_points.h"
#include "platform/d3d8/surface_layout.h"
#include "platform/d3d8/trace_format.h"

namespace zq::d3d8 {
namespace {

bool IsCallOf(const RecordedCall& call, Operation operation) { return call.operation == OperationName(operation); }

// Looks at the name alone, so a Present that failed when recorded still ends a frame.
bool IsPresent(const RecordedCall& call) { return IsCallOf(call, Operation::Present); }

}  // namespace

struct TraceReplayer::Impl {
    std::vector<RecordedCall> calls;
    size_t frameCount = 0;
    // The first call not yet replayed. Between frames it is either 0 or just past a Present.
    size_t next = 0;
    // Recorded id -> the replay's object, one reference each; one map per kind, because the
    // platform's objects can be told apart only by how they were made.
    std::map<DWORD, IDirect3DVertexBuffer8*> buffers;
    std::map<DWORD, IDirect3DTexture8*> textures;
    std::map<DWORD, IDirect3DSurface8*> surfaces;
    // Points either at a literal or into the name of an entry in `calls`, so it must be reset
    // whenever `calls` is replaced.
    const char* lastFailed = "";
    std::string refusal;
    std::uint64_t memoryLimit = DefaultTraceMemoryLimit;
    // While true, a recorded CreateDevice does nothing, as the device is taken to be in its first
    // state already.
    bool freshDevice = false;

    void ReleaseObjects() {
        ReleaseAll(buffers);
        ReleaseAll(textures);
        ReleaseAll(surfaces);
    }

    template <class Interface>
    static void ReleaseAll(std::map<DWORD, Interface*>& objects) {
        for (auto& [id, object] : objects) {
            object->Release();
        }
        // Without this the pointers would be released a second time by the next ReleaseObjects.
        objects.clear();
    }

    // Tells whether the id was in this map, which lets the replay of Release try one kind after
    // another.
    template <class Interface>
    static bool ReleaseOne(std::map<DWORD, Interface*>& objects, DWORD id) {
        const auto found = objects.find(id);
        if (found == objects.end()) {
            return false;
        }
        found->second->Release();
        objects.erase(found);
        return true;
    }

    // Null for id 0; `known` turns false for an id of no object of that kind.
    template <class Interface>
    static Interface* Find(const std::map<DWORD, Interface*>& objects, DWORD id, bool& known) {
        // Leaves `known` as it is, and no path sets it to true, so one flag can gather the outcome
        // of several lookups.
        if (id == 0) {
            return nullptr;
        }
        const auto found = objects.find(id);
        if (found == objects.end()) {
            known = false;
            return nullptr;
        }
        return found->second;
    }

    // Takes over the reference that the device's create call returned, so no AddRef is needed.
    template <class Interface>
    static void Keep(std::map<DWORD, Interface*>& objects, DWORD id, Interface* object) {
        ReleaseOne(objects, id);  // a damaged trace may name an id twice
        objects[id] = object;
    }

    HRESULT Replay(IDirect3DDevice8* device, const RecordedCall& call);
    HRESULT WriteRect(const RecordedCall& call);
    HRESULT WriteBuffer(const RecordedCall& call);
};

namespace {

// The words run row by row: word 5 becomes m[1][1] and word 12 becomes m[3][0].
D3DMATRIX MatrixFrom(const DWORD* words) {
    D3DMATRIX matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i / 4][i % 4] = FloatArgument(words[i]);
    }
    return matrix;
}

D3DCOLORVALUE ColorFrom(const DWORD* words) {
    return D3DCOLORVALUE{FloatArgument(words[0]), FloatArgument(words[1]), FloatArgument(words[2]),
                         FloatArgument(words[3])};
}

// Names no window, since a recorded size and format are all the trace gives for a reset.
HRESULT ResetTo(IDirect3DDevice8* device, DWORD width, DWORD height, DWORD format) {
    D3DPRESENT_PARAMETERS parameters =
        PresentParametersFor(TraceBackBuffer{width, height, static_cast<D3DFORMAT>(format)}, nullptr);
    return device->Reset(&parameters);
}

}  // namespace

// Locks just the recorded range of the buffer and copies the data into it.
HRESULT TraceReplayer::Impl::WriteBuffer(const RecordedCall& call) {
    bool known = true;
    auto* buffer = Find(buffers, call.arguments[0], known);
    // Equal sizes keep the copy inside the locked range. Id 0 and unknown ids both give a null
    // buffer and end here too.
    if (buffer == nullptr || call.data.size() != call.arguments[2]) {
        return D3DERR_INVALIDCALL;
    }
    BYTE* bits = nullptr;
    if (const HRESULT result = buffer->Lock(call.arguments[1], call.arguments[2], &bits, 0); FAILED(result)) {
        return result;
    }
    std::memcpy(bits, call.data.data(), call.data.size());
    return buffer->Unlock();
}

// Finds the object among textures first and then surfaces, asks it for its format, and copies the
// recorded rows into the locked rectangle.
HRESULT TraceReplayer::Impl::WriteRect(const RecordedCall& call) {
    // Not read afterwards: one of the two lookups is expected to miss, and the pointers show which
    // one hit.
    bool known = true;
    auto* texture = Find(textures, call.arguments[0], known);
    auto* surface = Find(surfaces, call.arguments[0], known);
    const UINT level = call.arguments[1];
    const RECT rect{static_cast<LONG>(call.arguments[2]), static_cast<LONG>(call.arguments[3]),
                    static_cast<LONG>(call.arguments[4]), static_cast<LONG>(call.arguments[5])};
    D3DSURFACE_DESC desc{};
    // Stays an error if neither lookup found an object.
    HRESULT result = D3DERR_INVALIDCALL;
    if (texture != nullptr) {
        result = texture->GetLevelDesc(level, &desc);
    } else if (surface != nullptr) {
        result = surface->GetDesc(&desc);
    }
    if (FAILED(result)) {
        return result;
    }
    const auto layout = FindFormatLayout(desc.Format);
    if (!layout || rect.left < 0 || rect.top < 0 || rect.right <= rect.left || rect.bottom <= rect.top) {
        return D3DERR_INVALIDCALL;
    }
    const BlockSpan span = BlocksOfRect(*layout, rect);
    const auto rowBytes = static_cast<size_t>(span.RowBytes());
    const size_t rows = span.endRow - span.firstRow;
    // The loop below reads rows * rowBytes bytes from the data, so a shorter buffer would be read
    // past its end.
    if (span.PackedBytes() != call.data.size()) {
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked{};
    result = texture != nullptr ? texture->LockRect(level, &locked, &rect, 0) : surface->LockRect(&locked, &rect, 0);
    if (FAILED(result)) {
        return result;
    }
    // The data's rows lie end to end, while the surface's rows are Pitch bytes apart, so they are
    // copied one at a time. With rows of 16 bytes and a pitch of 256, row 2 goes from byte 32 of
    // the data to byte 512 past pBits.
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(static_cast<BYTE*>(locked.pBits) + row * static_cast<size_t>(locked.Pitch),
                    call.data.data() + row * rowBytes, rowBytes);
    }
    return texture != nullptr ? texture->UnlockRect(level) : surface->UnlockRect();
}

// Carries out one call and returns the device's own result, or D3DERR_INVALIDCALL when the call
// names an object the replay does not hold.
HRESULT TraceReplayer::Impl::Replay(IDirect3DDevice8* device, const RecordedCall& call) {
    const std::optional<Operation> operation = OperationNamed(call.operation);
    const DWORD* a = call.arguments.data();
    bool known = true;
    // Every call was checked when the trace was opened: arguments, enumerations and bytes fit.
    switch (operation.value_or(Operation::Count)) {
    // On a device that is not fresh, a reset stands in for the creation, bringing the back buffer
    // to the recorded size and format. a[0] is the device's id and is not needed.
    case Operation::CreateDevice: return freshDevice ? D3D_OK : ResetTo(device, a[1], a[2], a[3]);
    case Operation::Reset: return ResetTo(device, a[0], a[1], a[2]);
    case Operation::CreateVertexBuffer: {
        IDirect3DVertexBuffer8* buffer = nullptr;
        const HRESULT result = device->CreateVertexBuffer(a[1], a[2], a[3], static_cast<D3DPOOL>(a[4]), &buffer);
        // Only a successful create returns an object to keep. After a failure the id stays
        // unknown, and later calls that name it fail.
        if (SUCCEEDED(result)) {
            Keep(buffers, a[0], buffer);
        }
        return result;
    }
    case Operation::CreateTexture: {
        IDirect3DTexture8* texture = nullptr;
        const HRESULT result = device->CreateTexture(a[1], a[2], a[3], a[4], static_cast<D3DFORMAT>(a[5]),
                                                     static_cast<D3DPOOL>(a[6]), &texture);
        if (SUCCEEDED(result)) {
            Keep(textures, a[0], texture);
        }
        return result;
    }
    case Operation::CreateImageSurface: {
        IDirect3DSurface8* surface = nullptr;
        const HRESULT result = device->CreateImageSurface(a[1], a[2], static_cast<D3DFORMAT>(a[3]), &surface);
        if (SUCCEEDED(result)) {
            Keep(surfaces, a[0], surface);
        }
        return result;
    }
    case Operation::Release: {
        // The device's own release, and objects the trace did not make, have nothing to undo.
        if (!ReleaseOne(buffers, a[0]) && !ReleaseOne(textures, a[0])) {
            ReleaseOne(surfaces, a[0]);
        }
        return D3D_OK;
    }
    case Operation::Unlock: return WriteBuffer(call);
    case Operation::UnlockRect: return WriteRect(call);
    // Both lookups share one flag, so either unknown id stops the call, while id 0 goes through as
    // null.
    case Operation::UpdateTexture: {
        auto* source = Find(textures, a[0], known);
        auto* destination = Find(textures, a[1], known);
        return known ? device->UpdateTexture(source, destination) : D3DERR_INVALIDCALL;
    }
    case Operation::SetRenderState: return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(a[0]), a[1]);
    case Operation::SetTextureStageState:
        return device->SetTextureStageState(a[0], static_cast<D3DTEXTURESTAGESTATETYPE>(a[1]), a[2]);
    case Operation::SetTexture: {
        auto* texture = Find(textures, a[1], known);
        return known ? device->SetTexture(a[0], texture) : D3DERR_INVALIDCALL;
    }
    case Operation::SetTransform: {
        // The matrix begins at the second word, after the transform's state.
        const D3DMATRIX matrix = MatrixFrom(a + 1);
        return device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(a[0]), &matrix);
    }
    case Operation::SetMaterial: {
        // Four colours of four words each, in the order of the structure's members (diffuse,
        // ambient, specular, emissive), and then the power as word 16.
        const D3DMATERIAL8 material{ColorFrom(a), ColorFrom(a + 4), ColorFrom(a + 8), ColorFrom(a + 12),
                                    FloatArgument(a[16])};
        return device->SetMaterial(&material);
    }
    case Operation::SetViewport: {
        const D3DVIEWPORT8 viewport{a[0], a[1], a[2], a[3], FloatArgument(a[4]), FloatArgument(a[5])};
        return device->SetViewport(&viewport);
    }
    case Operation::SetStreamSource: {
        auto* buffer = Find(buffers, a[1], known);
        return known ? device->SetStreamSource(a[0], buffer, a[2]) : D3DERR_INVALIDCALL;
    }
    case Operation::SetVertexShader: return device->SetVertexShader(a[0]);
    case Operation::BeginScene: return device->BeginScene();
    case Operation::EndScene: return device->EndScene();
    case Operation::Clear: {
        // Would wrap with fewer than 4 arguments; CheckShape has refused such a call at opening.
        const size_t rectWords = call.arguments.size() - 4;
        if (rectWords % 4 != 0) {
            return D3DERR_INVALIDCALL;
        }
        // The rectangles follow the four fixed words: 12 arguments give 2 rectangles, from words 4
        // to 7 and 8 to 11.
        std::vector<D3DRECT> rects(rectWords / 4);
        for (size_t i = 0; i < rects.size(); ++i) {
            const DWORD* r = a + 4 + 4 * i;
            rects[i] = D3DRECT{static_cast<LONG>(r[0]), static_cast<LONG>(r[1]), static_cast<LONG>(r[2]),
                               static_cast<LONG>(r[3])};
        }
        // Without rectangles Direct3D is given a count of 0 and a null pointer, which clears the
        // whole viewport. The recorded words are the flags, colour, depth and stencil.
        return device->Clear(static_cast<DWORD>(rects.size()), rects.empty() ? nullptr : rects.data(), a[0], a[1],
                             FloatArgument(a[2]), a[3]);
    }
    case Operation::DrawPrimitive: return device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(a[0]), a[1], a[2]);
    case Operation::DrawPrimitiveUP:
        return device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(a[0]), a[1], call.data.data(), a[2]);
    case Operation::Present: return device->Present(nullptr, nullptr, nullptr, nullptr);
    default: return D3DERR_INVALIDCALL;
    }
}

// Members not set here stay zero, so no depth buffer is asked for.
D3DPRESENT_PARAMETERS PresentParametersFor(const TraceBackBuffer& backBuffer, HWND window) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = backBuffer.width;
    parameters.BackBufferHeight = backBuffer.height;
    parameters.BackBufferFormat = backBuffer.format;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = TRUE;
    parameters.hDeviceWindow = window;
    return parameters;
}

TraceReplayer::TraceReplayer() : impl_(std::make_unique<Impl>()) {}

// Gives back the references still held, which the maps of plain pointers would not do themselves.
TraceReplayer::~TraceReplayer() { impl_->ReleaseObjects(); }

bool TraceReplayer::Open(const char* path) {
    std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        // Goes through Take even without a file, so the previous trace is dropped and the reason
        // is kept.
        Take({}, "cannot open the file");
        return false;
    }
    std::vector<RecordedCall> calls;
    std::string error;
    const bool read = ReadTrace(file, calls, &error);
    std::fclose(file);
    // A failed read hands over an empty list, because the parser may have left the records before
    // the damaged one.
    return Take(read ? std::move(calls) : std::vector<RecordedCall>{}, std::move(error));
}

bool TraceReplayer::OpenBytes(const BYTE* bytes, size_t size) {
    std::vector<RecordedCall> calls;
    std::string error;
    const bool read = ParseTrace(bytes, size, calls, &error);
    return Take(read ? std::move(calls) : std::vector<RecordedCall>{}, std::move(error));
}

// Clears everything of the previous trace before judging the new one, so after a refusal there are
// no calls and no frames. A reason from reading takes precedence, and CheckTrace runs only on a
// list that was read whole.
bool TraceReplayer::Take(std::vector<RecordedCall> calls, std::string error) {
    Impl& impl = *impl_;
    impl.ReleaseObjects();
    impl.calls.clear();
    impl.frameCount = 0;
    impl.next = 0;
    impl.lastFailed = "";
    impl.refusal = std::move(error);
    if (impl.refusal.empty()) {
        impl.refusal = CheckTrace(calls, impl.memoryLimit);
    }
    if (!impl.refusal.empty()) {
        return false;
    }
    impl.calls = std::move(calls);
    impl.frameCount = static_cast<size_t>(std::count_if(impl.calls.begin(), impl.calls.end(), IsPresent));
    return true;
}

const char* TraceReplayer::RefusalReason() const { return impl_->refusal.c_str(); }

// Takes effect at the next opening; a trace already accepted is not checked again.
void TraceReplayer::SetMemoryLimit(std::uint64_t bytes) { impl_->memoryLimit = bytes; }

const std::vector<RecordedCall>& TraceReplayer::Calls() const { return impl_->calls; }

size_t TraceReplayer::FrameCount() const { return impl_->frameCount; }

// Gives the first device creation or reset that succeeded, so a later change of size in the trace
// does not show here.
std::optional<TraceBackBuffer> TraceReplayer::BackBuffer() const {
    for (const RecordedCall& call : impl_->calls) {
        // Where the width stands among the arguments: after the device's id for CreateDevice, at
        // the front for Reset. SIZE_MAX marks other calls and must be tested before 3 is added to
        // it, which would wrap.
        const size_t first = IsCallOf(call, Operation::CreateDevice) ? 1
                             : IsCallOf(call, Operation::Reset)      ? 0
                                                                     : SIZE_MAX;
        if (first != SIZE_MAX && SUCCEEDED(call.result) && call.arguments.size() >= first + 3) {
            return TraceBackBuffer{call.arguments[first], call.arguments[first + 1],
                                   static_cast<D3DFORMAT>(call.arguments[first + 2])};
        }
    }
    return std::nullopt;
}

void TraceReplayer::TakeFreshDevice(bool fresh) { impl_->freshDevice = fresh; }

const char* TraceReplayer::LastFailedOperation() const { return impl_->lastFailed; }

// Plays from `next` through the next Present. The first failure ends the frame, and its result is
// returned.
HRESULT TraceReplayer::ReplayNextFrame(IDirect3DDevice8* device) {
    Impl& impl = *impl_;
    const auto frameEnd = std::find_if(impl.calls.begin() + static_cast<std::ptrdiff_t>(impl.next), impl.calls.end(),
                                       IsPresent);
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Calls after the last Present form no frame and are not played. S_FALSE is a success code, so
    // a caller has to compare with it to notice the end; FAILED does not.
    if (frameEnd == impl.calls.end()) {
        return S_FALSE;
    }
    const size_t end = static_cast<size_t>(frameEnd - impl.calls.begin()) + 1;
    HRESULT result = D3D_OK;
    for (; impl.next < end && SUCCEEDED(result); ++impl.next) {
        const RecordedCall& call = impl.calls[impl.next];
        // Calls that failed when recorded are stepped over, as they changed nothing then and their
        // arguments were not checked.
        if (SUCCEEDED(call.result)) {
            result = impl.Replay(device, call);
            if (FAILED(result)) {
                impl.lastFailed = call.operation.c_str();
            }
        }
    }
    // After a failure this skips the rest of the frame, so the next call starts at a frame's
    // beginning and not in the middle of one.
    impl.next = end;
    return result;
}

// Objects are released because playing from the start makes them again under the same ids. The
// device's own state is left as the last call set it.
void TraceReplayer::Rewind() {
    impl_->ReleaseObjects();
    impl_->next = 0;
}

}  // namespace zq::d3d8
