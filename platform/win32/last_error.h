// Failing calls record their reason per thread, as the platform does.
#pragma once

#include "platform/win32/win32_api.h"

namespace zq::win32 {

// Sets the calling thread's last error and returns `result`, so a failure is one statement.
template <typename Result>
Result Fail(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

}  // namespace zq::win32
