// Whether the scanner library reported a change of its scanners (event 0,
// the device count) since the watch was armed: a scanner unplugged during a
// picture and plugged in again before the client looks still counts, and
// KLIX_PD's open scanner is then gone (its calls fail) although a scanner
// is attached. The registration lives in KLIXu's scanner registry, which
// NTGTEN_MAIN_Exit unloads: arm the watch after every NTGTEN_MAIN_Init.
#pragma once
#include <windows.h>

#include <atomic>

#include "KLIX_API.h"

class TPlugWatch {
public:
    TPlugWatch() = default;
    ~TPlugWatch();
    TPlugWatch(const TPlugWatch&) = delete;
    TPlugWatch& operator=(const TPlugWatch&) = delete;

    // Registers for event 0 (again) and forgets earlier changes.
    void Arm();
    // Releases the registration while KLIXu's registry still exists.
    void Disarm();
    bool Changed() const { return FChanges.load(std::memory_order_acquire) != 0; }

private:
    static void WINAPI OnDeviceCount(KLIX_HANDLE device, int count, void* context);
    std::atomic<int> FChanges{0};
    bool FArmed = false;
};
