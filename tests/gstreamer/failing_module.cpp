// A stand-in for the module that exports the six functions and fails on purpose, so the
// element's reports of a module that cannot start are seen. FAIL_AT_INIT: the render thread
// never starts; otherwise every effect fails to start.
#include <cstdint>

namespace {

int state = 3;  // idle

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int InitVisual(const void* /*host*/) {
#ifdef FAIL_AT_INIT
    state = 0;
    return 0;
#else
    state = 3;
    return 1;
#endif
}

__attribute__((visibility("default"))) void ReleaseVisual() {}

__attribute__((visibility("default"))) int MakeVisual(const void* /*first*/, const void* /*second*/) { return state; }

__attribute__((visibility("default"))) int GetVisualCount() { return 7; }

__attribute__((visibility("default"))) int SetEffect(const void* /*host*/, const char* /*name*/, int /*index*/,
                                                     uint32_t /*size1*/, uint32_t /*size2*/, int* result) {
    *result = 0;
    state = 0;  // the effect could not be created
    return 1;
}

__attribute__((visibility("default"))) void ReleaseEffect() { state = 3; }

}  // extern "C"
