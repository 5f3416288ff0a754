/*
 * Walks a recorded call list once, in order, and refuses it at the first call whose words or bytes
 * do not fit. A call is matched by name to a row of a table that fixes its argument count, and
 * after that its arguments can be read by index. Calls that create or release objects update a map
 * of live objects and a running byte total, which later writes, bindings and draws are measured
 * against. The vertex format and stream binding are followed in the same way, so the result
 * depends on the records being checked in their recorded order. An empty string means acceptance
 * throughout, and anything else is the reason for refusal.
 */
#include "platform/d3d8/trace_check.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/d3d8/fault_points.h"
#include "platform/d3d8/surface_layout.h"
#include "platform/d3d8/vertex_format.h"

namespace zq::d3d8 {
namespace {

// Texels of the copy the software device samples a drawn texture from.
constexpr std::uint64_t SampledBytesPerTexel = 4;
// Charged whatever format the trace names for the back buffer, so 640x480 counts as 1,228,800
// bytes.
constexpr std::uint64_t BackBufferBytesPerPixel = 4;

// One row of the table below. CheckShape compares a call with its row before any argument is read
// by index.
struct OperationShape {
    Operation operation;
    size_t arguments;             // Clear: at least this many, then four per rectangle
    std::uint32_t enumArguments;  // a bit per argument that becomes an enumeration
    // False refuses a call that holds any data. True leaves the size to the check of that write or
    // draw, which knows how many bytes it should be.
    bool carriesData;
};

// Arguments are counted from 0 here, so Bit(5) | Bit(6) is 0x60 and marks the sixth and seventh.
// The argument must stay below 32, since a wider shift is undefined.
constexpr std::uint32_t Bit(int argument) { return std::uint32_t{1} << argument; }

// The counts must cover every index that Check and the replay read from an operation's arguments,
// because neither tests the count again before indexing. SetTransform, for example, has 17: the
// transform's state, then the 16 floats of its matrix. An operation without a row here makes
// FindShape return null, and the trace is refused.
constexpr std::array<OperationShape, 23> Shapes = {{
    {Operation::CreateDevice, 4, Bit(3), false},
    {Operation::Reset, 3, Bit(2), false},
    {Operation::CreateVertexBuffer, 5, Bit(4), false},
    {Operation::CreateTexture, 7, Bit(5) | Bit(6), false},
    {Operation::CreateImageSurface, 4, Bit(3), false},
    {Operation::Release, 1, 0, false},
    {Operation::Unlock, 3, 0, true},
    {Operation::UnlockRect, 6, 0, true},
    {Operation::UpdateTexture, 2, 0, false},
    {Operation::SetRenderState, 2, Bit(0), false},
    {Operation::SetTextureStageState, 3, Bit(1), false},
    {Operation::SetTexture, 2, 0, false},
    {Operation::SetTransform, 17, Bit(0), false},
    {Operation::SetMaterial, 17, 0, false},
    {Operation::SetViewport, 6, 0, false},
    {Operation::SetStreamSource, 3, 0, false},
    {Operation::SetVertexShader, 1, 0, false},
    {Operation::BeginScene, 0, 0, false},
    {Operation::EndScene, 0, 0, false},
    {Operation::Clear, 4, 0, false},
    {Operation::DrawPrimitive, 3, Bit(0), false},
    {Operation::DrawPrimitiveUP, 3, Bit(0), true},
    {Operation::Present, 0, 0, false},
}};

// Null for a name that is no operation: an empty optional equals none of the table's values, so
// the search runs to the end. Otherwise the pointer goes into the constant table and stays valid.
const OperationShape* FindShape(const std::string& name) {
    const std::optional<Operation> operation = OperationNamed(name);
    const auto found = std::find_if(Shapes.begin(), Shapes.end(),
                                    [&](const OperationShape& shape) { return shape.operation == operation; });
    return found != Shapes.end() ? &*found : nullptr;
}

// The cast makes the argument match PRIX32 even where DWORD is a long. The text takes at most 10
// characters and its terminator.
std::string Hex(DWORD word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, static_cast<std::uint32_t>(word));
    return text;
}

// Rounds up, so a total of one byte over a limit of 1024 MB reads as 1025 MB and not as the limit
// itself. The remainder is tested separately instead of adding to the bytes first, which would
// wrap for a total that stopped at the largest value.
std::string Megabytes(std::uint64_t bytes) {
    constexpr std::uint64_t Megabyte = std::uint64_t{1} << 20;
    return std::to_string(bytes / Megabyte + (bytes % Megabyte != 0 ? 1 : 0)) + " MB";
}

enum class ObjectKind { Buffer, Texture, Surface };

const char* KindName(ObjectKind kind) {
    switch (kind) {
    case ObjectKind::Buffer: return "vertex buffer";
    case ObjectKind::Texture: return "texture";
    case ObjectKind::Surface: return "surface";
    }
    // Reached only by a value outside the enumeration; the switch covers all three kinds.
    return "object";
}

// An object the trace made and has not released, as far as the checks need it.
struct MadeObject {
    // Find compares this, so a texture's id given where a buffer is wanted counts as unknown.
    ObjectKind kind = ObjectKind::Buffer;
    std::uint64_t length = 0;  // a buffer's bytes
    UINT width = 0;
    UINT height = 0;
    // Stays 1 for a surface, which leaves level 0 as the only one CheckRectWrite accepts.
    UINT levels = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::uint64_t bytes = 0;  // what the replay holds for it
};

// The bytes of a width x height surface of `format` in whole blocks, unpadded; 0 for a format
// without a layout (which no device makes).
// Sizes a trace names can multiply past 2^64; they stop at the largest value, far over any limit.
std::uint64_t Product(std::uint64_t a, std::uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// Compares with what is left below the largest value, because a + b itself could already have
// wrapped.
std::uint64_t Sum(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Partial blocks count as whole ones. With 4x4 blocks of 8 bytes, a 5x5 surface is 2 blocks across
// and 2 down, so 32 bytes. The sides are widened to 64 bits before the rounding is added, or a
// side near 2^32 would wrap to a tiny count.
std::uint64_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    const auto layout = FindFormatLayout(format);
    if (!layout) {
        return 0;
    }
    const std::uint64_t across = (std::uint64_t{width} + layout->blockWidth - 1) / layout->blockWidth;
    const std::uint64_t down = (std::uint64_t{height} + layout->blockHeight - 1) / layout->blockHeight;
    return Product(Product(across, down), layout->bytesPerBlock);
}

// Holds what the trace has built up so far, so one checker serves one trace and sees its calls in
// order. A refusal does not undo what the refused call had already changed, and the checker is not
// meant to go on after one.
class TraceChecker {
public:
    explicit TraceChecker(std::uint64_t memoryLimit) : memoryLimit_(memoryLimit) {}

    // Empty when the call may be replayed.
    std::string Check(const RecordedCall& call);

private:
    std::string CheckShape(const RecordedCall& call, const OperationShape& shape) const;
    std::string Make(DWORD id, MadeObject object);
    std::string Hold(std::uint64_t bytes);
    std::string ResizeBackBuffer(DWORD width, DWORD height);
    // Null for id 0 (no object); *why names the fault for an id of no such live object.
    const MadeObject* Find(DWORD id, ObjectKind kind, std::string* why) const;
    std::string CheckBufferWrite(const RecordedCall& call) const;
    std::string CheckRectWrite(const RecordedCall& call) const;
    std::string CheckUserVertices(const RecordedCall& call);
    std::string CheckStreamDraw(const RecordedCall& call) const;
    void RestoreDeviceState();

    std::uint64_t memoryLimit_;
    // The bytes of the objects in objects_ plus backBuffer_. Whatever is added for an object must
    // be subtracted unchanged at its release, or the total drifts.
    std::uint64_t held_ = 0;
    // The back buffer's share of held_, kept so the next resize can take it out again. It is 0
    // until the first CreateDevice or Reset.
    std::uint64_t backBuffer_ = 0;
    // Buffers, textures and surfaces share one range of ids here, so an id can be alive as one
    // kind only.
    std::map<DWORD, MadeObject> objects_;
    // What draws read, as the device holds it: a bound buffer stays alive while bound, even
    // after the trace's release of it.
    DWORD vertexFormat_ = 0;
    bool streamBound_ = false;
    // Copied from the buffer when it is bound, so a draw can be checked after the buffer's entry
    // has left objects_.
    std::uint64_t streamLength_ = 0;
    UINT streamStride_ = 0;
};

// The stream's length and stride may stay stale, because CheckStreamDraw reads them only while
// streamBound_ is true, and SetStreamSource sets all three together. Objects are left alone.
void TraceChecker::RestoreDeviceState() {
    vertexFormat_ = 0;
    streamBound_ = false;
}

std::string TraceChecker::CheckShape(const RecordedCall& call, const OperationShape& shape) const {
    const size_t count = call.arguments.size();
    if (shape.operation == Operation::Clear) {
        // The first test must come before the subtraction, which would wrap for fewer than 4
        // arguments. So 4 and 12 arguments pass (no rectangle and two), while 10 do not.
        if (count < shape.arguments || (count - shape.arguments) % 4 != 0) {
            return std::to_string(count) + " arguments, where " + OperationName(shape.operation) +
                   " takes 4 and 4 for each rectangle";
        }
    } else if (count != shape.arguments) {
        return std::to_string(count) + " arguments, where " + OperationName(shape.operation) + " takes " +
               std::to_string(shape.arguments);
    }
    // Stops at 32 because the mask has no more bits and a longer shift is undefined. Clear can
    // have more arguments than that, but marks none as an enumeration.
    for (size_t i = 0; i < count && i < 32; ++i) {
        // The replay casts these words to Direct3D enumerations, so they must lie in a range the
        // cast can hold. That does not make them values with a meaning; the device still judges
        // that.
        if ((shape.enumArguments & Bit(static_cast<int>(i))) != 0 && call.arguments[i] > LargestEnumWord) {
            return "argument " + std::to_string(i + 1) + " is " + Hex(call.arguments[i]) +
                   ", beyond any value of its Direct3D enumeration";
        }
    }
    if (!shape.carriesData && !call.data.empty()) {
        return std::to_string(call.data.size()) + " bytes of data, which " + OperationName(shape.operation) +
               " never carries";
    }
    return {};
}

// Adds first and tests afterwards, so the message can give the total that would have been reached.
// A total exactly at the limit is accepted.
std::string TraceChecker::Hold(std::uint64_t bytes) {
    held_ = Sum(held_, bytes);
    if (held_ > memoryLimit_) {
        return "its objects would take " + Megabytes(held_) + " at once, over the limit of " + Megabytes(memoryLimit_);
    }
    return {};
}

// Id 0 is refused because Find reads it as "no object". An id still alive is refused because
// overwriting its entry would leave the old object's bytes in held_ for good.
std::string TraceChecker::Make(DWORD id, MadeObject object) {
    if (id == 0) {
        return "makes an object without a number";
    }
    if (objects_.count(id) != 0) {
        return "makes object " + std::to_string(id) + " again while it is still alive";
    }
    const std::uint64_t bytes = object.bytes;
    objects_[id] = object;
    return Hold(bytes);
}

// The old back buffer leaves the total before the new one is added, so the two are not charged
// together. Going from 800x600 to 1024x768 takes off 1,920,000 bytes and adds 3,145,728. The
// subtraction cannot wrap, since held_ already contains backBuffer_.
std::string TraceChecker::ResizeBackBuffer(DWORD width, DWORD height) {
    RestoreDeviceState();
    held_ -= backBuffer_;
    backBuffer_ = Product(Product(width, height), BackBufferBytesPerPixel);
    return Hold(backBuffer_);
}

// For id 0 *why is left as it was, so the caller's starting text decides whether no object is
// acceptable: empty accepts it, a preset message refuses it. The pointer leads into objects_ and
// holds until that entry is erased.
const MadeObject* TraceChecker::Find(DWORD id, ObjectKind kind, std::string* why) const {
    if (id == 0) {
        return nullptr;
    }
    const auto found = objects_.find(id);
    if (found == objects_.end() || found->second.kind != kind) {
        *why = "names " + std::string(KindName(kind)) + " " + std::to_string(id) + ", which the trace has not made";
        return nullptr;
    }
    return &found->second;
}

std::string TraceChecker::CheckBufferWrite(const RecordedCall& call) const {
    const DWORD* a = call.arguments.data();
    // Preset for id 0, which Find passes over in silence. An unknown id replaces it with its own
    // message.
    std::string why = "writes to no vertex buffer";
    const MadeObject* buffer = Find(a[0], ObjectKind::Buffer, &why);
    if (buffer == nullptr) {
        return why;
    }
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFF0 and a size of 0x20 would wrap
    // to 0x10 and seem to fit.
    if (std::uint64_t{a[1]} + a[2] > buffer->length) {
        return "writes bytes " + std::to_string(a[1]) + " to " + std::to_string(std::uint64_t{a[1]} + a[2]) +
               " of a buffer of " + std::to_string(buffer->length);
    }
    // The replay locks a[2] bytes and copies the whole of the data into them, so the two sizes
    // must be equal.
    if (call.data.size() != a[2]) {
        return "holds " + std::to_string(call.data.size()) + " bytes for a write of " + std::to_string(a[2]);
    }
    return {};
}

// Looks the object up itself instead of through Find, because either a texture or a surface will
// do. Id 0 is refused along with unknown ids, since Make stores nothing under it.
std::string TraceChecker::CheckRectWrite(const RecordedCall& call) const {
    const DWORD* a = call.arguments.data();
    const auto found = objects_.find(a[0]);
    if (found == objects_.end() || found->second.kind == ObjectKind::Buffer) {
        return "names texture or surface " + std::to_string(a[0]) + ", which the trace has not made";
    }
    const MadeObject& object = found->second;
    const UINT level = a[1];
    // Tested before the level is used to work out the sides below.
    if (level >= object.levels) {
        return "writes level " + std::to_string(level) + " of a " + KindName(object.kind) + " of " +
               std::to_string(object.levels) + " levels";
    }
    const UINT width = MipLevelSide(object.width, level);
    const UINT height = MipLevelSide(object.height, level);
    const auto layout = FindFormatLayout(object.format);
    if (!layout) {
        return "writes to a " + std::string(KindName(object.kind)) + " of format " + Hex(object.format) +
               ", which has no layout";
    }
    // As the words are recorded: LONG edges, so a word above 2^31 - 1 is a negative edge.
    const auto edge = [](DWORD word) { return static_cast<std::int64_t>(static_cast<std::int32_t>(word)); };
    const std::int64_t left = edge(a[2]), top = edge(a[3]), right = edge(a[4]), bottom = edge(a[5]);
    // The right and bottom edges are exclusive, so they may equal the level's sides, but an empty
    // rectangle is refused. Edges held in 64 bits keep the comparison with the unsigned sides a
    // signed one.
    if (left < 0 || top < 0 || right <= left || bottom <= top || right > width || bottom > height) {
        return "writes the rectangle (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" +
               std::to_string(right) + ", " + std::to_string(bottom) + "), not inside level " + std::to_string(level) +
               " of " + std::to_string(width) + "x" + std::to_string(height);
    }
    // The edges came from 32-bit words, so narrowing them back loses nothing.
    const RECT rect{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                    static_cast<LONG>(bottom)};
    // The size of the rows laid end to end, without the padding a locked surface may have between
    // them. WriteRect in the replay steps through the data on the same terms.
    const std::uint64_t expected = BlocksOfRect(*layout, rect).PackedBytes();
    if (call.data.size() != expected) {
        return "holds " + std::to_string(call.data.size()) + " bytes where the rectangle's rows take " +
               std::to_string(expected);
    }
    return {};
}

// The vertices a draw of `primitives` of `type` reads; *why says what does not fit.
std::uint64_t VerticesDrawn(DWORD type, UINT primitives, std::string* why) {
    // Must come before the cast below, so that only real primitive types reach
    // VerticesOfPrimitives.
    if (type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) {
        *why = "primitive type " + std::to_string(type) + " is none of Direct3D's";
        return 0;
    }
    // A count of 0 does not go to the helper, so a 0 it returns for any other count can be read as
    // a failure. Two triangles of a list give 6 vertices.
    const std::uint64_t vertices =
        primitives == 0 ? 0 : VerticesOfPrimitives(static_cast<D3DPRIMITIVETYPE>(type), primitives);
    if (primitives != 0 && vertices == 0) {
        *why = std::to_string(primitives) + " primitives are more than a draw can name";
    }
    return vertices;
}

// Changes the stream binding as well as checking, so it is not const. Two triangles of a list with
// a stride of 24 need 6 * 24 = 144 bytes of data, no more and no fewer.
std::string TraceChecker::CheckUserVertices(const RecordedCall& call) {
    const DWORD* a = call.arguments.data();
    const DWORD type = a[0];
    const UINT primitives = a[1];
    const UINT stride = a[2];
    std::string why;
    const std::uint64_t vertices = VerticesDrawn(type, primitives, &why);
    if (!why.empty()) {
        return why;
    }
    const std::uint64_t expected = vertices * stride;
    if (call.data.size() != expected) {
        return "holds " + std::to_string(call.data.size()) + " bytes of vertices where " + std::to_string(primitives) +
               " primitives of type " + std::to_string(type) + " with a stride of " + std::to_string(stride) +
               " take " + std::to_string(expected);
    }
    // The data's size alone proves little, as it is worked out from the trace's own stride. The
    // stride must also cover the vertex that the current format describes.
    if (primitives != 0 && stride < VertexSize(vertexFormat_)) {
        return "draws vertices of " + std::to_string(VertexSize(vertexFormat_)) + " bytes with a stride of " +
               std::to_string(stride);
    }
    // From here a DrawPrimitive is refused until a SetStreamSource binds a buffer again. A draw of
    // no primitives leaves the binding as it was.
    if (primitives != 0) {
        streamBound_ = false;  // a draw from the call's memory leaves stream 0 unset
    }
    return {};
}

std::string TraceChecker::CheckStreamDraw(const RecordedCall& call) const {
    const DWORD* a = call.arguments.data();
    std::string why;
    const std::uint64_t vertices = VerticesDrawn(a[0], a[2], &why);
    // A draw of no primitives returns the empty reason here and is accepted, whatever format or
    // buffer is set.
    if (!why.empty() || vertices == 0) {
        return why;
    }
    const UINT vertexSize = VertexSize(vertexFormat_);
    // Must come before the stride test, which any stride would pass against a size of 0.
    if (vertexSize == 0) {
        return "draws without a vertex format";
    }
    if (!streamBound_) {
        return "draws from no vertex buffer";
    }
    if (streamStride_ < vertexSize) {
        return "draws vertices of " + std::to_string(vertexSize) + " bytes with a stride of " +
               std::to_string(streamStride_);
    }
    // The last vertex counts with its whole stride. Three vertices from vertex 4 with a stride of
    // 24 need 7 * 24 = 168 bytes, and a buffer of 160 is refused even if the last vertex proper
    // would end there.
    const std::uint64_t end = (std::uint64_t{a[1]} + vertices) * streamStride_;
    if (end > streamLength_) {
        return "draws vertices " + std::to_string(a[1]) + " to " + std::to_string(std::uint64_t{a[1]} + vertices) +
               " with a stride of " + std::to_string(streamStride_) + " from a buffer of " +
               std::to_string(streamLength_) + " bytes";
    }
    return {};
}

// The order of the steps matters: the name gives the shape, a failed call leaves before it can
// change any state, and the shape is proved before arguments are read by index.
std::string TraceChecker::Check(const RecordedCall& call) {
    const OperationShape* shape = FindShape(call.operation);
    if (shape == nullptr) {
        return "an operation no trace holds";
    }
    // A call that failed made no object and bound nothing, so following it would put the checker
    // out of step with the replay, which skips it.
    if (FAILED(call.result)) {
        return {};
    }
    if (std::string why = CheckShape(call, *shape); !why.empty()) {
        return why;
    }
    const DWORD* a = call.arguments.data();
    std::string why;
    switch (shape->operation) {
    case Operation::CreateDevice: return ResizeBackBuffer(a[1], a[2]);
    case Operation::Reset: return ResizeBackBuffer(a[0], a[1]);
    case Operation::CreateVertexBuffer: {
        MadeObject buffer;
        buffer.kind = ObjectKind::Buffer;
        buffer.length = a[1];
        buffer.bytes = a[1];
        return Make(a[0], buffer);
    }
    case Operation::CreateTexture: {
        MadeObject texture;
        texture.kind = ObjectKind::Texture;
        texture.width = a[1];
        texture.height = a[2];
        texture.format = static_cast<D3DFORMAT>(a[5]);
        const UINT chain = FullMipChainLength(texture.width, texture.height);
        // A level count of 0 asks for the full chain, and a larger count is cut down to it. A
        // 64x16 texture has at most 7 levels, from 64x16 to 1x1.
        texture.levels = a[3] == 0 ? chain : std::min<UINT>(a[3], chain);
        // Textures in system memory are not drawn from, so they are charged without the sampled
        // copy.
        const bool sampled = a[6] != D3DPOOL_SYSTEMMEM;
        for (UINT level = 0; level < texture.levels; ++level) {
            const UINT width = MipLevelSide(texture.width, level);
            const UINT height = MipLevelSide(texture.height, level);
            // Adds each level in its own format and, if sampled, once more at 4 bytes a texel. A
            // single 4x4 level in one 8-byte block costs 8 + 64 = 72 bytes.
            texture.bytes = Sum(texture.bytes, SurfaceBytes(texture.format, width, height));
            if (sampled) {
                texture.bytes = Sum(texture.bytes, Product(Product(width, height), SampledBytesPerTexel));
            }
        }
        return Make(a[0], texture);
    }
    case Operation::CreateImageSurface: {
        MadeObject surface;
        surface.kind = ObjectKind::Surface;
        surface.width = a[1];
        surface.height = a[2];
        surface.format = static_cast<D3DFORMAT>(a[3]);
        surface.bytes = SurfaceBytes(surface.format, surface.width, surface.height);
        return Make(a[0], surface);
    }
    case Operation::Release: {
        // The device's own release, and objects the trace did not make, have nothing to undo.
        if (const auto found = objects_.find(a[0]); found != objects_.end()) {
            // Must come before the erase, which destroys the entry that holds the byte count.
            held_ -= found->second.bytes;
            objects_.erase(found);
        }
        return {};
    }
    case Operation::Unlock: return CheckBufferWrite(call);
    case Operation::UnlockRect: return CheckRectWrite(call);
    case Operation::UpdateTexture: {
        // A null result alone is ambiguous, as it stands for id 0 as well as for an unknown id.
        // Only a filled reason means a refusal, and it is returned before the second lookup could
        // replace it.
        if (Find(a[0], ObjectKind::Texture, &why) == nullptr && !why.empty()) {
            return why;
        }
        Find(a[1], ObjectKind::Texture, &why);
        return why;
    }
    case Operation::SetTexture: {
        // The texture itself is not needed; the reason alone tells whether the id is known. It
        // stays empty for id 0, which unbinds.
        Find(a[1], ObjectKind::Texture, &why);
        return why;
    }
    case Operation::SetStreamSource: {
        const MadeObject* buffer = Find(a[1], ObjectKind::Buffer, &why);
        // Id 0 unbinds the stream and is accepted, so a later DrawPrimitive is what gets refused.
        streamBound_ = buffer != nullptr;
        streamLength_ = buffer != nullptr ? buffer->length : 0;
        streamStride_ = a[2];
        return why;
    }
    case Operation::SetVertexShader: {
        // The word is taken as a vertex format, and later draws compare the size it describes with
        // their stride.
        vertexFormat_ = a[0];
        return {};
    }
    case Operation::DrawPrimitive: return CheckStreamDraw(call);
    case Operation::DrawPrimitiveUP: return CheckUserVertices(call);
    // The remaining operations name no made object and carry no data, so the check of their shape
    // is enough.
    default: return {};
    }
}

// A damaged record's name, fit for a message.
std::string Printable(const std::string& name) {
    std::string printable = name;
    for (char& c : printable) {
        // Where char is signed, bytes from 0x80 up are negative and fall to the first comparison;
        // where it is unsigned, the second catches them.
        if (c < 0x20 || c > 0x7e) {
            c = '?';
        }
    }
    return printable;
}

}  // namespace

// Stops at the first refusal, since the state that later records would be checked against is no
// longer reliable after it.
std::string CheckTrace(const std::vector<RecordedCall>& calls, std::uint64_t memoryLimit) {
    TraceChecker checker(memoryLimit);
    for (size_t i = 0; i < calls.size(); ++i) {
        if (const std::string why = checker.Check(calls[i]); !why.empty()) {
            return "record " + std::to_string(i + 1) + " (" + Printable(calls[i].operation) + "): " + why;
        }
    }
    return {};
}

}  // namespace zq::d3d8
