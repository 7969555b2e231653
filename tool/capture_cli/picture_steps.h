// The steps both modes of the console client share: printing each call with
// its result, keeping the thread's messages running, the preview window, and
// one picture from job selection to freeze.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "box_watch.h"
#include "message_pump.h"

class TPlugWatch;
class TSimulatedPerson;

// Prints one call and its result, as the test tool's log does.
int Report(const char* call, int result);
void Say(const char* text);

// A top-level window for the scanner library's live image; null on failure.
HWND CreatePreviewWindow(int width, int height);

bool AllWhite(const std::vector<uint8_t>& image, size_t bytes);
std::string FullPath(const std::string& path);

struct PictureRequest {
    bool palm = false;    // the PALM family's picture; else the FINGER family's
    int kind = 1;         // job kind (not sent for a palm)
    int settleMs = 0;     // the operator's wait before the picture is asked for
    int timeoutMs = 0;    // more attempts only while this time (after the first settle) lasts
    const TPlugWatch* plugWatch = nullptr;  // when given, a change of the scanners also means unplugged
    // When given and watchable (the simulated scanner library), the settle
    // wait lasts until the simulated person's finger rests, within the time
    // limit, instead of settleMs.
    TSimulatedPerson* person = nullptr;
};

enum class PictureEnd {
    Taken,      // an image with a print in `image`
    NoLive,     // NTGTEN_GRABBER_live failed
    Failed,     // the picture call returned a failure until the time was up
    Refused,    // refused (no finger on the platen) until the time was up
    NoImage,    // white (abandoned, or an empty platen) until the time was up
    Unplugged   // the scanner is gone (NTGTEN_MAIN_CheckDevice finds none after a failure)
};

struct PictureOutcome {
    PictureEnd end = PictureEnd::Failed;
    int result = 0;  // the NTGTEN result that decided
};

// One picture, as an operator takes it: job kind (fingers only), live, the
// settle wait (or the simulated person's), the picture request, freeze. A refusal (something that is not
// a finger on the platen: the guidance message box) is asked again every
// 500 ms; a picture without an image (white, or a result that says why: the
// finger lifted, or not yet down) is taken again from a new live start; both
// only while the time limit lasts. A family that is not ready is not retried.
// After every attempt that brought no image the scanner is looked for
// (NTGTEN_MAIN_CheckDevice, and the plug watch when given): when none is
// attached, or the scanners changed since the scanner was opened, the
// picture ends as Unplugged, without attempts that could only fail.
PictureOutcome TakeOnePicture(const PictureRequest& request, TBoxWatch& watch, std::vector<uint8_t>& image,
                              size_t bytes);

