/*
 * Implements the software device: it checks each call, keeps the state that draws depend on, and
 * hands clears and draws to drawing_, which works on the back buffer's memory. Create builds a
 * device in two steps, present parameters first and default state second, and Reset repeats both
 * on a living device. Setters store into state_ or bind a texture or stream, and the draw methods
 * later read these together. Many calls run through a DeviceCall, which supplies an injected fault
 * at the start and receives the result and arguments at the end. Because drawing_ may still be
 * using memory, its Finish comes before the back buffer is shown, replaced or destroyed.
 */
#include "platform/d3d8/device.h"

#include <algorithm>
#include <new>

#include "platform/d3d8/device_call.h"
#include "platform/d3d8/factory.h"
#include "platform/d3d8/fault_points.h"
#include "platform/d3d8/profile_store.h"
#include "platform/d3d8/surface.h"
#include "platform/d3d8/texture.h"
#include "platform/d3d8/vertex_buffer.h"
#include "platform/d3d8/vertex_format.h"
#include "platform/win32.h"
#include "platform/win32/host_window.h"

namespace zq::d3d8 {
namespace {

// Limits each side, whether asked for or taken from the window. At four bytes a pixel the longest
// row is 65,536 bytes, well within the int that Present casts the pitch to.
constexpr UINT MaxBackBufferSide = 16384;
// The three flags exclude one another. Create masks with this and compares for equality, so none
// of them, or two together, is refused.
constexpr DWORD VertexProcessingFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING;

// Run before any check, so that a failing call leaves the caller with null rather than a stale
// pointer. It accepts a null out itself because the callers test for that afterwards.
template <class Object>
void ClearOut(Object** out) {
    if (out != nullptr) {
        *out = nullptr;
    }
}

void AppendFloats(std::vector<DWORD>& words, const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        words.push_back(FloatBits(values[i]));
    }
}

// Spells out the order red, green, blue, alpha, so a recording does not depend on the layout of
// the structure.
void AppendColor(std::vector<DWORD>& words, const D3DCOLORVALUE& color) {
    const float values[] = {color.r, color.g, color.b, color.a};
    AppendFloats(words, values, 4);
}

}  // namespace

// Takes a reference on the factory, since methods use factory_ for as long as the device lives.
// There is no back buffer yet: the device is unusable until ApplyPresentParameters and
// RestoreDefaultState have run, which Create sees to.
Device::Device(Factory& factory, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags)
    : factory_(&factory), deviceType_(deviceType), focusWindow_(focusWindow), behaviorFlags_(behaviorFlags),
      drawing_(factory.Profile().rendererThreads) {
    factory_->AddRef();
}

Device::~Device() {
    // Must come first: drawing under way may still use the textures, stream and back buffer given
    // up below.
    drawing_.Finish();
    for (DWORD stage = 0; stage < TextureStageCount; ++stage) {
        BindTexture(stage, nullptr);
    }
    // The unbinding also works for a device whose creation failed early, because empty slots are
    // skipped. The factory is released after all of this, as the objects let go here may still
    // need it through the device.
    BindStream(nullptr, 0);
    backBuffer_.reset();
    factory_->Release();
}

