/*
 * Loads a library and resolves its functions twice, by ordinal and by name, keeping both results
 * in one table. The typed pointers callers use come from the ordinal results alone. After a failed
 * load they stay null, so check IsLoaded before calling through them.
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
    module_ = LoadLibraryA(path.c_str());
    if (module_ == nullptr) {
        loadError_ = GetLastError();
        return;
    }
    for (ExportLookup& entry : exports_) {
        entry.byOrdinal = GetProcAddress(module_, MAKEINTRESOURCEA(entry.ordinal));
        entry.byName = GetProcAddress(module_, entry.name);
    }
    // The indexes rely on the table's order: exports_[0] holds ordinal 1.
    InitVisual = As<InitVisualFunction>(exports_[0].byOrdinal);
    ReleaseVisual = As<ReleaseVisualFunction>(exports_[1].byOrdinal);
    MakeVisual = As<MakeVisualFunction>(exports_[2].byOrdinal);
    GetVisualCount = As<GetVisualCountFunction>(exports_[3].byOrdinal);
    SetEffect = As<SetEffectFunction>(exports_[4].byOrdinal);
    ReleaseEffect = As<ReleaseEffectFunction>(exports_[5].byOrdinal);
}

VisualModule::~VisualModule() { Unload(); }

bool VisualModule::AllExportsResolved() const {
    for (const ExportLookup& entry : exports_) {
        // Two failed lookups compare equal, so null is tested separately; after a failed load this
        // gives false.
        if (entry.byOrdinal == nullptr || entry.byOrdinal != entry.byName) {
            return false;
        }
    }
    return true;
}

void VisualModule::Unload() {
    if (module_ != nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    // These would otherwise point into unloaded code. The table keeps its old addresses, so
    // AllExportsResolved still reports the earlier lookup.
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
    // Fills bytes 32 to 35.
    std::memcpy(bytes + 32, &handle, sizeof handle);
}
