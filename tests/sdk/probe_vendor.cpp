// A stand-in scanner library for checking event forwarding word by word:
// one scanner, and PROBE_Fire(event), which calls the function registered
// for that event on a thread of its own with the words of probe_pattern.h.
// Its listing runs under an enumeration lock of its own, and
// PROBE_ArmEnumerationTrap makes it report event 0 from its own thread
// while it holds that lock, just as a client call starts listing.
#include <windows.h>
#include <atomic>
#include <cstring>
#include <thread>
#include "probe_pattern.h"

namespace {

struct Registration {
    void* fn = nullptr;
    void* context = nullptr;
};
Registration g_registered[14];
Registration g_deviceCount;  // event 0, registered with handle 0

// The enumeration lock (re-entrant, as a library's own locks often are).
struct EnumerationLock {
    CRITICAL_SECTION section;
    EnumerationLock() { InitializeCriticalSection(&section); }
    void Enter() { EnterCriticalSection(&section); }
    void Leave() { LeaveCriticalSection(&section); }
} g_enumeration;

std::atomic<bool> g_trapArmed{false};
HANDLE g_clientListing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE g_libraryHolds = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::thread g_trapThread;

using Image = IBSU_ScanImage;

void Fire(int e, const Registration& r) {
    void* c = r.context;
    switch (e) {
    case 1: reinterpret_cast<IBSU_CB_Event0Words>(r.fn)(kProbeHandle, c); break;
    case 2: reinterpret_cast<IBSU_CB_PreviewImage>(r.fn)(kProbeHandle, c, ProbeImage(e, 0)); break;
    case 5:  // three pointer-sized words
        reinterpret_cast<IBSU_CB_ResultImage>(r.fn)(kProbeHandle, c, ProbeImage(e, 0),
                                                    reinterpret_cast<intptr_t>(ProbePointer(e, 1)),
                                                    reinterpret_cast<intptr_t>(ProbePointer(e, 2)),
                                                    reinterpret_cast<intptr_t>(ProbePointer(e, 3)));
        break;
    case 6:
        reinterpret_cast<IBSU_CB_FingerQuality>(r.fn)(kProbeHandle, c, static_cast<const int*>(ProbePointer(e, 0)),
                                                      ProbeWord(e, 1));
        break;
    case 12:
        reinterpret_cast<IBSU_CB_ResultImageEx>(r.fn)(kProbeHandle, c, ProbeWord(e, 0), ProbeImage(e, 1),
                                                      ProbeWord(e, 2), ProbeWord(e, 3), ProbeWord(e, 4),
                                                      static_cast<const Image*>(ProbePointer(e, 5)),
                                                      ProbePointer(e, 6));
        break;
    default: reinterpret_cast<IBSU_CB_Event1Word>(r.fn)(kProbeHandle, c, ProbeWord(e, 0)); break;
    }
}

}  // namespace

extern "C" {

int IBSU_CALL IBSU_GetDeviceCount(int* count) {
    // The client's call that the trap waits for: the library's own thread
    // takes the enumeration lock first.
    if (g_trapArmed.exchange(false)) {
        SetEvent(g_clientListing);
        WaitForSingleObject(g_libraryHolds, 30000);
    }
    g_enumeration.Enter();
    *count = 1;
    g_enumeration.Leave();
    return 0;
}

int IBSU_CALL RESERVED_GetDeviceInfo(int index, const char*, void* info_1288) {
    if (index != 0) return -11;
    g_enumeration.Enter();
    char* record = static_cast<char*>(info_1288);
    std::strcpy(record + IBSU_DEVICE_INFO_SERIAL_OFS, "PROBE1");
    std::strcpy(record + IBSU_DEVICE_INFO_PRODUCT_OFS, "KOJAK PROBE");
    g_enumeration.Leave();
    return 0;
}

int IBSU_CALL IBSU_OpenDevice(int index, int* handle) {
    if (index != 0) return -11;
    *handle = kProbeHandle;
    return 0;
}

int IBSU_CALL IBSU_CloseDevice(int handle) { return handle == kProbeHandle ? 0 : -5; }

int IBSU_CALL IBSU_SetProperty(int handle, int, const char*) { return handle == kProbeHandle ? 0 : -5; }

int IBSU_CALL IBSU_RegisterCallbacks(int handle, int event, void* fn, void* context) {
    if (handle == 0 && event == 0 && fn) {
        g_deviceCount = Registration{fn, context};
        return 0;
    }
    if (handle != kProbeHandle || event < 1 || event > 13 || !fn) return -5;
    g_registered[event] = Registration{fn, context};
    return 0;
}

int IBSU_CALL IBSU_ReleaseCallbacks(int handle, int event) {
    if (handle == 0 && event == 0) {
        g_deviceCount = Registration();
        return 0;
    }
    if (handle != kProbeHandle || event < 1 || event > 13) return -5;
    g_registered[event] = Registration();
    return 0;
}

// 0 when the event's function ran, -1 when none is registered.
int IBSU_CALL PROBE_Fire(int event) {
    if (event < 1 || event > 13 || !g_registered[event].fn) return -1;
    const Registration r = g_registered[event];
    std::thread caller([event, r] { Fire(event, r); });
    caller.join();
    return 0;
}

// The function and context registered for an event (for the benchmark,
// which calls KLIXu's event function itself); -1 when none.
int IBSU_CALL PROBE_Registered(int event, void** fn, void** context) {
    if (event < 1 || event > 13 || !g_registered[event].fn || !fn || !context) return -1;
    *fn = g_registered[event].fn;
    *context = g_registered[event].context;
    return 0;
}

// Arms the trap: the next IBSU_GetDeviceCount (a client listing) waits
// until the library's own thread holds the enumeration lock; that thread
// then reports event 0 (count 1) while still holding it, and lets go only
// when the event function returned. -1 when event 0 is not registered.
int IBSU_CALL PROBE_ArmEnumerationTrap(void) {
    if (!g_deviceCount.fn || g_trapThread.joinable()) return -1;
    ResetEvent(g_clientListing);
    ResetEvent(g_libraryHolds);
    const Registration r = g_deviceCount;
    g_trapArmed = true;
    g_trapThread = std::thread([r] {
        if (WaitForSingleObject(g_clientListing, 30000) != WAIT_OBJECT_0) return;
        g_enumeration.Enter();
        SetEvent(g_libraryHolds);
        reinterpret_cast<IBSU_CB_DeviceCount>(r.fn)(1, r.context);
        g_enumeration.Leave();
    });
    return 0;
}

// Waits for the trap's thread to end.
int IBSU_CALL PROBE_JoinEnumerationTrap(void) {
    if (!g_trapThread.joinable()) return -1;
    g_trapThread.join();
    return 0;
}

}  // extern "C"
