#include "process_counters.h"

#include <windows.h>

#include <cstdint>

#include "private_bytes.h"
#include "process_windows.h"

namespace attack {
namespace {

// Kernel handles by probing handle values (multiples of 4): Wine's
// GetProcessHandleCount reports 0. Each probe is a round trip to Wine's
// server, and probing all 65,535 values cost 3.4 s per unit. Wine (like
// Windows) hands out the lowest free handle, so no handle lies above the
// most the process ever held at once: the probe covers the first 16,384
// values (4,096 handles, far more than an attack process holds) and goes on
// while it finds handles within the last 4,096 values. (The system's handle
// list would be one request, but Wine's server has been seen to crash while
// it answered one with processes ending around it.)
unsigned long ProbedHandles() {
    const uintptr_t kFirstValues = 0x4000, kFreeRun = 0x1000, kEnd = 0x1000000;
    unsigned long n = 0;
    DWORD flags = 0;
    uintptr_t last = 0;
    for (uintptr_t value = 4; value < kEnd && (value < kFirstValues || value < last + kFreeRun); value += 4) {
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++n;
            last = value;
        }
    }
    return n;
}

}  // namespace

ProcessCounters ProcessCounters::Now() {
    ProcessCounters c;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    c.handles = handles ? handles : ProbedHandles();
    c.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    c.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    c.windows = klixtest::WindowsOfThisProcess();
    c.privateBytes = klixtest::PrivateBytes();
    return c;
}

std::string ProcessCounters::DifferenceTo(const ProcessCounters& later) const {
    std::string out;
    klixtest::AppendChange(out, "handles", handles, later.handles);
    klixtest::AppendChange(out, "GDI", gdi, later.gdi);
    klixtest::AppendChange(out, "USER", user, later.user);
    klixtest::AppendChange(out, "windows", windows, later.windows);
    return out;
}

}  // namespace attack
