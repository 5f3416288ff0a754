/*
 * Keeps one owner pointer and name for the process behind a mutex, so elements on different
 * threads agree on who drives the module. The pointer is compared, not dereferenced, and a
 * repeated take by the owner succeeds.
 */
#include "apps/gstreamer/module_owner.h"

#include <mutex>

namespace {

std::mutex ownerLock;
const void* currentOwner = nullptr;
std::string currentName;

}  // namespace

bool TakeModule(const void* owner, const std::string& name, std::string* holder) {
    std::lock_guard<std::mutex> hold(ownerLock);
    if (currentOwner != nullptr && currentOwner != owner) {
        *holder = currentName;
        return false;
    }
    currentOwner = owner;
    currentName = name;
    return true;
}

void GiveBackModule(const void* owner) {
    std::lock_guard<std::mutex> hold(ownerLock);
    if (currentOwner == owner) {
        currentOwner = nullptr;
        currentName.clear();
    }
}
