// Committed private memory of the process, region by region (the process
// counters' PrivateUsage is not filled in everywhere). Header only: the
// scenario child programs use it without the test support library.
#pragma once
#include <windows.h>

#include <stddef.h>

namespace klixtest {

inline size_t PrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION info;
    const char* address = nullptr;
    while (VirtualQuery(address, &info, sizeof info) == sizeof info) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
        const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return total;
}

}  // namespace klixtest
