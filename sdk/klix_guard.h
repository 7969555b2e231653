// No C++ exception leaves KLIXu: every export and every function the
// scanner library calls runs its body through KlixGuard, which turns an
// exception (std::bad_alloc from a container or string, above all) into a
// trace line and the status -2 (no memory).
#pragma once
#include <new>
#include "KLIX_API.h"
#include "debug_log.h"

template <class Body>
int KlixGuard(const char* function, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        DebugPrint(1, "[KLIX] %s() : no memory\n", function);
    } catch (...) {
        DebugPrint(1, "[KLIX] %s() : unexpected exception\n", function);
    }
    DebugPrint(1, "[KLIX] %s() ---->> : %d\n", function, static_cast<int>(KLIX_ERR_NO_MEMORY));
    return KLIX_ERR_NO_MEMORY;
}

// A client callback: whatever it throws stays here (it would otherwise run
// through the scanner library's thread).
template <class Call>
void CallClient(const char* function, Call&& call) noexcept {
    try {
        call();
    } catch (...) {
        DebugPrint(1, "[KLIX] %s : the client callback threw an exception, ignored\n", function);
    }
}
