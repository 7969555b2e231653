// The checks every KLIX_ export makes before it reaches the scanner
// library, and its entry and exit trace lines.
#pragma once
#include "KLIX_API.h"
#include "TIBScanDeviceInfo.h"
#include "TIBScanIF.h"
#include "debug_log.h"
#include "klix_guard.h"
#include "uKLIX_API.h"

inline void TraceEnter(const char* function) { DebugPrint(1, "[KLIX] %s() ----<<\n", function); }

inline int TraceExit(const char* function, int status) {
    DebugPrint(1, "[KLIX] %s() ---->> : %d\n", function, status);
    return status;
}

// Per-device functions: a null handle is -8; otherwise the device object
// calls the entry point with its FDevHandle in place of the handle.
template <typename Fn, typename... Words>
int ForwardToDevice(const char* function, KLIX_HANDLE device, VendorEntry<Fn> entry, Words... words) {
    return KlixGuard(function, [&] {
        if (!device) {
            DebugPrint(1, "[KLIX] %s() : Invalid handle\n", function);
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        TraceEnter(function);
        return TraceExit(function, static_cast<TIBScanIF*>(device)->Call(entry, words...));
    });
}

// Library-wide functions: load on demand (-10 when the scanner library is
// not available), then the registry forwards the words unchanged.
template <typename Fn, typename... Words>
int ForwardToLibrary(const char* function, VendorEntry<Fn> entry, Words... words) {
    return KlixGuard(function, [&] {
        TraceEnter(function);
        if (int status = EnsureLibraryLoaded()) {
            DebugPrint(1, "[KLIX] %s() : Library module loading failed !!! \n", function);
            return TraceExit(function, status);
        }
        return TraceExit(function, g_IBScanDeviceInfo->Call(entry, words...));
    });
}
