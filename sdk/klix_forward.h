// The checks every KLIX_ export makes before it reaches the scanner
// library, and its entry and exit trace lines.
#pragma once
#include "KLIX_API.h"
#include "TIBScanDeviceInfo.h"
#include "TIBScanIF.h"
#include "device_handles.h"
#include "debug_log.h"
#include "klix_guard.h"
#include "uKLIX_API.h"

inline void TraceEnter(const char* function) { DebugPrint(kDebugCall, "[KLIX] %s() ----<<\n", function); }

inline int TraceExit(const char* function, int status) {
    DebugPrint(status == 0 ? kDebugCall : kDebugTrace, "[KLIX] %s() ---->> : %d\n", function, status);
    return status;
}

// A handle that is not null but names no open device: closed, never opened,
// or of an unloaded library.
inline int NotOpen(const char* function, KLIX_HANDLE device) {
    DebugPrint(1, "[KLIX] %s() : handle %p is not an open device -> Invalid handle\n", function, device);
    return KLIX_ERR_INVALID_ACCESS_POINTER;
}

// Per-device functions: -8 for a null handle or one that names no open
// device; otherwise `body(object)` runs with the device object kept alive
// (a close on another thread waits until the body has returned).
template <typename Body>
int WithDevice(const char* function, KLIX_HANDLE device, Body&& body) {
    return KlixGuard(function, [&] {
        if (!device) {
            DebugPrint(1, "[KLIX] %s() : Invalid handle\n", function);
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        TDeviceUse use(device, FrameKind::DeviceCall);
        if (!use) return NotOpen(function, device);
        return body(use.Get());
    });
}

// The device object calls the entry point with its FDevHandle in place of
// the handle.
template <typename Fn, typename... Words>
int ForwardToDevice(const char* function, KLIX_HANDLE device, VendorEntry<Fn> entry, Words... words) {
    return WithDevice(function, device, [&](TIBScanIF* object) {
        TraceEnter(function);
        return TraceExit(function, object->Call(entry, words...));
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
