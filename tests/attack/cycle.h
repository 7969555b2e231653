// The full client cycle of the records client, step by step, against the
// simulated scanners (scripted mode): CheckDevice, MAIN_Init, FINGER_Init,
// contrast, JobKind, live, overlays, takePicture, freeze, FINGER_exit, the
// PALM family the same way (four-finger job), MAIN_Exit. Every image goes
// into a guarded buffer of exactly the size the client was told, and is
// compared with the picture the simulator was asked to deliver.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "pd_api.h"

namespace attack {

enum Step {
    kCheck, kMainInit, kFingerInit, kContrast, kJob1, kLive1, kOverlays, kTake1, kFreeze1, kFingerExit,
    kPalmInit, kJob2, kLive2, kTake2, kFreeze2, kPalmExit, kMainExit, kStepCount
};
extern const char* const kStepNames[kStepCount];

// What the cell's fault lets work: '0' must work, 'F' must fail, '?' either
// (the outcome is only checked for consistency).
struct Capabilities {
    char listing = '0';      // the scanner can be listed (CheckDevice)
    char open = '0';         // it can be opened (MAIN_Init)
    char fingerInit = '0';   // FINGER_Init on an open scanner
    char live = '0';         // a capture can be started (first live)
    char live2 = '=';        // the second live ('=': as the first)
    char picture = '0';      // a rolled picture arrives
    char palmAvail = '0';    // the four-finger image is available (PALM_Init)
    char palmPicture = '0';  // a four-finger picture arrives
};

struct CycleResult {
    short r[kStepCount] = {};
    bool ran[kStepCount] = {};
    bool image[2] = {};       // the client got the expected picture (rolled, four-finger)
    bool otherSlotOpen = true; // scanner 2 still open right after MAIN_Init (when it was open)
};

// The scanners of every cycle: two KOJAK (the second one for "another
// scanner"), patterned results, delivered 20 ms after the request.
void ConfigureScanners();

// A visible top-level window of this thread for the preview.
HWND NewClientWindow();

// Runs every step; `before(step)` runs first when given (an unplug, a fault).
CycleResult RunCycle(const PdApi& pd, HWND parent, const std::function<void(Step)>& before = nullptr);

// The client's buffer holds the picture the simulator delivers for a
// rolled job (600 x 600) or the four-finger job (1576 x 1572).
bool IsRolledPicture(const unsigned char* image);
bool IsFlatPicture(const unsigned char* image);

// Step whose call is under way, for the watchdog's line (-1 none).
Step CurrentStep();

// Steps whose result contradicts `caps` or whose picture contradicts its
// result: "Take1 0 without image" and the like; empty when all agree.
std::string Judge(const CycleResult& c, const Capabilities& caps, bool* violated);

// The step results as one text: "0 0 0 -204 ..." with '!' after a violated one.
std::string ResultText(const CycleResult& c, const bool* violated);

}  // namespace attack
