/*
 * Loads a library by path and resolves its exports twice, by ordinal and by name. The typed
 * pointers come from the ordinal lookup; AllExportsResolved compares both results. After a failed
 * load or Unload the pointers are null, so callers must check before calling through them.
 */
#include "windows/test_host/visual_module.h"

#include <cstring>

namespace {

// FARPROC to a typed function pointer; both are plain code addresses on this platform.
template <typename Function>
Function As(FARPROC address) {
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

}  // namespace

VisualModule::VisualModule(const std::string& path) {
    module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        // Read at once, before another system call can replace the error code.
        loadError = GetLastError();
        return;
    }
    for (ExportLookup& entry : exports) {
        entry.byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
        entry.byName = GetProcAddress(module, entry.name);
    }
    // Indices follow the table's order, so ordinal 1 is at index 0.
    InitVisual = As<InitVisualFunction>(exports[0].byOrdinal);
    ReleaseVisual = As<ReleaseVisualFunction>(exports[1].byOrdinal);
    MakeVisual = As<MakeVisualFunction>(exports[2].byOrdinal);
    GetVisualCount = As<GetVisualCountFunction>(exports[3].byOrdinal);
    SetEffect = As<SetEffectFunction>(exports[4].byOrdinal);
    ReleaseEffect = As<ReleaseEffectFunction>(exports[5].byOrdinal);
}

VisualModule::~VisualModule() { Unload(); }

bool VisualModule::AllExportsResolved() const {
    for (const ExportLookup& entry : exports) {
        // The null test is needed because two failed lookups would compare equal.
        if (entry.byOrdinal == nullptr || entry.byOrdinal != entry.byName) {
            return false;
        }
    }
    return true;
}

void VisualModule::Unload() {
    // Lets the destructor follow an early Unload without freeing the library twice.
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
    InitVisual = nullptr;
    ReleaseVisual = nullptr;
    MakeVisual = nullptr;
    GetVisualCount = nullptr;
    SetEffect = nullptr;
    ReleaseEffect = nullptr;
}

VisualHostRecord::VisualHostRecord(HWND window) {
    // A window handle is 32 bits wide in this 32-bit process.
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    // Fills bytes 32 to 35; the rest stay zero.
    std::memcpy(bytes + 32, &handle, sizeof handle);
}
