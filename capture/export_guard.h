// No C++ exception leaves KLIX_PD: every export and every event handler runs
// its body through one of these. A std::bad_alloc becomes the no-memory
// result, anything else the internal-failure result; both with a trace line.
//
// Every export ends with one line that support reads without the code at
// hand: the result, its meaning and how long the call took,
//   "[KLIX_PD] NTGTEN_FINGER_takePicture() : result 996 (no image), 3012 ms".
#pragma once
#include <windows.h>

#include <new>

#include "NTGTEN_API.h"
#include "debug_log.h"
#include "result_names.h"

inline void TraceExportResult(const char* name, NTGTEN_RESULT result, ULONGLONG startMs) {
    if (!DebugLineWritten(kDebugTrace)) return;
    const ULONGLONG took = GetTickCount64() - startMs;
    DebugPrint(kDebugTrace, "[KLIX_PD] %s : result %d (%s), %u ms\n", name, result, results::ResultEnglish(result),
               static_cast<unsigned>(took));
}

template <class Body>
NTGTEN_RESULT GuardedExport(const char* name, Body body) noexcept {
    const ULONGLONG start = GetTickCount64();
    NTGTEN_RESULT result;
    try {
        result = body();
    } catch (const std::bad_alloc&) {
        DebugPrint(1, "[KLIX_PD] %s : no memory\n", name);
        result = NTGTEN_ERR_NO_MEMORY;
    } catch (...) {
        DebugPrint(1, "[KLIX_PD] %s : unexpected exception\n", name);
        result = NTGTEN_ERR_INTERNAL;
    }
    TraceExportResult(name, result, start);
    return result;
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
