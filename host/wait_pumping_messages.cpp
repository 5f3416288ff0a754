/*
 * Alternates between emptying the calling thread's message queue and sleeping until a handle is
 * signalled or new input arrives, so a WM_QUIT already queued wins over a handle already
 * signalled.
 */
#include "host/wait_pumping_messages.h"

int WaitPumpingMessages(const HANDLE* handles, DWORD count, WPARAM* quitCode) {
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (quitCode != nullptr) {
                    *quitCode = message.wParam;
                }
                return 1;
            }
            DispatchMessageA(&message);
        }
        const DWORD woken = MsgWaitForMultipleObjects(count, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + count) {
            return 0;
        }
    }
}