// Creates a device and writes it to the out pointer only on success; on failure that pointer is
// left as it was.
HRESULT Device::Create(Factory& factory, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS& parameters, Device** device) {
    const DWORD processing = behaviorFlags & VertexProcessingFlags;
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    Device* created = nullptr;
    try {
        created = new Device(factory, deviceType, focusWindow, behaviorFlags);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Has to precede RestoreDefaultState, which reads the back buffer size that this stores in
    // parameters_.
    const HRESULT result = created->ApplyPresentParameters(parameters);
    if (FAILED(result)) {
        // Deleted directly, not released, so no Release is recorded for a device the caller never
        // received.
        delete created;
        return result;
    }
    created->RestoreDefaultState();
    *device = created;
    return D3D_OK;
}

// Checks the parameters, makes a back buffer for them and points drawing_ at it. Everything that
// can be refused comes before the first change to the device, so a failure leaves the old back
// buffer, target and parameters_ in use. The caller's structure, too, is written only at the end.
HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS& parameters) {
    // A count of 0 or 1 passes and both mean one back buffer; 1 is written back below. The swap
    // effect test relies on the accepted values being consecutive.
    if (parameters.BackBufferCount > 1 || parameters.MultiSampleType != D3DMULTISAMPLE_NONE ||
        parameters.SwapEffect < D3DSWAPEFFECT_DISCARD || parameters.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) {
        return D3DERR_INVALIDCALL;
    }
    if (parameters.EnableAutoDepthStencil) {
        return D3DERR_NOTAVAILABLE;  // the device has no depth buffer
    }
    D3DFORMAT format = parameters.BackBufferFormat;
    // Only a windowed device may leave the format open. The display's format is then taken, and it
    // must still pass the test below.
    if (format == D3DFMT_UNKNOWN && parameters.Windowed) {
        format = CurrentDisplayMode().Format;
    }
    if (format != D3DFMT_X8R8G8B8) {
        return D3DERR_INVALIDCALL;
    }
    // The device window wins over the focus window given at creation. The choice is kept in
    // presentWindow_ for Present.
    const HWND window = parameters.hDeviceWindow != nullptr ? parameters.hDeviceWindow : focusWindow_;
    if (window == nullptr || !IsWindow(window)) {
        return D3DERR_INVALIDCALL;
    }
    UINT width = parameters.BackBufferWidth;
    UINT height = parameters.BackBufferHeight;
    // Each missing side is filled in on its own. With 640 by 0 asked for and a client area of 800
    // by 600, the result is 640 by 600. Full screen has no window size to fall back on, so both
    // sides are required there.
    if (width == 0 || height == 0) {
        if (!parameters.Windowed) {
            return D3DERR_INVALIDCALL;
        }
        RECT client{};
        if (!GetClientRect(window, &client)) {
            return D3DERR_INVALIDCALL;
        }
        // A minimised window still gets a back buffer to draw into.
        if (width == 0) {
            width = static_cast<UINT>(std::max<LONG>(1, client.right - client.left));
        }
        if (height == 0) {
            height = static_cast<UINT>(std::max<LONG>(1, client.bottom - client.top));
        }
    }
    if (width > MaxBackBufferSide || height > MaxBackBufferSide) {
        return D3DERR_INVALIDCALL;
    }
    // Back buffer rows are aligned to 4 bytes, not to the profile's rowAlignment that image
    // surfaces use.
    const auto layout = LayOutSurface(D3DFMT_X8R8G8B8, width, height, 4);
    if (!layout) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    // Describes the back buffer. It can be locked only if the caller asked for that through the
    // flags.
    Surface::Description description;
    description.kind = Surface::Kind::BackBuffer;
    description.format = format;
    description.pool = D3DPOOL_DEFAULT;
    description.usage = D3DUSAGE_RENDERTARGET;
    description.lockable = (parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    description.recordWrites = false;
    try {
        // The new surface is built while the old one still exists, so running out of memory here
        // costs nothing. Finish then has to come before the move, which destroys the old surface
        // and the pixels that drawing may still be writing.
        auto backBuffer = std::make_unique<Surface>(*this, this, description, *layout, nullptr);
        drawing_.Finish();
        backBuffer_ = std::move(backBuffer);
    } catch (const std::bad_alloc&) {
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // drawing_ is given a raw pointer into backBuffer_, so the target must be set again whenever
    // the surface is replaced.
    drawing_.SetTarget(backBuffer_->Bits(), width, height, layout->pitch);

    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    // Stored after the values are resolved: SetViewport and RestoreDefaultState rely on the real
    // size, never on a 0 that stood for the window's.
    parameters_ = parameters;
    presentWindow_ = window;
    return D3D_OK;
}

// Puts the state back to its defaults for the current back buffer, unbinds textures and stream,
// and leaves any open scene. After a Reset in mid-scene the caller therefore has to call
// BeginScene again.
void Device::RestoreDefaultState() {
    // Mixed vertex processing counts as not software here, since it is a flag of its own.
    const bool software = (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
    state_ = DefaultDeviceState(parameters_.BackBufferWidth, parameters_.BackBufferHeight, software);
    for (DWORD stage = 0; stage < TextureStageCount; ++stage) {
        BindTexture(stage, nullptr);
    }
    BindStream(nullptr, 0);
    inScene_ = false;
}

// Replaces a stage's texture; null empties it. The stage is used as an index unchecked, so callers
// must keep it below TextureStageCount.
void Device::BindTexture(DWORD stage, Texture* texture) {
    if (texture != nullptr) {
        // The new texture is bound before the old one is unbound. When both are the same texture,
        // the other order could drop its last hold and leave textures_ pointing at a destroyed
        // object.
        texture->Bind();
    }
    Texture* previous = textures_[stage];
    textures_[stage] = texture;
    if (previous != nullptr) {
        previous->Unbind();
    }
}

// Same order as BindTexture, for the same reason. The stride is stored even with a null buffer,
// and GetStreamSource reports it.
void Device::BindStream(VertexBuffer* buffer, UINT stride) {
    if (buffer != nullptr) {
        buffer->Bind();
    }
    VertexBuffer* previous = stream0_;
    stream0_ = buffer;
    stream0Stride_ = stride;
    if (previous != nullptr) {
        previous->Unbind();
    }
}

// Counts default-pool resources, because Reset is refused unless the count is zero. Each call must
// be matched by a ResourceReleased with the same pool. The back buffer must stay out of the count,
// or Reset could not succeed; its references are checked separately.
void Device::ResourceCreated(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) {
        ++defaultPoolResources_;
    }
}

void Device::ResourceReleased(D3DPOOL pool) {
    if (pool == D3DPOOL_DEFAULT) {
        --defaultPoolResources_;
    }
}

void Device::FinishDrawing() { drawing_.Finish(); }

// Refuses every interface, IUnknown included, so no reference is ever added here.
HRESULT Device::QueryInterface(REFIID, void** object) {
    if (object != nullptr) {
        *object = nullptr;
    }
    return E_NOINTERFACE;
}

// Relaxed order is enough, because whoever adds a reference already holds one, and the object
// cannot vanish meanwhile.
ULONG Device::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG Device::Release() {
    // fetch_sub returns the old count, so going from 2 gives 1 left. The acquire and release order
    // makes what other threads wrote before their own Release visible to the thread that destroys
    // the device.
    const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Recorded before the delete because TracedId needs the living object. Only the last
        // Release is recorded; earlier ones leave no trace.
        if (Recording()) {
            Record(Operation::Release, D3D_OK, {TracedId()});
        }
        delete this;
    }
    return left;
}

// The device is never lost by itself, so the answer is whatever fault is injected for this call.
HRESULT Device::TestCooperativeLevel() { return InjectedFault(Operation::TestCooperativeLevel); }

// A fixed 268,435,456 bytes (256 MB), which does not shrink as textures are created.
UINT Device::GetAvailableTextureMem() { return 256u << 20; }

HRESULT Device::GetDirect3D(IDirect3D8** direct3d) {
    ClearOut(direct3d);
    if (const HRESULT fault = InjectedFault(Operation::GetDirect3D); FAILED(fault)) {
        return fault;
    }
    if (direct3d == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The reference is for the caller, on top of the one the device holds.
    factory_->AddRef();
    *direct3d = factory_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    if (const HRESULT fault = InjectedFault(Operation::GetDeviceCaps); FAILED(fault)) {
        return fault;
    }
    if (caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *caps = factory_->Caps();
    // The factory's capabilities are shared by its devices, so the type this one was created with
    // is filled into the copy.
    caps->DeviceType = deviceType_;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (const HRESULT fault = InjectedFault(Operation::GetDisplayMode); FAILED(fault)) {
        return fault;
    }
    if (mode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *mode = CurrentDisplayMode();
    return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *parameters = D3DDEVICE_CREATION_PARAMETERS{D3DADAPTER_DEFAULT, deviceType_, focusWindow_, behaviorFlags_};
    return D3D_OK;
}

// Gives a living device new present parameters and default state. If anything is refused, the old
// back buffer, state and bindings stay as they were.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* presentationParameters) {
    // The pattern of the recorded calls: start from call.Fault(), let each check run only while
    // the result is a success, and end in call.Finish. Refused calls thus reach Finish as well,
    // with their error and arguments.
    const DeviceCall call(Operation::Reset);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && presentationParameters == nullptr) {
        result = D3DERR_INVALIDCALL;
    }
    // As on Direct3D, everything in the default pool must be released first, the back buffer too.
    if (SUCCEEDED(result) && (defaultPoolResources_ != 0 || backBuffer_->OutstandingReferences() != 0)) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        // Works on a copy, so the caller's structure changes only if the whole step succeeds.
        D3DPRESENT_PARAMETERS parameters = *presentationParameters;
        result = ApplyPresentParameters(parameters);
        if (SUCCEEDED(result)) {
            *presentationParameters = parameters;
            RestoreDefaultState();
        }
    }
    // These are the values in force after the call. For a refused Reset that is the old size and
    // format, not the ones asked for.
    return call.Finish(result, {parameters_.BackBufferWidth, parameters_.BackBufferHeight,
                                static_cast<DWORD>(parameters_.BackBufferFormat)});
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    const DeviceCall call(Operation::Present);
    HRESULT result = call.Fault();
    // Partial presents are not offered: a copy of the whole back buffer is the only swap.
    if (SUCCEEDED(result) && (sourceRect != nullptr || destRect != nullptr || dirtyRegion != nullptr)) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        // Drawing must be complete before the pixels are handed over, or the window could show a
        // half-drawn frame.
        drawing_.Finish();
        // The override holds for this call; presentWindow_ stays as it is.
        const HWND window = destWindowOverride != nullptr ? destWindowOverride : presentWindow_;
        const SurfaceLayout& layout = backBuffer_->Layout();
        if (!DeliverHostWindowFrame(window, backBuffer_->Bits(), static_cast<int>(layout.pitch),
                                    static_cast<int>(layout.width), static_cast<int>(layout.height),
                                    static_cast<uint32_t>(backBuffer_->Format()))) {
            result = D3DERR_INVALIDCALL;
        }
    }
    return call.Finish(result, {});
}

