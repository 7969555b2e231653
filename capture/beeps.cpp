#include "beeps.h"

#include <windows.h>

#include "capture_state.h"
#include "debug_log.h"

namespace {

constexpr DWORD kSpeakerHz = 3500;
constexpr int kBeeperPattern = 0;
constexpr int kBeeperTone = 2;
// The scanner's beeper sounds for duration x 25 ms after KLIX_SetBeeper has
// returned (4: 100 ms, as long as the speaker's success beep).
constexpr DWORD kBeeperUnitMs = 25;
constexpr int kOkDuration = 4;
constexpr int kErrorDuration = 3;

// True when the scanner's beeper is to be used (kind 4 and it answers).
bool UseScannerBeeper(KLIX_HANDLE device) {
    int kind = 0;
    return g_nDeviceType.Get() == kDeviceTypeKojak && KLIX_GetOperableBeeper(device, &kind) == 0;
}

// Returns when the sound is over, as Beep does for the speaker: a cancel or
// close that the caller makes next must not cut it.
void SoundBeeper(KLIX_HANDLE device, int duration) {
    KLIX_SetBeeper(device, kBeeperPattern, kBeeperTone, duration, 0, 0);
    Sleep(static_cast<DWORD>(duration) * kBeeperUnitMs);
}

}  // namespace

void beepOk() {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) return;
    int used = 0;
    if (UseScannerBeeper(device)) {
        SoundBeeper(device, kOkDuration);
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
        KLIX_SetBeeper(device, kBeeperPattern, kBeeperTone, kErrorDuration, 0, 0);
        Sleep(80);
        SoundBeeper(device, kErrorDuration);
        used = 1;
    } else {
        Beep(kSpeakerHz, 80);
        Sleep(80);
        Beep(kSpeakerHz, 80);
    }
    DebugPrint(1, "[KLIX_PD] beepError() : %d\n", used);
}
