// A stand-in scanner library for checking event forwarding word by word:
// one scanner, and PROBE_Fire(event), which calls the function registered
// for that event on a thread of its own with the words of probe_pattern.h.
#include <cstring>
#include <thread>
#include "probe_pattern.h"

namespace {

struct Registration {
    void* fn = nullptr;
    void* context = nullptr;
};
Registration g_registered[14];

using Image = IBSU_ScanImage;

void Fire(int e, const Registration& r) {
    void* c = r.context;
    switch (e) {
    case 1: reinterpret_cast<IBSU_CB_Event0Words>(r.fn)(kProbeHandle, c); break;
    case 2: reinterpret_cast<IBSU_CB_PreviewImage>(r.fn)(kProbeHandle, c, ProbeImage(e, 0)); break;
    case 5:
        reinterpret_cast<IBSU_CB_ResultImage>(r.fn)(kProbeHandle, c, ProbeImage(e, 0), ProbeWord(e, 1),
                                                    ProbeWord(e, 2), ProbeWord(e, 3));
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
    *count = 1;
    return 0;
}

int IBSU_CALL RESERVED_GetDeviceInfo(int index, const char*, void* info_1288) {
    if (index != 0) return -11;
    char* record = static_cast<char*>(info_1288);
    std::strcpy(record + IBSU_DEVICE_INFO_SERIAL_OFS, "PROBE1");
    std::strcpy(record + IBSU_DEVICE_INFO_PRODUCT_OFS, "KOJAK PROBE");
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
    if (handle != kProbeHandle || event < 1 || event > 13 || !fn) return -5;
    g_registered[event] = Registration{fn, context};
    return 0;
}

int IBSU_CALL IBSU_ReleaseCallbacks(int handle, int event) {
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

}  // extern "C"
