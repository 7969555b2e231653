// The scanner as a session holds it through KLIX_PD: opened once (MAIN),
// one family at a time initialised (FINGER for the fingers, PALM for the
// palms), and after an unplug waited for, opened and initialised again.
#pragma once
#include <windows.h>

#include "cli_options.h"
#include "plug_watch.h"

class TSessionScanner {
public:
    TSessionScanner(const CaptureOptions& options, HWND window);

    // NTGTEN_MAIN_CheckDevice and NTGTEN_MAIN_Init, then the plug watch;
    // false (said why) when no scanner is there or it cannot be opened.
    bool Open();
    // NTGTEN_MAIN_Exit when open.
    void Close();
    bool IsOpen() const { return FOpen; }

    // NTGTEN_FINGER_Init (with the contrast asked for) or NTGTEN_PALM_Init;
    // their result. The family's exit.
    short InitFamily(bool palm);
    void ExitFamily(bool palm);

    // Asks NTGTEN_MAIN_CheckDevice every 500 ms (this thread's messages kept
    // running) until a scanner is attached or `deadline` (GetTickCount64)
    // has passed; prints the first answer and the one that ended the wait.
    bool WaitForScanner(ULONGLONG deadline);

    // Told of every change of the scanners since the scanner was opened.
    const TPlugWatch& PlugWatch() const { return FPlugWatch; }

private:
    const CaptureOptions& FOptions;
    HWND FWindow;
    RECT FArea = {0, 0, 0, 0};
    bool FOpen = false;
    TPlugWatch FPlugWatch;
};
