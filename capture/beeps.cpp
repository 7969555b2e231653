#include "beeps.h"

#include <windows.h>

#include "capture_state.h"
#include "debug_log.h"

namespace {

constexpr DWORD kSpeakerHz = 3500;
constexpr int kBeeperPattern = 0;
constexpr int kBeeperTone = 2;

// True when the scanner's beeper is to be used (kind 4 and it answers).
bool UseScannerBeeper(KLIX_HANDLE device) {
    int kind = 0;
    return g_nDeviceType.Get() == kDeviceTypeKojak && KLIX_GetOperableBeeper(device, &kind) == 0;
}

}  // namespace

void beepOk() {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) return;
    int used = 0;
    if (UseScannerBeeper(device)) {
        KLIX_SetBeeper(device, kBeeperPattern, kBeeperTone, 4, 0, 0);
        used = 1;
    } else {
        Beep(kSpeakerHz, 100);
    }
    DebugPrint(1, "[KLIX_PD] beepOk() : %d\n", used);
}

// Sounds also without an open device (a picture abandoned by
// NTGTEN_MAIN_Exit still gets its error beep), then from the speaker.
void beepError() {
    KLIX_HANDLE device = g_hDevice.Get();
    int used = 0;
    if (device && UseScannerBeeper(device)) {
        KLIX_SetBeeper(device, kBeeperPattern, kBeeperTone, 3, 0, 0);
        Sleep(80);
        KLIX_SetBeeper(device, kBeeperPattern, kBeeperTone, 3, 0, 0);
        used = 1;
    } else {
        Beep(kSpeakerHz, 80);
        Sleep(80);
        Beep(kSpeakerHz, 80);
    }
    DebugPrint(1, "[KLIX_PD] beepError() : %d\n", used);
}
