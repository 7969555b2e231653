// KLIX_GetSDKVersion: the product and file version of KLIXu itself, read
// from the version resource of its own file; needs no scanner library.
#include "KLIX_API.h"
#include "debug_log.h"
#include "klix_guard.h"
#include "mem_mgr.h"
#include "module_path.h"
#include "uKLIX_API.h"
#include <cstdio>
#include <cstring>

namespace {

// Size of one text field; the caller's record holds two of them, 256 bytes in all.
const int kVersionFieldSize = 128;

void FormatVersion(DWORD mostSignificant, DWORD leastSignificant, char* field) {
    std::snprintf(field, kVersionFieldSize, "%d.%d.%d.%d", static_cast<int>(HIWORD(mostSignificant)),
                  static_cast<int>(LOWORD(mostSignificant)), static_cast<int>(HIWORD(leastSignificant)),
                  static_cast<int>(LOWORD(leastSignificant)));
}

int ReadOwnVersion(void* version_256) {
    if (!version_256) {
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
        return KLIX_ERR_INVALID_ACCESS_POINTER;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(g_wszModuleFileName, &ignored);
    if (size == 0) {
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() : no version information\n");
        return KLIX_ERR_VERSION_UNREADABLE;
    }
    char* block = new ("uKLIX_API", 263) char[size];
    if (!block) {
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() : no memory for the version information\n");
        return KLIX_ERR_NO_MEMORY;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(g_wszModuleFileName, 0, size, block) ||
        !VerQueryValueW(block, L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO)) {
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() : version information unreadable\n");
        delete[] block;
        return KLIX_ERR_VERSION_UNREADABLE;
    }
    char* record = static_cast<char*>(version_256);
    std::memset(record, 0, 2 * kVersionFieldSize);
    // Formatted into fields of 128 bytes; the zeroing terminates each.
    char text[kVersionFieldSize] = {};
    FormatVersion(fixed->dwProductVersionMS, fixed->dwProductVersionLS, text);
    std::memcpy(record, text, std::strlen(text));
    FormatVersion(fixed->dwFileVersionMS, fixed->dwFileVersionLS, text);
    std::memcpy(record + kVersionFieldSize, text, std::strlen(text));
    delete[] block;
    return 0;
}

}  // namespace

// Every path, failures included, ends with the exit line and its status.
extern "C" int WINAPI KLIX_GetSDKVersion(void* version_256) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() ----<<\n");
        const int status = ReadOwnVersion(version_256);
        DebugPrint(1, "[KLIX] KLIX_GetSDKVersion() ---->> : %d\n", status);
        return status;
    });
}