// Hands out the single back buffer. Its index can only be 0, and the caller's reference must be
// gone before Reset will succeed.
HRESULT Device::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** backBufferSurface) {
    ClearOut(backBufferSurface);
    if (const HRESULT fault = InjectedFault(Operation::GetBackBuffer); FAILED(fault)) {
        return fault;
    }
    if (backBufferSurface == nullptr || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        return D3DERR_INVALIDCALL;
    }
    backBuffer_->AddRef();
    *backBufferSurface = backBuffer_.get();
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
    ClearOut(texture);
    const DeviceCall call(Operation::CreateTexture);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && texture == nullptr) {
        result = D3DERR_INVALIDCALL;
    }
    Texture* created = nullptr;
    if (SUCCEEDED(result)) {
        result = Texture::Create(*this, width, height, levels, usage, format, pool, &created);
    }
    if (SUCCEEDED(result)) {
        *texture = created;
    }
    // A created texture is recorded with the level count it really has, a refused one with the
    // count asked for. The null in created on failure also stands for the missing texture.
    return call.Finish(result, {IdOf(created), width, height, created != nullptr ? created->LevelCount() : levels,
                                usage, static_cast<DWORD>(format), static_cast<DWORD>(pool)});
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** vertexBuffer) {
    ClearOut(vertexBuffer);
    const DeviceCall call(Operation::CreateVertexBuffer);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && vertexBuffer == nullptr) {
        result = D3DERR_INVALIDCALL;
    }
    VertexBuffer* created = nullptr;
    if (SUCCEEDED(result)) {
        result = VertexBuffer::Create(*this, length, usage, fvf, pool, &created);
    }
    if (SUCCEEDED(result)) {
        *vertexBuffer = created;
    }
    // On failure created is still null, so the arguments are recorded without a buffer to name.
    return call.Finish(result, {IdOf(created), length, usage, fvf, static_cast<DWORD>(pool)});
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
    ClearOut(surface);
    const DeviceCall call(Operation::CreateImageSurface);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && (surface == nullptr || !factory_->StoresFormat(format))) {
        result = D3DERR_INVALIDCALL;
    }
    std::optional<SurfaceLayout> layout;
    if (SUCCEEDED(result)) {
        // Rows follow the profile's alignment, so the pitch may be larger than the width times the
        // pixel size. Callers must step by the pitch.
        layout = LayOutSurface(format, width, height, factory_->Profile().rowAlignment);
        if (!layout) {
            result = D3DERR_INVALIDCALL;
        }
    }
    Surface* created = nullptr;
    if (SUCCEEDED(result)) {
        Surface::Description description;
        description.kind = Surface::Kind::Image;
        description.format = format;
        // Being in system memory, an image surface does not count among the default-pool resources
        // that hold up Reset.
        description.pool = D3DPOOL_SYSTEMMEM;
        try {
            created = new Surface(*this, nullptr, description, *layout, nullptr);
        } catch (const std::bad_alloc&) {
            result = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(result)) {
        *surface = created;
    }
    return call.Finish(result, {IdOf(created), width, height, static_cast<DWORD>(format)});
}

