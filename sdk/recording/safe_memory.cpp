#include "safe_memory.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

bool ReadableProtection(DWORD protect) {
    if (protect & (PAGE_GUARD | PAGE_NOACCESS)) return false;
    return (protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                       PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

// End of the readable region that holds `p`; p itself when it is not readable.
uintptr_t ReadableEnd(uintptr_t p) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(p), &info, sizeof info) != sizeof info) return p;
    if (info.State != MEM_COMMIT || !ReadableProtection(info.Protect)) return p;
    return reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
}

}  // namespace

bool ReadableRange(const void* p, std::size_t size) {
    if (!p) return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    if (size > UINTPTR_MAX - at) return false;
    const uintptr_t end = at + size;
    while (at < end) {
        const uintptr_t next = ReadableEnd(at);
        if (next <= at) return false;
        at = next;
    }
    return true;
}

bool ReadableText(const char* p, std::size_t field, std::size_t* length, bool* terminated) {
    *length = 0;
    *terminated = false;
    if (!p) return false;
    uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = at;
    while (*length < field) {
        const uintptr_t end = ReadableEnd(at);
        if (end <= at) return at > start;
        const std::size_t room = static_cast<std::size_t>(end - at);
        const std::size_t want = field - *length < room ? field - *length : room;
        const void* nul = std::memchr(reinterpret_cast<const void*>(at), 0, want);
        if (nul) {
            *length += static_cast<std::size_t>(static_cast<const char*>(nul) - reinterpret_cast<const char*>(at));
            *terminated = true;
            return true;
        }
        *length += want;
        at += want;
    }
    return true;
}
