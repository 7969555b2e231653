#include "plug_watch.h"

#include <cstdio>

#include "KLIX_API.h"
#include "picture_steps.h"

TPlugWatch::~TPlugWatch() { Disarm(); }

void TPlugWatch::Arm() {
    FChanges.store(0, std::memory_order_release);
    FArmed = Report("KLIX_RegisterCallbacks(NULL, 0, device count)",
                    KLIX_RegisterCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT,
                                           reinterpret_cast<void*>(static_cast<KLIX_CB_DeviceCount>(&TPlugWatch::OnDeviceCount)), this)) == 0;
}

void TPlugWatch::Disarm() {
    if (!FArmed) return;
    FArmed = false;
    Report("KLIX_ReleaseCallbacks(NULL, 0)", KLIX_ReleaseCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT));
}

// On the scanner library's thread: only a flag. A vanished device object
// handed over here is KLIX_PD's, which closes it in NTGTEN_MAIN_Exit.
void WINAPI TPlugWatch::OnDeviceCount(KLIX_HANDLE, int, void* context) {
    static_cast<TPlugWatch*>(context)->FChanges.fetch_add(1, std::memory_order_acq_rel);
}
