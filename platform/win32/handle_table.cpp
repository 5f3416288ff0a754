#include "platform/win32/handle_table.h"

#include <cstdint>
#include <unordered_map>

namespace zq::win32 {

namespace {

struct HandleTable {
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values grow by four like the platform's and are never reused, so a stale handle fails
    // instead of reaching a newer object.
    std::uintptr_t nextValue = 4;
    std::shared_ptr<KernelObject> process = std::make_shared<ProcessObject>();
};

HandleTable& Table() {
    // Never destroyed: threads may still close handles while the process exits.
    static HandleTable* table = new HandleTable;
    return *table;
}

std::uintptr_t ValueOf(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

KernelLock& Kernel() {
    static KernelLock* lock = new KernelLock;
    return *lock;
}

HANDLE CurrentProcessPseudoHandle() { return INVALID_HANDLE_VALUE; }

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    const std::uintptr_t value = table.nextValue;
    table.nextValue += 4;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    HandleTable& table = Table();
    if (handle == CurrentProcessPseudoHandle()) {
        return table.process;
    }
    const auto found = table.objects.find(ValueOf(handle));
    return found == table.objects.end() ? nullptr : found->second;
}

bool RemoveHandle(HANDLE handle) { return Table().objects.erase(ValueOf(handle)) == 1; }

}  // namespace zq::win32
