// The windows (top-level and child) of this process, and the text that
// names a counter that changed. Header only, like private_bytes.h: the
// scenario child programs use it without the test support library.
#pragma once
#include <windows.h>

#include <string>

namespace klixtest {

namespace process_windows_detail {

inline BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<unsigned long*>(count);
    return TRUE;
}

inline BOOL CALLBACK CountTop(HWND window, LPARAM count) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<unsigned long*>(count);
    EnumChildWindows(window, CountChild, count);
    return TRUE;
}

}  // namespace process_windows_detail

inline unsigned long WindowsOfThisProcess() {
    unsigned long count = 0;
    EnumWindows(process_windows_detail::CountTop, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Appends "name a -> b" (comma-separated) when the two differ.
inline void AppendChange(std::string& out, const char* name, unsigned long a, unsigned long b) {
    if (a == b) return;
    if (!out.empty()) out += ", ";
    out += std::string(name) + " " + std::to_string(a) + " -> " + std::to_string(b);
}

}  // namespace klixtest
