// No C++ exception leaves KLIX_PD: every export and every event handler runs
// its body through one of these. A std::bad_alloc becomes the no-memory
// result, anything else the internal-failure result; both with a trace line.
#pragma once
#include <new>

#include "NTGTEN_API.h"
#include "debug_log.h"

template <class Body>
NTGTEN_RESULT GuardedExport(const char* name, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        DebugPrint(1, "[KLIX_PD] %s : no memory\n", name);
        return NTGTEN_ERR_NO_MEMORY;
    } catch (...) {
        DebugPrint(1, "[KLIX_PD] %s : unexpected exception\n", name);
        return NTGTEN_ERR_INTERNAL;
    }
}

// Event handlers have no result: the event is dropped.
template <class Body>
void GuardedHandler(const char* name, Body body) noexcept {
    try {
        body();
    } catch (const std::bad_alloc&) {
        DebugPrint(1, "[KLIX_PD] %s : no memory -> event dropped\n", name);
    } catch (...) {
        DebugPrint(1, "[KLIX_PD] %s : unexpected exception -> event dropped\n", name);
    }
}
