// Finding and reading the resources a module registered.
#include <strings.h>

#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/win32/last_error.h"
#include "platform/win32/module_registry.h"

namespace {

using zq::win32::RegisteredModule;

// A resource name or type as the platform passes it: a number, or a text ("#12" is the number 12).
struct ResourceKey {
    std::optional<WORD> number;
    std::string_view text;
};

ResourceKey KeyOf(LPCSTR name) {
    if (IS_INTRESOURCE(name)) {
        return {static_cast<WORD>(reinterpret_cast<std::uintptr_t>(name)), {}};
    }
    const std::string_view text(name);
    if (text.size() > 1 && text.front() == '#') {
        WORD number = 0;
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) {
            return {number, {}};
        }
    }
    return {std::nullopt, text};
}

bool TypeMatches(const ModuleResourceEntry& entry, const ResourceKey& type) {
    if (entry.typeName == nullptr) {
        return type.number && *type.number == entry.typeId;
    }
    // Named types compare without regard to case.
    return !type.number && std::strlen(entry.typeName) == type.text.size() &&
           strncasecmp(entry.typeName, type.text.data(), type.text.size()) == 0;
}

// Null with the last error set when the module has no such resource; language neutral entries
// are preferred, otherwise the first registered language serves.
const ModuleResourceEntry* Find(const RegisteredModule& module, const ResourceKey& name, const ResourceKey& type) {
    if (module.count == 0) {
        return zq::win32::Fail(ERROR_RESOURCE_DATA_NOT_FOUND, nullptr);
    }
    bool typeSeen = false;
    const ModuleResourceEntry* chosen = nullptr;
    for (std::uint32_t i = 0; i < module.count; ++i) {
        const ModuleResourceEntry& entry = module.entries[i];
        if (!TypeMatches(entry, type)) {
            continue;
        }
        typeSeen = true;
        if (!name.number || *name.number != entry.id) {
            continue;
        }
        if (chosen == nullptr || (entry.language == LANG_NEUTRAL && chosen->language != LANG_NEUTRAL)) {
            chosen = &entry;
        }
    }
    if (chosen == nullptr) {
        return zq::win32::Fail(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND, nullptr);
    }
    return chosen;
}

bool Owns(const RegisteredModule& module, const ModuleResourceEntry* entry) {
    for (std::uint32_t i = 0; i < module.count; ++i) {
        if (&module.entries[i] == entry) {
            return true;
        }
    }
    return false;
}

// With the registry's lock held: the entry behind `resource` if `module` has it. A null module
// stands for whichever module holds the resource.
const ModuleResourceEntry* EntryOf(HMODULE module, HRSRC resource) {
    const auto* entry = reinterpret_cast<const ModuleResourceEntry*>(resource);
    if (entry != nullptr) {
        for (const RegisteredModule& candidate : zq::win32::Modules().modules) {
            if ((module == nullptr || candidate.handle == module) && Owns(candidate, entry)) {
                return entry;
            }
        }
    }
    return zq::win32::Fail(ERROR_INVALID_HANDLE, nullptr);
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module == nullptr || module == zq::win32::ExecutableModule()) {
        // The executable registers no resources.
        return zq::win32::Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC{nullptr});
    }
    if (name == nullptr || type == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, HRSRC{nullptr});
    }
    zq::win32::ModuleRegistry& registry = zq::win32::Modules();
    const std::lock_guard lock(registry.mutex);
    const RegisteredModule* found = zq::win32::FindModule(module);
    if (found == nullptr) {
        return zq::win32::Fail(ERROR_MOD_NOT_FOUND, HRSRC{nullptr});
    }
    const ModuleResourceEntry* entry = Find(*found, KeyOf(name), KeyOf(type));
    return reinterpret_cast<HRSRC>(const_cast<ModuleResourceEntry*>(entry));
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    const std::lock_guard lock(zq::win32::Modules().mutex);
    const ModuleResourceEntry* entry = EntryOf(module, resource);
    return entry == nullptr ? 0 : entry->size;
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    const std::lock_guard lock(zq::win32::Modules().mutex);
    const ModuleResourceEntry* entry = EntryOf(module, resource);
    if (entry == nullptr) {
        return nullptr;
    }
    if (entry->data == nullptr) {
        return zq::win32::Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HGLOBAL{nullptr});
    }
    // Resources are read-only, but the platform's signature hands them out unqualified.
    return const_cast<void*>(entry->data);
}

// A loaded resource is its bytes already; there is nothing to lock.
LPVOID WINAPI LockResource(HGLOBAL resourceData) { return resourceData; }

}  // extern "C"
