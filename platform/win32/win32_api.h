// The subset of Win32 the module calls, declared for Linux with the platform's names,
// argument lists and values. Implemented by the zq_win32 shared library.
#pragma once

#include "platform/win32/win32_types.h"

extern "C" {

// ---- Errors --------------------------------------------------------------------------------
#define ERROR_SUCCESS 0u
// The u suffix gives the codes DWORD's own type, so comparing them with GetLastError() mixes no
// signs.
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_DIRECTORY 267u
#define ERROR_INVALID_WINDOW_HANDLE 1400u
#define ERROR_INVALID_THREAD_ID 1444u
// FindResourceA reports this for a module without entries, the next code when no entry has the
// type, and the last when the type exists but the id does not.
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812u
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813u
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814u

ZQ_WIN32_API DWORD WINAPI GetLastError(void);
ZQ_WIN32_API void WINAPI SetLastError(DWORD error);

// ---- Handles, events and waits -------------------------------------------------------------
#define INFINITE 0xFFFFFFFFu
// Base for the index of the object that ended a wait. With three handles, the second one signalled
// gives 1, and input in a message wait gives 3.
#define WAIT_OBJECT_0 0x00000000u
// Object indexes end at 63, so results counted from 128 cannot be mistaken for them.
#define WAIT_ABANDONED_0 0x00000080u
// A timeout of 0 polls: the objects are tested and this comes back at once if none satisfies the
// wait.
#define WAIT_TIMEOUT 0x00000102u
// Has the same bits as INFINITE, but this one is a result and the other an argument.
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u
#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u
// An ordinary exit code value too: a routine that returns 259 looks as if it were still running.
// Wait on the handle to learn whether a thread has ended.
#define STILL_ACTIVE 259u

ZQ_WIN32_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                                        LPCSTR name);
ZQ_WIN32_API BOOL WINAPI SetEvent(HANDLE event);
ZQ_WIN32_API BOOL WINAPI ResetEvent(HANDLE event);
ZQ_WIN32_API BOOL WINAPI CloseHandle(HANDLE object);
ZQ_WIN32_API BOOL WINAPI DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                                         DWORD desiredAccess, BOOL inheritHandle, DWORD options);
ZQ_WIN32_API HANDLE WINAPI GetCurrentProcess(void);
ZQ_WIN32_API DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds);
// When waiting for all, no signal is taken until every object is signalled, and naming one object
// twice fails with ERROR_INVALID_PARAMETER.
ZQ_WIN32_API DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
ZQ_WIN32_API void WINAPI Sleep(DWORD milliseconds);

// ---- Threads -------------------------------------------------------------------------------
#define CREATE_SUSPENDED 0x00000004u
#define THREAD_PRIORITY_NORMAL 0

// The return value becomes the exit code that GetExitCodeThread reports.
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// The attributes are ignored, and CREATE_SUSPENDED is the only flag that has an effect. Failure is
// a null handle.
ZQ_WIN32_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                        LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD creationFlags,
                                        LPDWORD threadId);
// Returns the suspend count from before the call, so 0 means the thread was not suspended. Failure
// is 0xFFFFFFFF.
ZQ_WIN32_API DWORD WINAPI ResumeThread(HANDLE thread);
ZQ_WIN32_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
ZQ_WIN32_API DWORD WINAPI GetCurrentThreadId(void);

// ---- Messages ------------------------------------------------------------------------------
#define WM_NULL 0x0000u
#define WM_DESTROY 0x0002u
#define WM_SIZE 0x0005u
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_TIMER 0x0113u
#define WM_USER 0x0400u
// Zero, so it cannot be tested as a bit; test PM_REMOVE instead.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
// Covers the eight bits from QS_KEY to QS_HOTKEY (0xFF) and 0x0400, but not QS_ALLPOSTMESSAGE.
#define QS_ALLINPUT 0x04FFu

typedef LRESULT(CALLBACK* WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

ZQ_WIN32_API BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
ZQ_WIN32_API LRESULT WINAPI DispatchMessageA(const MSG* msg);
ZQ_WIN32_API BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Works as soon as CreateThread has returned, even for a suspended thread, because the queue is
// made before the thread starts.
ZQ_WIN32_API BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
ZQ_WIN32_API void WINAPI PostQuitMessage(int exitCode);
// Signalled objects take precedence over input when waitAll is FALSE. A count of 0 is allowed
// here, unlike in the other waits, and then only input or the timeout ends the wait.
ZQ_WIN32_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                                    DWORD milliseconds, DWORD wakeMask);
ZQ_WIN32_API BOOL WINAPI GetClientRect(HWND window, RECT* rect);
ZQ_WIN32_API BOOL WINAPI IsWindow(HWND window);

// ---- Memory --------------------------------------------------------------------------------
#define GMEM_FIXED 0x0000u
#define GMEM_ZEROINIT 0x0040u
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

ZQ_WIN32_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
ZQ_WIN32_API HGLOBAL WINAPI GlobalFree(HGLOBAL memory);

// ---- Time ----------------------------------------------------------------------------------
ZQ_WIN32_API DWORD WINAPI timeGetTime(void);
// Wraps after 2^32 ms, about 49.7 days. Subtract unsigned values rather than comparing them: from
// 0xFFFFFC00 to 0x00000100 gives 0x500, or 1280 ms.
ZQ_WIN32_API DWORD WINAPI GetTickCount(void);

// ---- Modules, files, directories -----------------------------------------------------------
ZQ_WIN32_API HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
ZQ_WIN32_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
ZQ_WIN32_API BOOL WINAPI SetCurrentDirectoryA(LPCSTR pathName);
ZQ_WIN32_API DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer);

// ---- Resources -----------------------------------------------------------------------------
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// True for pointer values below 65536, which carry a number and must never be dereferenced. Null
// passes as well, so it needs its own check.
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_RCDATA MAKEINTRESOURCEA(10)
// German with its default sublanguage is (1 << 10) | 7 = 1031, the value of ZQ_RESOURCE_LANGUAGE.
#define MAKELANGID(primary, sub) (static_cast<WORD>((static_cast<WORD>(sub) << 10) | static_cast<WORD>(primary)))
#define LANG_NEUTRAL 0x00u
#define LANG_GERMAN 0x07u
#define SUBLANG_NEUTRAL 0x00u
#define SUBLANG_DEFAULT 0x01u
#define SUBLANG_GERMAN 0x01u

// Names match by number only: "#1007" finds the same entry as MAKEINTRESOURCEA(1007), while other
// text finds none.
ZQ_WIN32_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// Returns 0 on failure.
ZQ_WIN32_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
// Returns the registered bytes themselves, not a copy, so do not write to them or pass them to
// GlobalFree.
ZQ_WIN32_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
ZQ_WIN32_API LPVOID WINAPI LockResource(HGLOBAL resourceData);

}  // extern "C"