// Copies a system-memory texture into a default-pool one. Format and level 0 size must match, and
// neither may have a locked level. The source may have more levels than the destination: 9 into 1
// is accepted, 1 into 9 is refused.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* sourceTexture, IDirect3DBaseTexture8* destinationTexture) {
    const DeviceCall call(Operation::UpdateTexture);
    HRESULT result = call.Fault();
    // The cast yields null both for a null argument and for an object of another implementation,
    // so one test below covers both. It runs before the result is looked at because the recording
    // needs the pointers too.
    auto* source = dynamic_cast<Texture*>(sourceTexture);
    auto* destination = dynamic_cast<Texture*>(destinationTexture);
    if (SUCCEEDED(result)) {
        if (source == nullptr || destination == nullptr || &source->OwnerDevice() != this ||
            &destination->OwnerDevice() != this) {
            result = D3DERR_INVALIDCALL;
        } else if (source->Pool() != D3DPOOL_SYSTEMMEM || destination->Pool() != D3DPOOL_DEFAULT ||
                   source->Format() != destination->Format() ||
                   source->Level(0).Layout().width != destination->Level(0).Layout().width ||
                   source->Level(0).Layout().height != destination->Level(0).Layout().height ||
                   destination->LevelCount() > source->LevelCount() || source->AnyLevelLocked() ||
                   destination->AnyLevelLocked()) {
            result = D3DERR_INVALIDCALL;
        }
    }
    if (SUCCEEDED(result)) {
        destination->CopyLevelsFrom(*source);
    }
    return call.Finish(result, {IdOf(source), IdOf(destination)});
}

