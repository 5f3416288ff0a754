/*
 * Turns recorded calls into bytes and back. The writer emits one record at a time after the
 * header, and the reader walks the same field order until the file ends, so a change to one side
 * has to be matched in the other. Numbers go through the byte-wise word helpers, which keeps them
 * independent of the host's byte order.
 */
#include "platform/d3d8/trace_format.h"

#include <cstring>

namespace zq::d3d8 {
namespace {

constexpr char magic[8] = {'Z', 'Q', 'D', '3', 'D', 'T', 'R', '1'};
// Limits that keep a damaged file from asking for absurd amounts of memory.
constexpr DWORD maxNameLength = 64;
constexpr DWORD maxArguments = 1u << 20;
constexpr DWORD maxDataBytes = 256u << 20;

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
bool WriteWord(std::FILE* file, DWORD word) {
    const BYTE bytes[4] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
                           static_cast<BYTE>(word >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

bool ReadWord(std::FILE* file, DWORD& word) {
    BYTE bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    word = DWORD{bytes[0]} | DWORD{bytes[1]} << 8 | DWORD{bytes[2]} << 16 | DWORD{bytes[3]} << 24;
    return true;
}

// Size 0 succeeds without touching the pointer, which may be null for an empty vector.
bool WriteBytes(std::FILE* file, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

bool ReadBytes(std::FILE* file, void* bytes, size_t size) {
    return size == 0 || std::fread(bytes, 1, size, file) == size;
}

}  // namespace

bool WriteTraceHeader(std::FILE* file) { return WriteBytes(file, magic, sizeof magic); }

// Name length, name, result, argument count, arguments, data size, data. EndScene with no
// arguments and no data takes 4 + 8 + 4 + 4 + 4 = 24 bytes. The first failed write stops the
// record and leaves it cut short.
bool WriteTraceRecord(std::FILE* file, const RecordedCall& call) {
    bool ok = WriteWord(file, static_cast<DWORD>(call.operation.size())) &&
              WriteBytes(file, call.operation.data(), call.operation.size()) &&
              WriteWord(file, static_cast<DWORD>(call.result)) &&
              WriteWord(file, static_cast<DWORD>(call.arguments.size()));
    for (size_t i = 0; ok && i < call.arguments.size(); ++i) ok = WriteWord(file, call.arguments[i]);
    return ok && WriteWord(file, static_cast<DWORD>(call.data.size())) &&
           WriteBytes(file, call.data.data(), call.data.size());
}

// On failure `calls` still holds the records read before the bad one.
bool ReadTrace(std::FILE* file, std::vector<RecordedCall>& calls) {
    calls.clear();
    char header[sizeof magic];
    if (!ReadBytes(file, header, sizeof header) || std::memcmp(header, magic, sizeof magic) != 0)
        return false;
    for (;;) {
        // Looking one byte ahead tells a proper end from a cut record: running out here is a
        // success unless the stream reports an error, running out further on is a failure.
        const int next = std::fgetc(file);
        if (next == EOF)
            return std::ferror(file) == 0;  // the end falls between two records
        std::ungetc(next, file);
        DWORD nameLength = 0;
        if (!ReadWord(file, nameLength))
            return false;
        if (nameLength == 0 || nameLength > maxNameLength)
            return false;
        RecordedCall call;
        call.operation.resize(nameLength);
        DWORD result = 0;
        DWORD argumentCount = 0;
        if (!ReadBytes(file, call.operation.data(), nameLength) || !ReadWord(file, result) ||
            !ReadWord(file, argumentCount) || argumentCount > maxArguments)
            return false;
        call.result = static_cast<HRESULT>(result);
        call.arguments.resize(argumentCount);
        for (DWORD& argument : call.arguments) {
            if (!ReadWord(file, argument))
                return false;
        }
        DWORD dataSize = 0;
        if (!ReadWord(file, dataSize) || dataSize > maxDataBytes)
            return false;
        call.data.resize(dataSize);
        if (!ReadBytes(file, call.data.data(), dataSize))
            return false;
        calls.push_back(std::move(call));
    }
}

}  // namespace zq::d3d8
