#include "session_scanner.h"

#include <cstdio>

#include "NTGTEN_API.h"
#include "message_pump.h"
#include "picture_steps.h"

namespace {

constexpr DWORD kPollMs = 500;

}  // namespace

TSessionScanner::TSessionScanner(const CaptureOptions& options, HWND window) : FOptions(options), FWindow(window) {
    if (FWindow) GetClientRect(FWindow, &FArea);
}

bool TSessionScanner::Open() {
    if (FOpen) return true;
    if (Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE)) != 0) {
        Say("no scanner attached");
        return false;
    }
    if (static_cast<short>(Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(nullptr, 0))) < 0) {
        Say("the scanner could not be opened");
        return false;
    }
    FOpen = true;
    FPlugWatch.Arm();
    return true;
}

void TSessionScanner::Close() {
    if (!FOpen) return;
    FPlugWatch.Disarm();  // while KLIXu's registry, which MAIN_Exit unloads, is there
    Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    FOpen = false;
}

short TSessionScanner::InitFamily(bool palm) {
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    char call[160];
    std::snprintf(call, sizeof call, "%s(%s, 0, 0, %ld, %ld, ...)", palm ? "NTGTEN_PALM_Init" : "NTGTEN_FINGER_Init",
                  FWindow ? "window" : "NULL", FArea.right, FArea.bottom);
    const short r = static_cast<short>(
        Report(call, palm ? NTGTEN_PALM_Init(FWindow, 0, 0, FArea.right, FArea.bottom, &height, &width, &rollHeight,
                                             &rollWidth)
                          : NTGTEN_FINGER_Init(FWindow, 0, 0, FArea.right, FArea.bottom, &height, &width,
                                               &rollHeight, &rollWidth)));
    if (r != 0 || palm) return r;
    std::printf("  scanner image %d x %d, rolled image %d x %d\n", width, height, rollWidth, rollHeight);
    if (FOptions.contrast >= 0) {
        std::snprintf(call, sizeof call, "NTGTEN_FINGER_optimizeContrast(%d)", FOptions.contrast);
        Report(call, NTGTEN_FINGER_optimizeContrast(static_cast<unsigned char>(FOptions.contrast)));
    }
    return r;
}

void TSessionScanner::ExitFamily(bool palm) {
    if (palm) Report("NTGTEN_PALM_exit()", NTGTEN_PALM_exit());
    else Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
}

bool TSessionScanner::WaitForScanner(ULONGLONG deadline) {
    for (int asked = 1;; ++asked) {
        const short r = static_cast<short>(NTGTEN_MAIN_CheckDevice(TRUE));
        if (r == 0 || asked == 1) {
            char call[64];
            std::snprintf(call, sizeof call, "NTGTEN_MAIN_CheckDevice(TRUE) [%d]", asked);
            Report(call, r);
        }
        if (r == 0) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            std::printf("  asked %d times: no scanner\n", asked);
            std::fflush(stdout);
            return false;
        }
        PumpMessagesFor(static_cast<DWORD>(deadline - now < kPollMs ? deadline - now : kPollMs));
    }
}