// Scenes do not nest: a second BeginScene without an EndScene is refused. The flag is what
// CheckDrawable tests before a draw.
HRESULT Device::BeginScene() {
    const DeviceCall call(Operation::BeginScene);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && inScene_) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        inScene_ = true;
    }
    return call.Finish(result, {});
}

HRESULT Device::EndScene() {
    const DeviceCall call(Operation::EndScene);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && !inScene_) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        // Ends the scene without waiting for drawing; Present does that.
        inScene_ = false;
    }
    return call.Finish(result, {});
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    const DeviceCall call(Operation::Clear);
    HRESULT result = call.Fault();
    // Depth and stencil cannot be cleared: the device has neither.
    if (SUCCEEDED(result) && (flags != D3DCLEAR_TARGET || (count != 0 && rects == nullptr))) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        // Without rectangles a count of 0 is passed. The viewport goes along as well, so the clear
        // is tied to it and not just to the rectangles.
        drawing_.Clear(state_.viewport, rects != nullptr ? count : 0, rects, color);
    }
    // A function builds the arguments because their number varies: four words, plus four for each
    // rectangle, so two rectangles make 12.
    return call.Finish(result, [&](std::vector<DWORD>& arguments) {
        arguments = {flags, color, FloatBits(z), stencil};
        // The null test is needed here too, since a call refused for a count without rectangles
        // still gets recorded.
        for (DWORD i = 0; rects != nullptr && i < count; ++i) {
            for (const LONG edge : {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}) {
                arguments.push_back(static_cast<DWORD>(edge));
            }
        }
    });
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    const DeviceCall call(Operation::SetTransform);
    HRESULT result = call.Fault();
    // TransformSlot gives the matrix inside state_ that belongs to this transform, or null for one
    // the device does not keep. Writing through the slot changes the state directly.
    D3DMATRIX* slot = TransformSlot(state_, state);
    if (SUCCEEDED(result) && (matrix == nullptr || slot == nullptr)) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        *slot = *matrix;
    }
    // One word for the transform and 16 for the matrix, row by row. A null matrix leaves just the
    // first word.
    return call.Finish(result, [&](std::vector<DWORD>& arguments) {
        arguments = {static_cast<DWORD>(state)};
        if (matrix != nullptr) {
            AppendFloats(arguments, &matrix->m[0][0], 16);
        }
    });
}

