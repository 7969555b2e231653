#include "module_version.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const DWORD kFixedInfoSignature = 0xFEEF04BD;

// The fixed part of the resource: found by its signature, which starts on a
// 32-bit boundary after the resource's header and key text.
const VS_FIXEDFILEINFO* FindFixedInfo(const unsigned char* data, DWORD size) {
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        DWORD signature;
        std::memcpy(&signature, data + at, sizeof signature);
        if (signature == kFixedInfoSignature) return reinterpret_cast<const VS_FIXEDFILEINFO*>(data + at);
    }
    return nullptr;
}

}  // namespace

bool ModuleVersionText(HMODULE module, char* out, std::size_t size) {
    if (!out || size == 0) return false;
    std::snprintf(out, size, "no version information");
    if (!module) return false;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16) /* RT_VERSION */);
    if (!found) return false;
    const DWORD bytes = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return false;
    const VS_FIXEDFILEINFO* fixed = FindFixedInfo(static_cast<const unsigned char*>(data), bytes);
    if (!fixed) return false;
    std::snprintf(out, size, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                  static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
    return true;
}
