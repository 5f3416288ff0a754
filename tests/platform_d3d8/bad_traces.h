// Traces no device would record, one for each kind of fault the reader and the checks refuse,
// with the reason their refusal must give: for the tests, and written to files by
// write_bad_traces for the Windows trace player.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/platform_d3d8/trace_builder.h"

namespace zq::d3d8::testing {

// The five records of TraceBuilder::Scene come first, so a record after them is number 6.
inline constexpr int AfterScene = 6;

// One malformed trace and the refusal it must earn. The trace is kept as a function, so listing
// the cases builds none of them and each call of build starts from a new TraceBuilder.
struct BadTrace {
    const char* name;
    std::function<TraceBuilder()> build;
    std::string expected;  // the whole reason or a part of it that names the record
};

// Zeroed filler for a record's data. The cases use it for its length; its contents play no part in
// the expected reasons.
inline std::vector<BYTE> Vertices(size_t bytes) { return std::vector<BYTE>(bytes, BYTE{0}); }

// Starts a reason with its record's number. The caller's rest begins with a colon where no
// operation name could be read, as in "record 6: cut", and with the name in brackets where it
// could, as in "record 6 (Clear): 6 arguments".
inline std::string Record(int number, const std::string& rest) { return "record " + std::to_string(number) + rest; }

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. Many cases lean on what Scene leaves behind: vertex buffer 2 of 64 bytes, texture 3 with
// 4 levels of which level 1 is 4x4, a vertex format of 16 bytes and no bound stream. Changing
// Scene can therefore change which reason comes first, or shift the record numbers.
inline const std::vector<BadTrace>& BadTraces() {
    static const std::vector<BadTrace> Traces = {
        {"NoHeader", [] { return TraceBuilder(false).Word(7).Text("Present"); }, "not a trace"},
        {"CutShortInAName", [] { return TraceBuilder().Scene().Word(9).Text("Con"); }, Record(AfterScene, ": cut")},
        {"NameTooLong", [] { return TraceBuilder().Scene().Word(65); },
         Record(AfterScene, ": an operation name of 65")},
        {"MoreArgumentsThanTheFileHolds",
         [] { return TraceBuilder().Word(7).Text("Present").Word(0).Word(0x40000000); },
         Record(1, ": 1073741824 arguments, more than the rest")},
        {"MoreDataThanTheFileHolds",
         [] { return TraceBuilder().Scene().Word(6).Text("Unlock").Word(0).Word(0).Word(60000); },
         Record(AfterScene, ": 60000 bytes of data, but only 0")},
        {"UnknownOperation", [] { return TraceBuilder().Scene().Call("DrawSomething", {}); },
         Record(AfterScene, " (DrawSomething): an operation no trace holds")},
        {"WrongArgumentCount", [] { return TraceBuilder().Scene().Call("SetRenderState", {D3DRS_LIGHTING}); },
         Record(AfterScene, " (SetRenderState): 1 arguments, where SetRenderState takes 2")},
        {"ClearWithHalfARectangle",
         [] {
             // Two numbers follow the first four, half of the four edges a rectangle needs, so the
             // count of 6 is refused.
             return TraceBuilder().Scene().Call("Clear", {1, 0, 0, 0, 5, 5});
         },
         Record(AfterScene, " (Clear): 6 arguments")},
        {"RenderStateBeyondTheEnumeration",
         [] {
             // Reasons count arguments from 1, so argument 1 is the state. With its top bit set
             // the number would be negative in a signed comparison and slip under an upper bound.
             return TraceBuilder().Scene().Call("SetRenderState", {0x80000000u, 1});
         },
         Record(AfterScene, " (SetRenderState): argument 1 is 0x80000000, beyond")},
        {"StageStateBeyondTheEnumeration",
         [] {
             return TraceBuilder().Scene().Call("SetTextureStageState", {0, 0xFFFFFFFFu, 1});
         },
         Record(AfterScene, " (SetTextureStageState): argument 2 is 0xFFFFFFFF")},
        {"FormatBeyondTheEnumeration",
         [] {
             // No Scene comes first here, so this is record 1. The format is the sixth argument,
             // after the id, width, height, levels and usage.
             return TraceBuilder().Call("CreateTexture", {3, 8, 8, 1, 0, 0x80000015u, D3DPOOL_MANAGED});
         },
         Record(1, " (CreateTexture): argument 6 is 0x80000015")},
        {"PrimitiveTypeBeyondTheEnumeration",
         [] {
             // Read as a signed number this is -12, so a signed test against the largest type
             // alone would let it through.
             return TraceBuilder().Scene().Call("DrawPrimitive", {0xFFFFFFF4u, 0, 1});
         },
         Record(AfterScene, " (DrawPrimitive): argument 1")},
        // 20 triangles of 3 vertices of 1000 bytes said, 60 bytes held: the replay read past them.
        {"UserVerticesShorterThanTheirCount",
         [] {
             return TraceBuilder().Scene().Call("DrawPrimitiveUP", {D3DPT_TRIANGLELIST, 20, 1000}, Vertices(60));
         },
         Record(AfterScene,
                " (DrawPrimitiveUP): holds 60 bytes of vertices where 20 primitives of type 4 with a "
                "stride of 1000 take 60000")},
        {"UserVerticesOfNoPrimitiveType",
         [] {
             // 9 is small enough to pass as an enumeration value but names no primitive. The 48
             // bytes are three vertices of 16, enough for one triangle, so the length is not what
             // gets refused.
             return TraceBuilder().Scene().Call("DrawPrimitiveUP", {9, 1, 16}, Vertices(48));
         },
         Record(AfterScene, " (DrawPrimitiveUP): primitive type 9 is none")},
        // Four vertices of 16 bytes fit the 64-byte buffer; a triangle from vertex 2 reads 80.
        {"StreamDrawPastTheBuffer",
         [] {
             // Binding the buffer is a good record 6, so the draw is record 7. The range in the
             // reason leaves out its end: "2 to 5" means vertices 2, 3 and 4, and 5 x 16 = 80
             // bytes.
             return TraceBuilder()
                 .Scene()
                 .Call("SetStreamSource", {0, 2, 16})
                 .Call("DrawPrimitive", {D3DPT_TRIANGLELIST, 2, 1});
         },
         Record(AfterScene + 1,
                " (DrawPrimitive): draws vertices 2 to 5 with a stride of 16 from a buffer of 64 bytes")},
        {"StreamDrawWithoutABuffer",
         [] {
             return TraceBuilder().Scene().Call("DrawPrimitive", {D3DPT_POINTLIST, 0, 1});
         },
         Record(AfterScene, " (DrawPrimitive): draws from no vertex buffer")},
        {"StreamDrawAfterAReset",
         [] {
             // Reset drops the stream bound in record 6. The vertex format is set again in record
             // 8 so that the missing buffer is the only fault left for the draw, record 9.
             return TraceBuilder()
                 .Scene()
                 .Call("SetStreamSource", {0, 2, 16})
                 .Call("Reset", {64, 48, D3DFMT_X8R8G8B8})
                 .Call("SetVertexShader", {D3DFVF_XYZ | D3DFVF_DIFFUSE})
                 .Call("DrawPrimitive", {D3DPT_POINTLIST, 0, 1});
         },
         Record(AfterScene + 3, " (DrawPrimitive): draws from no vertex buffer")},
        {"StreamDrawWithAShortStride",
         [] {
             // One vertex at a stride of 12 lies well inside the 64 bytes, so it is the comparison
             // with the 16-byte format that must refuse it.
             return TraceBuilder()
                 .Scene()
                 .Call("SetStreamSource", {0, 2, 12})
                 .Call("DrawPrimitive", {D3DPT_POINTLIST, 0, 1});
         },
         Record(AfterScene + 1, " (DrawPrimitive): draws vertices of 16 bytes with a stride of 12")},
        {"UserVerticesWithAShortStride",
         [] {
             // Two vertices at a stride of 8 take exactly the 16 bytes held, so the length check
             // passes and the stride is what is wrong.
             return TraceBuilder().Scene().Call("DrawPrimitiveUP", {D3DPT_POINTLIST, 2, 8}, Vertices(16));
         },
         Record(AfterScene, " (DrawPrimitiveUP): draws vertices of 16 bytes with a stride of 8")},
        {"BufferWritePastItsEnd",
         [] {
             // The arguments are the buffer, the offset and the size: 60 + 20 = 80, past the end
             // at 64. The data matches the size given.
             return TraceBuilder().Scene().Call("Unlock", {2, 60, 20}, Vertices(20));
         },
         Record(AfterScene, " (Unlock): writes bytes 60 to 80 of a buffer of 64")},
        {"BufferWriteOffsetWrapping",
         [] {
             // In 32 bits the end, 0xFFFFFFF0 + 32, wraps to 16 and would seem to fit the buffer.
             // The expected 4294967312 shows that the sum must be made in a wider type.
             return TraceBuilder().Scene().Call("Unlock", {2, 0xFFFFFFF0u, 32}, Vertices(32));
         },
         Record(AfterScene, " (Unlock): writes bytes 4294967280 to 4294967312")},
        {"BufferWriteOfOtherBytes",
         [] {
             return TraceBuilder().Scene().Call("Unlock", {2, 0, 8}, Vertices(4));
         },
         Record(AfterScene, " (Unlock): holds 4 bytes for a write of 8")},
        {"BufferWriteToAReleasedBuffer",
         [] {
             // A released id counts as never made. The Release itself is valid, which makes the
             // write record 7.
             return TraceBuilder().Scene().Call("Release", {2}).Call("Unlock", {2, 0, 4}, Vertices(4));
         },
         Record(AfterScene + 1, " (Unlock): names vertex buffer 2, which the trace has not made")},
        {"RectWriteBeyondTheLevels",
         [] {
             // Levels count from 0, so the last of 4 is level 3.
             return TraceBuilder().Scene().Call("UnlockRect", {3, 4, 0, 0, 1, 1}, Vertices(4));
         },
         Record(AfterScene, " (UnlockRect): writes level 4 of a texture of 4 levels")},
        {"RectWriteOutsideTheLevel",
         [] {
             // 8 x 8 pixels of 4 bytes are the 256 bytes held, so only the rectangle's place in
             // the 4x4 level is wrong.
             return TraceBuilder().Scene().Call("UnlockRect", {3, 1, 0, 0, 8, 8}, Vertices(256));
         },
         Record(AfterScene, " (UnlockRect): writes the rectangle (0, 0) to (8, 8), not inside level 1 of 4x4")},
        {"RectWriteWithANegativeEdge",
         [] {
             // Edges are read as signed, so the left one is -1. The rectangle is then 3 wide and 2
             // high, and 3 x 2 x 4 = 24 bytes agree with the data.
             return TraceBuilder().Scene().Call("UnlockRect", {3, 0, 0xFFFFFFFFu, 0, 2, 2}, Vertices(24));
         },
         Record(AfterScene, " (UnlockRect): writes the rectangle (-1, 0)")},
        {"RectWriteOfOtherBytes",
         [] {
             return TraceBuilder().Scene().Call("UnlockRect", {3, 0, 0, 0, 8, 8}, Vertices(255));
         },
         Record(AfterScene, " (UnlockRect): holds 255 bytes where the rectangle's rows take 256")},
        {"StreamFromATexture",
         [] {
             // Object 3 is alive but is a texture. An id must name an object of the kind the
             // operation needs, and the reason is the same as for an unknown id.
             return TraceBuilder().Scene().Call("SetStreamSource", {0, 3, 16});
         },
         Record(AfterScene, " (SetStreamSource): names vertex buffer 3, which the trace has not made")},
        {"TextureNeverMade",
         [] {
             return TraceBuilder().Scene().Call("SetTexture", {0, 77});
         },
         Record(AfterScene, " (SetTexture): names texture 77")},
        {"UpdateOfATextureNeverMade",
         [] {
             return TraceBuilder().Scene().Call("UpdateTexture", {3, 78});
         },
         Record(AfterScene, " (UpdateTexture): names texture 78")},
        {"ObjectMadeTwice",
         [] {
             // Textures and buffers share one set of ids, so a vertex buffer cannot take 3 while
             // texture 3 lives.
             return TraceBuilder().Scene().Call("CreateVertexBuffer", {3, 64, 0, 0, D3DPOOL_MANAGED});
         },
         Record(AfterScene, " (CreateVertexBuffer): makes object 3 again while it is still alive")},
        {"DataOnACallWithout", [] { return TraceBuilder().Scene().Call("EndScene", {}, Vertices(3)); },
         Record(AfterScene, " (EndScene): 3 bytes of data, which EndScene never carries")},
        // 64 textures of 2048x2048 never released: 32 MB each with the copy the device samples.
        {"TexturesOverTheMemoryLimit",
         [] {
             // The small back buffer of record 1 tips the balance. Textures start at record 2, so
             // record 33 makes the 32nd, and 32 x 32 MB is exactly 1024 MB; the back buffer's 12
             // KB take the total over, and it is rounded up to 1025.
             TraceBuilder trace;
             trace.Call("CreateDevice", {1, 64, 48, D3DFMT_X8R8G8B8});
             for (DWORD id = 10; id < 74; ++id) {
                 trace.Call("CreateTexture", {id, 2048, 2048, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED});
             }
             return trace;
         },
         Record(33, " (CreateTexture): its objects would take 1025 MB at once, over the limit of 1024 MB")},
        // Sizes whose product passes 2^64 must not wrap round to something small.
        {"TextureOfSizesPastAnyProduct",
         [] {
             // Nearly 2^64 pixels of 4 bytes need about 66 bits. The expected 17592186044416 MB is
             // 2^44 MB, or 2^64 bytes, so the total must stop at the top of the 64-bit range.
             return TraceBuilder().Call("CreateTexture",
                                        {3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED});
         },
         Record(1, " (CreateTexture): its objects would take 17592186044416 MB at once")},
        {"BackBufferOverTheMemoryLimit",
         [] {
             // 16384 x 16384 x 4 bytes is exactly 1024 MB and is accepted. One more row adds 64
             // KB, rounded up to 1025 MB. Reset must count the new back buffer in place of the old
             // one, or the total would be about twice that.
             return TraceBuilder()
                 .Call("CreateDevice", {1, 16384, 16384, D3DFMT_X8R8G8B8})
                 .Call("Reset", {16384, 16385, D3DFMT_X8R8G8B8});
         },
         Record(2, " (Reset): its objects would take 1025 MB")},
    };
    return Traces;
}

}  // namespace zq::d3d8::testing