// Like the other plain state getters below, it has no DeviceCall: it is not recorded and takes no
// injected fault.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(state_, state);
    if (matrix == nullptr || slot == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
    const DeviceCall call(Operation::SetViewport);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result)) {
        // The sums are made in 64 bits. In 32 bits an X of 4294967295 with a Width of 2 would wrap
        // round to 1 and pass; here it is 4294967297 and is refused.
        const bool inside = viewport != nullptr &&
                            std::uint64_t{viewport->X} + viewport->Width <= parameters_.BackBufferWidth &&
                            std::uint64_t{viewport->Y} + viewport->Height <= parameters_.BackBufferHeight;
        // Written as conditions that must hold, so a NaN depth fails every comparison and is
        // refused.
        const bool depthRange = viewport != nullptr && viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f &&
                                viewport->MinZ <= viewport->MaxZ;
        if (!inside || !depthRange) {
            result = D3DERR_INVALIDCALL;
        }
    }
    if (SUCCEEDED(result)) {
        state_.viewport = *viewport;
    }
    // A null viewport is recorded with no arguments at all, since there is nothing to read from
    // it.
    return call.Finish(result, [&](std::vector<DWORD>& arguments) {
        if (viewport != nullptr) {
            arguments = {viewport->X,
                         viewport->Y,
                         viewport->Width,
                         viewport->Height,
                         FloatBits(viewport->MinZ),
                         FloatBits(viewport->MaxZ)};
        }
    });
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
    if (viewport == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
    const DeviceCall call(Operation::SetMaterial);
    HRESULT result = call.Fault();
    if (SUCCEEDED(result) && material == nullptr) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        state_.material = *material;
    }
    // Four colours of four words and the power make 17 words, in this fixed order.
    return call.Finish(result, [&](std::vector<DWORD>& arguments) {
        if (material != nullptr) {
            AppendColor(arguments, material->Diffuse);
            AppendColor(arguments, material->Ambient);
            AppendColor(arguments, material->Specular);
            AppendColor(arguments, material->Emissive);
            arguments.push_back(FloatBits(material->Power));
        }
    });
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
    if (material == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const DeviceCall call(Operation::SetRenderState);
    HRESULT result = call.Fault();
    // This test also guards the array index below. The value itself is stored unchecked.
    if (SUCCEEDED(result) && !IsRenderState(state)) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        state_.renderStates[state] = value;
    }
    return call.Finish(result, {static_cast<DWORD>(state), value});
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (value == nullptr || !IsRenderState(state)) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.renderStates[state];
    return D3D_OK;
}

// An empty stage is no error: the call succeeds and the caller gets null. A bound texture comes
// with a reference to release.
HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    ClearOut(texture);
    if (texture == nullptr || stage >= TextureStageCount) {
        return D3DERR_INVALIDCALL;
    }
    if (textures_[stage] != nullptr) {
        textures_[stage]->AddRef();
        *texture = textures_[stage];
    }
    return D3D_OK;
}

