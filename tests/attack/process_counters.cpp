#include "process_counters.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// The system's handle list (one request to Wine's server), counting the
// entries of this process. Wine's GetProcessHandleCount reports 0, and
// probing every handle value costs a server round trip each (seconds per
// count). False when the list cannot be had.
struct HandleEntry {
    void* object;
    ULONG_PTR process;
    ULONG_PTR value;
    ULONG access;
    USHORT backTrace;
    USHORT type;
    ULONG attributes;
    ULONG reserved;
};
struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
const ULONG kSystemExtendedHandleInformation = 64;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

bool ListedHandles(unsigned long* count) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return false;
    static std::vector<unsigned char> buffer(1 << 20);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                  &needed);
        if (status == kInfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
            continue;
        }
        if (status != 0) return false;
        const HandleList* list = reinterpret_cast<const HandleList*>(buffer.data());
        const size_t room = (buffer.size() - offsetof(HandleList, entries)) / sizeof(HandleEntry);
        if (list->count > room) return false;
        const ULONG_PTR self = GetCurrentProcessId();
        unsigned long n = 0;
        for (ULONG_PTR i = 0; i < list->count; ++i)
            if (list->entries[i].process == self) ++n;
        *count = n;
        return n > 0;  // a process always holds some handles
    }
    return false;
}

// Kernel handles by probing every handle value (multiples of 4), where the
// list cannot be had.
unsigned long ProbedHandles() {
    unsigned long n = 0;
    DWORD flags = 0;
    for (uintptr_t value = 4; value < 0x40000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
    return n;
}

}  // namespace

ProcessCounters ProcessCounters::Now() {
    ProcessCounters c;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    unsigned long listed = 0;
    c.handles = handles ? handles : ListedHandles(&listed) ? listed : ProbedHandles();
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
