/*
 * Takes a snapshot of what the current process holds and puts the differences between two
 * snapshots into text. Now counts windows with two nested enumerations that add to one counter,
 * whose address travels as the LPARAM. Two snapshots that differ only in privateBytes give an
 * empty text.
 */
#include "process_counters.h"

#include <windows.h>

#include <cstdint>

#include "private_bytes.h"

namespace attack {
namespace {

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

BOOL CALLBACK CountTop(HWND window, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // TRUE carries the enumeration on; FALSE would end it at the first window of another process.
    if (pid != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<unsigned long*>(count);
    EnumChildWindows(window, CountChild, count);
    return TRUE;
}

void Compare(std::string& out, const char* name, unsigned long a, unsigned long b) {
    if (a == b) return;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + std::to_string(a) + " -> " + std::to_string(b);
}

// Kernel handles by probing every handle value (multiples of 4): Wine's
// GetProcessHandleCount reports 0.
unsigned long ProbedHandles() {
    unsigned long n = 0;
    DWORD flags = 0;
    // Values 4 to 0x3FFFC make 65535 probes, and a value that is no open handle just makes the
    // call return FALSE.
    for (uintptr_t value = 4; value < 0x40000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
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
    EnumWindows(CountTop, reinterpret_cast<LPARAM>(&c.windows));
    c.privateBytes = klixtest::PrivateBytes();
    return c;
}

std::string ProcessCounters::DifferenceTo(const ProcessCounters& later) const {
    std::string out;
    Compare(out, "handles", handles, later.handles);
    Compare(out, "GDI", gdi, later.gdi);
    Compare(out, "USER", user, later.user);
    Compare(out, "windows", windows, later.windows);
    return out;
}

}  // namespace attack
