/*
 * Gives each thread an identifier and keeps a queue of posted messages under it. CurrentThreadId
 * makes both on a thread's first call, and the thread-local identity removes the queue when the
 * thread ends. Posting and peeking find the queue by identifier while the caller holds the kernel
 * lock. CurrentThreadId may take that lock itself, and it is not recursive, so it has to be called
 * before locking. A quit is a flag beside the messages, not an entry among them.
 */
#include "platform/win32/message_queue.h"

#include <atomic>
#include <deque>
#include <unordered_map>

namespace zq::win32 {

namespace {

struct MessageQueue {
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
};

std::unordered_map<DWORD, MessageQueue>& Queues() {
    static auto* queues = new std::unordered_map<DWORD, MessageQueue>;
    return *queues;
}

// The pointer survives the adding of other queues, as an unordered_map keeps its elements in
// place, but not the erasing of this one.
MessageQueue* FindQueue(DWORD threadId) {
    const auto found = Queues().find(threadId);
    return found == Queues().end() ? nullptr : &found->second;
}

// Ends a foreign thread's queue with the thread.
struct ThreadIdentity {
    DWORD id = 0;
    ThreadIdentity() = default;
    ThreadIdentity(const ThreadIdentity&) = delete;
    ThreadIdentity& operator=(const ThreadIdentity&) = delete;
    ~ThreadIdentity() {
        if (id != 0) {
            const std::lock_guard lock(Kernel().mutex);
            DestroyMessageQueue(id);
        }
    }
};

thread_local ThreadIdentity identity;

HWND OnlyThreadMessages() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)); }

bool WindowFilterAdmits(HWND filter, HWND window) {
    if (filter == nullptr) {
        return true;
    }
    if (filter == OnlyThreadMessages()) {
        // This filter admits just the messages that belong to no window.
        return window == nullptr;
    }
    return window == filter;
}

// WM_QUIT passes any range, as the platform promises.
bool RangeFilterAdmits(UINT filterMin, UINT filterMax, UINT message) {
    // Two zero bounds mean no range. With only the upper one zero, say 5 to 0, nothing but WM_QUIT
    // passes.
    if (message == WM_QUIT || (filterMin == 0 && filterMax == 0)) {
        return true;
    }
    return filterMin <= message && message <= filterMax;
}

}  // namespace

DWORD NewThreadId() {
    // Multiples of four and never zero, like the platform's.
    static std::atomic<DWORD> next{4};
    DWORD id = 0;
    // The counter can wrap round to 0, which marks a thread without an identity; the loop then
    // takes 4.
    while (id == 0) {
        id = next.fetch_add(4);
    }
    return id;
}

void SetCurrentThreadIdentity(DWORD id) { identity.id = id; }

DWORD CurrentThreadId() {
    if (identity.id == 0) {
        const DWORD id = NewThreadId();
        const std::lock_guard lock(Kernel().mutex);
        CreateMessageQueue(id);
        identity.id = id;
    }
    return identity.id;
}

void CreateMessageQueue(DWORD threadId) { Queues().try_emplace(threadId); }

void DestroyMessageQueue(DWORD threadId) { Queues().erase(threadId); }

bool PostToQueue(DWORD threadId, const MSG& message) {
    MessageQueue* queue = FindQueue(threadId);
    if (queue == nullptr) {
        return false;
    }
    queue->posted.push_back(message);
    return true;
}

bool PostQuitToQueue(DWORD threadId, int exitCode) {
    MessageQueue* queue = FindQueue(threadId);
    if (queue == nullptr) {
        return false;
    }
    // A second quit before the first is read replaces its code, so only one is reported.
    queue->quitPending = true;
    queue->quitCode = exitCode;
    return true;
}

bool PeekQueue(DWORD threadId, MSG& message, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    MessageQueue* queue = FindQueue(threadId);
    if (queue == nullptr) {
        return false;
    }
    for (auto it = queue->posted.begin(); it != queue->posted.end(); ++it) {
        if (WindowFilterAdmits(window, it->hwnd) && RangeFilterAdmits(filterMin, filterMax, it->message)) {
            // Copied before the erase, which ends the iterator's validity.
            message = *it;
            if (remove) {
                queue->posted.erase(it);
            }
            return true;
        }
    }
    // A quit belongs to no window, so a filter for one window never sees it.
    if (queue->quitPending && WindowFilterAdmits(window, nullptr)) {
        // PostQuitMessage(3) arrives as WM_QUIT with wParam 3. Without `remove` the flag stays set
        // and the next peek reports it again.
        message = MSG{};
        message.message = WM_QUIT;
        message.wParam = static_cast<WPARAM>(queue->quitCode);
        message.time = timeGetTime();
        if (remove) {
            queue->quitPending = false;
        }
        return true;
    }
    return false;
}

bool QueueHasInput(DWORD threadId, DWORD wakeMask) {
    // Only posted messages exist here: no input devices, timers or paints.
    if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) == 0) {
        return false;
    }
    const MessageQueue* queue = FindQueue(threadId);
    return queue != nullptr && (queue->quitPending || !queue->posted.empty());
}

}  // namespace zq::win32