// Binds a texture to a stage, or empties the stage when given null. Textures of another device or
// another implementation are refused.
HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    const DeviceCall call(Operation::SetTexture);
    HRESULT result = call.Fault();
    // Null here with a non-null argument means a foreign object; the check below tells that apart
    // from a request to empty the stage.
    auto* ours = dynamic_cast<Texture*>(texture);
    if (SUCCEEDED(result)) {
        // System-memory textures cannot be drawn with; they are only staging copies.
        if (stage >= TextureStageCount || (texture != nullptr && ours == nullptr) ||
            (ours != nullptr && (&ours->OwnerDevice() != this || ours->Pool() == D3DPOOL_SYSTEMMEM))) {
            result = D3DERR_INVALIDCALL;
        }
    }
    if (SUCCEEDED(result)) {
        BindTexture(stage, ours);
    }
    return call.Finish(result, {stage, IdOf(ours)});
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (value == nullptr || stage >= TextureStageCount || !IsTextureStageState(type)) {
        return D3DERR_INVALIDCALL;
    }
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    const DeviceCall call(Operation::SetTextureStageState);
    HRESULT result = call.Fault();
    // Both indexes into stageStates are checked before use, here and in the getter.
    if (SUCCEEDED(result) && (stage >= TextureStageCount || !IsTextureStageState(type))) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        state_.stageStates[stage][type] = value;
    }
    return call.Finish(result, {stage, static_cast<DWORD>(type), value});
}

