/*
 * Writes calls to a trace file and reads them back into a list. A record is the name's length and
 * the name, the result, the argument count and the arguments, then the data's length and the data,
 * with every number a 32-bit little-endian word. Reading loads the whole file into memory and then
 * parses it from there, so bytes already in memory take the same path. A record that is damaged or
 * cut short ends the parse with a reason.
 */
#include "platform/d3d8/trace_format.h"

#include <cstring>

namespace zq::d3d8 {
namespace {

// Eight characters without a terminator, so they are compared and written by size and not as a
// string.
constexpr char Magic[8] = {'Z', 'Q', 'D', '3', 'D', 'T', 'R', '1'};
constexpr DWORD MaxNameLength = 64;
constexpr size_t ReadChunk = 1u << 16;

// Puts the lowest byte first by shifting, so the file does not depend on the machine's byte order:
// 0x12345678 is written as 78 56 34 12.
bool WriteWord(std::FILE* file, DWORD word) {
    const BYTE bytes[4] = {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
                           static_cast<BYTE>(word >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

// Nothing to write counts as success without calling fwrite, as an empty vector may give a null
// pointer.
bool WriteBytes(std::FILE* file, const void* bytes, size_t size) {
    return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

// The bytes not yet read; every length a record names is weighed against them before anything
// is allocated for it, so a few damaged bytes cannot ask for much memory.
class TraceBytes {
public:
    // Keeps only a pointer, so the bytes must outlive it.
    TraceBytes(const BYTE* bytes, size_t size) : next_(bytes), left_(size) {}

    size_t Left() const { return left_; }

    // Fails without moving forward or touching `word` when fewer than 4 bytes are left.
    bool Word(DWORD& word) {
        if (left_ < 4) {
            return false;
        }
        // Each byte is widened to DWORD before its shift; as a plain int, a high byte shifted by
        // 24 could run into the sign bit.
        word = DWORD{next_[0]} | DWORD{next_[1]} << 8 | DWORD{next_[2]} << 16 | DWORD{next_[3]} << 24;
        Skip(4);
        return true;
    }

    bool Bytes(void* out, size_t size) {
        if (left_ < size) {
            return false;
        }
        // An empty vector may hand over a null pointer, which memcpy does not accept even for no
        // bytes.
        if (size != 0) {
            std::memcpy(out, next_, size);
        }
        Skip(size);
        return true;
    }

private:
    // Callers compare the size with left_ first; a larger one would wrap left_ to a huge count.
    void Skip(size_t size) {
        next_ += size;
        left_ -= size;
    }

    const BYTE* next_;
    size_t left_;
};

// Record 0 stands for the trace as a whole and gets no prefix. The result is false in every case,
// so a caller can refuse and return in one statement.
bool Refuse(std::string* error, size_t record, const std::string& why) {
    if (error != nullptr) {
        *error = record == 0 ? why : "record " + std::to_string(record) + ": " + why;
    }
    return false;
}

}  // namespace

bool WriteTraceHeader(std::FILE* file) { return WriteBytes(file, Magic, sizeof Magic); }

// Stops at the first write that fails, which can leave part of a record in the file; ParseTrace
// would then report it as cut short. The order of the fields must match the order ParseTrace reads
// them in.
bool WriteTraceRecord(std::FILE* file, const RecordedCall& call) {
    bool ok = WriteWord(file, static_cast<DWORD>(call.operation.size())) &&
              WriteBytes(file, call.operation.data(), call.operation.size()) &&
              WriteWord(file, static_cast<DWORD>(call.result)) &&
              WriteWord(file, static_cast<DWORD>(call.arguments.size()));
    for (size_t i = 0; ok && i < call.arguments.size(); ++i) {
        ok = WriteWord(file, call.arguments[i]);
    }
    return ok && WriteWord(file, static_cast<DWORD>(call.data.size())) &&
           WriteBytes(file, call.data.data(), call.data.size());
}

// When a later record is refused, the ones before it are still in `calls`, so a caller must go by
// the result and not by the list.
bool ParseTrace(const BYTE* bytes, size_t size, std::vector<RecordedCall>& calls, std::string* error) {
    calls.clear();
    // The size is tested first, so memcmp does not read past a shorter input.
    if (size < sizeof Magic || std::memcmp(bytes, Magic, sizeof Magic) != 0) {
        return Refuse(error, 0, "not a trace (no trace header)");
    }
    TraceBytes in(bytes + sizeof Magic, size - sizeof Magic);
    for (size_t record = 1; in.Left() != 0; ++record) {  // the end falls between two records
        DWORD nameLength = 0;
        if (!in.Word(nameLength)) {
            return Refuse(error, record, "cut short in its operation's name");
        }
        if (nameLength == 0 || nameLength > MaxNameLength) {
            return Refuse(error, record,
                          "an operation name of " + std::to_string(nameLength) + " bytes (1 to " +
                              std::to_string(MaxNameLength) + " allowed)");
        }
        RecordedCall call;
        call.operation.resize(nameLength);
        DWORD result = 0;
        DWORD argumentCount = 0;
        if (!in.Bytes(call.operation.data(), nameLength) || !in.Word(result) || !in.Word(argumentCount)) {
            return Refuse(error, record, "cut short before its arguments");
        }
        // Divides what is left instead of multiplying the count, which could overflow. With 10
        // bytes left, 2 arguments are possible and 3 are refused before anything is allocated.
        if (argumentCount > in.Left() / 4) {
            return Refuse(error, record,
                          std::to_string(argumentCount) + " arguments, more than the rest of the file holds");
        }
        call.result = static_cast<HRESULT>(result);
        call.arguments.resize(argumentCount);
        for (DWORD& argument : call.arguments) {
            // Cannot fail, because the count was weighed against the bytes left above. The same
            // holds for the data read below.
            in.Word(argument);
        }
        DWORD dataSize = 0;
        if (!in.Word(dataSize)) {
            return Refuse(error, record, "cut short before its data");
        }
        if (dataSize > in.Left()) {
            return Refuse(error, record,
                          std::to_string(dataSize) + " bytes of data, but only " + std::to_string(in.Left()) +
                              " are left in the file");
        }
        call.data.resize(dataSize);
        in.Bytes(call.data.data(), dataSize);
        calls.push_back(std::move(call));
    }
    return true;
}

bool ReadTrace(std::FILE* file, std::vector<RecordedCall>& calls, std::string* error) {
    std::vector<BYTE> bytes;
    BYTE chunk[ReadChunk];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read means either the end or an error. A file of exactly 65536 bytes takes a
        // second read, which returns 0.
        if (got < sizeof chunk) {
            break;
        }
    }
    // Asked before parsing, or a failed read would be reported as a record cut short.
    if (std::ferror(file) != 0) {
        calls.clear();
        return Refuse(error, 0, "cannot be read");
    }
    return ParseTrace(bytes.data(), bytes.size(), calls, error);
}

}  // namespace zq::d3d8
