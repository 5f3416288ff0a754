// The module as a player sees it: loaded by file name, its six functions found by ordinal.
#pragma once

#include <cstdint>
#include <string>

#include "host/visual_exports.h"
#include "platform/win32.h"

// The functions' types as the module declares them (plain C, default calling convention);
// this program only takes the types, never links the functions themselves.
using InitVisualFunction = decltype(&InitVisual);
using ReleaseVisualFunction = decltype(&ReleaseVisual);
using MakeVisualFunction = decltype(&MakeVisual);
using GetVisualCountFunction = decltype(&GetVisualCount);
using SetEffectFunction = decltype(&SetEffect);
using ReleaseEffectFunction = decltype(&ReleaseEffect);

// One exported function: its ordinal, its expected name, and what each lookup gave.
struct ExportLookup {
    WORD ordinal;
    const char* name;
    FARPROC byOrdinal;
    FARPROC byName;
};

class VisualModule {
public:
    // Loads the library; IsLoaded tells whether that worked (LoadError gives the reason).
    explicit VisualModule(const std::string& path);
    ~VisualModule();
    VisualModule(const VisualModule&) = delete;
    VisualModule& operator=(const VisualModule&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }
    HMODULE Handle() const { return module_; }
    DWORD LoadError() const { return loadError_; }
    // Looks up all six functions both ways; the table is in ordinal order.
    static constexpr int ExportCount = 6;
    const ExportLookup* Exports() const { return exports_; }
    // True when every ordinal resolved and agrees with the lookup by name.
    bool AllExportsResolved() const;
    // Unloads the library early (the destructor does it otherwise).
    void Unload();

    InitVisualFunction InitVisual = nullptr;
    ReleaseVisualFunction ReleaseVisual = nullptr;
    MakeVisualFunction MakeVisual = nullptr;
    GetVisualCountFunction GetVisualCount = nullptr;
    SetEffectFunction SetEffect = nullptr;
    ReleaseEffectFunction ReleaseEffect = nullptr;

private:
    HMODULE module_ = nullptr;
    DWORD loadError_ = 0;
    ExportLookup exports_[ExportCount] = {
        {1, "InitVisual", nullptr, nullptr}, {2, "ReleaseVisual", nullptr, nullptr},
        {3, "MakeVisual", nullptr, nullptr}, {4, "GetVisualCount", nullptr, nullptr},
        {5, "SetEffect", nullptr, nullptr},  {6, "ReleaseEffect", nullptr, nullptr},
    };
};

// The player's 64-byte record: zero except the 32-bit window handle at byte offset 32.
struct VisualHostRecord {
    alignas(4) unsigned char bytes[64] = {};
    explicit VisualHostRecord(HWND window);
};