// The checks both draw methods share: an open scene, a vertex format with a known size, and a
// primitive type and count that give some vertices. It sets vertexCount for the caller's size
// checks; 10 triangles of a list need 30 vertices. Callers skip it for zero primitives, which
// would otherwise be refused.
HRESULT Device::CheckDrawable(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT& vertexCount) const {
    if (!inScene_ || VertexSize(state_.vertexShader) == 0) {
        return D3DERR_INVALIDCALL;
    }
    vertexCount = VerticesOfPrimitives(type, primitiveCount);
    if (vertexCount == 0) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Passes the current state on to drawing_. Only the texture of stage 0 is used, and null means
// drawing without one.
HRESULT Device::DrawFrom(D3DPRIMITIVETYPE type, const StreamData& stream, UINT startVertex, UINT primitiveCount) {
    const Texture* texture = textures_[0];
    return drawing_.Draw(state_, texture != nullptr ? texture->Sampled() : nullptr, type, stream, startVertex,
                         primitiveCount);
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
    const DeviceCall call(Operation::DrawPrimitive);
    HRESULT result = call.Fault();
    UINT vertexCount = 0;
    // Zero primitives succeed without any of the checks, even outside a scene.
    if (SUCCEEDED(result) && primitiveCount != 0) {
        result = CheckDrawable(primitiveType, primitiveCount, vertexCount);
    }
    if (SUCCEEDED(result) && primitiveCount != 0) {
        const UINT vertexSize = VertexSize(state_.vertexShader);
        // The buffer must hold a full stride for every vertex up to the last. Starting at 6 with 3
        // vertices of 24 bytes needs 216 bytes, so a buffer of 200 is refused. The first operand
        // is 64 bits wide, which keeps a huge start vertex from wrapping round. The stride must
        // also cover a whole vertex, or reading one would run past its slot.
        if (stream0_ == nullptr || stream0_->Locked() || stream0Stride_ < vertexSize ||
            (std::uint64_t{startVertex} + vertexCount) * stream0Stride_ > stream0_->Length()) {
            result = D3DERR_INVALIDCALL;
        }
    }
    if (SUCCEEDED(result) && primitiveCount != 0) {
        const StreamData stream{stream0_->Data(), stream0_->Length(), stream0Stride_, state_.vertexShader};
        result = DrawFrom(primitiveType, stream, startVertex, primitiveCount);
    }
    return call.Finish(result, {static_cast<DWORD>(primitiveType), startVertex, primitiveCount});
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                                UINT vertexStreamZeroStride) {
    const DeviceCall call(Operation::DrawPrimitiveUP);
    HRESULT result = call.Fault();
    UINT vertexCount = 0;
    if (SUCCEEDED(result) && primitiveCount != 0) {
        result = CheckDrawable(primitiveType, primitiveCount, vertexCount);
    }
    // Unlike the scene check, the pointer and stride are checked even when there are no
    // primitives.
    if (SUCCEEDED(result) &&
        (vertexStreamZeroData == nullptr || vertexStreamZeroStride < VertexSize(state_.vertexShader))) {
        result = D3DERR_INVALIDCALL;
    }
    // vertexCount is still 0 if the checks above were skipped or failed early, which makes this 0
    // too. Otherwise 30 vertices of 24 bytes give 720.
    const std::uint64_t bytes = std::uint64_t{vertexCount} * vertexStreamZeroStride;
    if (SUCCEEDED(result) && bytes > MaxSurfaceBytes) {
        result = D3DERR_INVALIDCALL;
    }
    // Like DrawPrimitive, no primitives draw nothing and are no error.
    if (SUCCEEDED(result) && primitiveCount != 0) {
        const StreamData stream{vertexStreamZeroData, static_cast<size_t>(bytes), vertexStreamZeroStride,
                                state_.vertexShader};
        // The start vertex is 0 because the caller's pointer already is the first vertex.
        result = DrawFrom(primitiveType, stream, 0, primitiveCount);
        // Direct3D leaves stream 0 unset after a draw from user memory.
        BindStream(nullptr, 0);
    }
    const auto* begin = static_cast<const BYTE*>(vertexStreamZeroData);
    // The vertices themselves are handed to the recording, since no buffer number could stand for
    // the caller's memory. After a failure the span is empty, because the pointer may be null or
    // the size unchecked.
    return call.Finish(result, {static_cast<DWORD>(primitiveType), primitiveCount, vertexStreamZeroStride},
                       SUCCEEDED(result) ? std::span<const BYTE>(begin, static_cast<size_t>(bytes))
                                         : std::span<const BYTE>());
}

HRESULT Device::SetVertexShader(DWORD handle) {
    const DeviceCall call(Operation::SetVertexShader);
    HRESULT result = call.Fault();
    // Only fixed-function vertex formats exist here; there are no vertex shader programs.
    if (SUCCEEDED(result) && VertexSize(handle) == 0) {
        result = D3DERR_INVALIDCALL;
    }
    // What is stored here decides the vertex size that later draws demand of the stride.
    if (SUCCEEDED(result)) {
        state_.vertexShader = handle;
    }
    return call.Finish(result, {handle});
}

HRESULT Device::GetVertexShader(DWORD* handle) {
    if (handle == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *handle = state_.vertexShader;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData, UINT stride) {
    const DeviceCall call(Operation::SetStreamSource);
    HRESULT result = call.Fault();
    auto* ours = dynamic_cast<VertexBuffer*>(streamData);
    // Only stream 0 exists. A null buffer is allowed and unbinds it. The stride is held against
    // the device's maximum but not against the vertex size, since the format may still change
    // before the draw; the draw checks that.
    if (SUCCEEDED(result) &&
        (streamNumber != 0 || (streamData != nullptr && ours == nullptr) ||
         (ours != nullptr && &ours->OwnerDevice() != this) || stride > factory_->Caps().MaxStreamStride)) {
        result = D3DERR_INVALIDCALL;
    }
    if (SUCCEEDED(result)) {
        BindStream(ours, stride);
    }
    return call.Finish(result, {streamNumber, IdOf(ours), stride});
}

HRESULT Device::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData, UINT* stride) {
    ClearOut(streamData);
    if (streamData == nullptr || stride == nullptr || streamNumber != 0) {
        return D3DERR_INVALIDCALL;
    }
    // With no buffer bound the call still succeeds, giving null and the stored stride.
    if (stream0_ != nullptr) {
        stream0_->AddRef();
        *streamData = stream0_;
    }
    *stride = stream0Stride_;
    return D3D_OK;
}

}  // namespace zq::d3d8
