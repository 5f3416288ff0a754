// Host windows: a client size, a frame sink and the thread that owns the window's messages.
#include "platform/win32/host_windows.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/win32/host_window.h"
#include "platform/win32/last_error.h"
#include "platform/win32/message_queue.h"

namespace {

// The size and the procedure are read and changed under the table's lock; sink, context and
// threadId are fixed at creation, so a delivery may read the first two without it.
struct HostWindowRecord {
    int width;
    int height;
    HostFrameSink sink;
    void* context;
    DWORD threadId;
    WNDPROC procedure = nullptr;
    // Counts the sink calls now running on all threads, nested ones included.
    int deliveriesInProgress = 0;
};

struct WindowTable {
    std::mutex mutex;
    std::condition_variable deliveryEnded;
    // Shared ownership lets a delivery go on using its record after DestroyHostWindow has taken it
    // out of the map.
    std::unordered_map<std::uint32_t, std::shared_ptr<HostWindowRecord>> windows;
    std::uint32_t lastId = 0;
};

WindowTable& Windows() {
    // Never destroyed, so threads still running during process exit can use it.
    static auto* table = new WindowTable;
    return *table;
}

// The windows whose sink this thread is inside, so that a sink may destroy its own window.
thread_local std::vector<const HostWindowRecord*> deliveringOnThisThread;

// A handle is the window's number; it stays within 32 bits, as a player's record needs.
std::uint32_t IdOf(HWND window) {
    const auto value = reinterpret_cast<std::uintptr_t>(window);
    // A value beyond 32 bits becomes 0, a number UnusedId never gives out. Cut to its low bits,
    // 0x100000005 would reach window 5.
    return value > UINT32_MAX ? 0 : static_cast<std::uint32_t>(value);
}

HWND HandleOf(std::uint32_t id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }

// With the table's lock held.
std::shared_ptr<HostWindowRecord> FindShared(HWND window) {
    const auto found = Windows().windows.find(IdOf(window));
    return found == Windows().windows.end() ? nullptr : found->second;
}

// The plain pointer holds only while the table's lock is held, since another thread may then erase
// the window.
HostWindowRecord* Find(HWND window) { return FindShared(window).get(); }

std::uint32_t UnusedId(const WindowTable& table) {
    std::uint32_t id = table.lastId;
    // Counting on from the last number keeps a destroyed window's handle unused until the counter
    // wraps. After 4294967295 comes 0, which is skipped because it would be the null handle, and
    // then 1 if no window has it.
    do {
        ++id;
    } while (id == 0 || table.windows.contains(id));
    return id;
}

}  // namespace

namespace zq::win32 {

std::optional<DWORD> WindowThread(HWND window) {
    const std::lock_guard lock(Windows().mutex);
    const HostWindowRecord* record = Find(window);
    return record == nullptr ? std::nullopt : std::optional<DWORD>(record->threadId);
}

WNDPROC WindowProcedure(HWND window) {
    const std::lock_guard lock(Windows().mutex);
    const HostWindowRecord* record = Find(window);
    return record == nullptr ? nullptr : record->procedure;
}

}  // namespace zq::win32

extern "C" {

HWND CreateHostWindow(int width, int height, HostFrameSink sink, void* context) {
    if (width < 0 || height < 0) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, HWND{nullptr});
    }
    // Asked for before the table is locked, because a thread's first call takes the kernel lock.
    // It also gives the thread the queue that messages for this window go to.
    const DWORD threadId = zq::win32::CurrentThreadId();
    WindowTable& table = Windows();
    const std::lock_guard lock(table.mutex);
    const std::uint32_t id = UnusedId(table);
    table.lastId = id;
    table.windows.emplace(id,
                          std::make_shared<HostWindowRecord>(HostWindowRecord{width, height, sink, context, threadId}));
    return HandleOf(id);
}

void ResizeHostWindow(HWND window, int width, int height) {
    // A negative size leaves the old one in place; zero is accepted.
    if (width < 0 || height < 0) {
        return;
    }
    const std::lock_guard lock(Windows().mutex);
    if (HostWindowRecord* record = Find(window)) {
        record->width = width;
        record->height = height;
    }
}

void DestroyHostWindow(HWND window) {
    WindowTable& table = Windows();
    std::unique_lock lock(table.mutex);
    const std::shared_ptr<HostWindowRecord> record = FindShared(window);
    if (record == nullptr) {
        return;
    }
    // Erased before the wait, so no further delivery can find the window and the count can only
    // fall.
    table.windows.erase(IdOf(window));
    // Once this returns the sink is neither running nor called again, so its context may go;
    // deliveries this very thread is inside (a sink destroying its window) cannot be waited for.
    const auto ownDeliveries = std::count(deliveringOnThisThread.begin(), deliveringOnThisThread.end(), record.get());
    // Waiting releases the lock, which the other deliveries need to count themselves down. If this
    // thread is inside the sink once and another thread is too, the count is 2 and the wait ends
    // at 1.
    table.deliveryEnded.wait(lock, [&] { return record->deliveriesInProgress == ownDeliveries; });
}

BOOL DeliverHostWindowFrame(HWND window, const void* pixels, int pitch, int width, int height, uint32_t format) {
    // A sink never sees a frame it could not read.
    if (width < 0 || height < 0 || (pixels == nullptr && width != 0 && height != 0)) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    WindowTable& table = Windows();
    std::shared_ptr<HostWindowRecord> record;
    {
        const std::lock_guard lock(table.mutex);
        record = FindShared(window);
        if (record == nullptr) {
            return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
        }
        // Raised under the same lock as the lookup: a concurrent DestroyHostWindow either sees
        // this delivery and waits, or has already removed the window.
        ++record->deliveriesInProgress;
    }
    // The sink runs without the table's lock, so it may itself call GetClientRect or
    // DestroyHostWindow. A window without a sink accepts the frame and drops it.
    if (record->sink != nullptr) {
        deliveringOnThisThread.push_back(record.get());
        record->sink(record->context, pixels, pitch, width, height, format);
        deliveringOnThisThread.pop_back();
    }
    {
        const std::lock_guard lock(table.mutex);
        --record->deliveriesInProgress;
    }
    // All are woken, because threads destroying different windows share this one condition
    // variable.
    table.deliveryEnded.notify_all();
    return TRUE;
}

BOOL SetHostWindowProcedure(HWND window, WNDPROC procedure) {
    const std::lock_guard lock(Windows().mutex);
    HostWindowRecord* record = Find(window);
    if (record == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    record->procedure = procedure;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
    const std::lock_guard lock(Windows().mutex);
    const HostWindowRecord* record = Find(window);
    if (record == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    }
    if (rect == nullptr) {
        return zq::win32::Fail(ERROR_INVALID_PARAMETER, FALSE);
    }
    *rect = RECT{0, 0, record->width, record->height};
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    const std::lock_guard lock(Windows().mutex);
    return Find(window) != nullptr ? TRUE : FALSE;
}

}  // extern "C"
