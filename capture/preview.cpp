/*
 * Replaces the preview window inside the client's window. The old window goes first, then the new
 * one is created, and only then are its display properties set. Finger and palm setups make the
 * same library calls and differ only in the table their log lines come from.
 */
#include "preview.h"

#include <cstdio>

#include "capture_state.h"
#include "debug_log.h"

namespace {

constexpr int kDisplayBackgroundColour = 0;    // ENUM_KLIX_WINDOW_PROPERTY_BK_COLOR
constexpr int kDisplayRollGuideLine = 1;       // ENUM_KLIX_WINDOW_PROPERTY_ROLL_GUIDE_LINE
constexpr int kDisplayKeepRedrawLastImage = 8; // ENUM_KLIX_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE
// All three colour bytes are 255, so the value is white whichever end red is stored at.
constexpr int kWhite = 0xFFFFFF;

// One log line for each library call, printed just before it, so the log shows which call was
// reached last. Both tables are filled by position: a change in field order must be made in them
// too.
struct PreviewLines {
    const char* destroy;
    const char* create;
    const char* background;
    const char* redraw;
    const char* guideLine;
};

const PreviewLines kFingerLines = {
    "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_DestroyClientWindow()\n",
    "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_CreateClientWindow()\n",
    "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_BK_COLOR)\n",
    "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE, false)\n",
    "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_ROLL_GUIDE_LINE, false_\n",
};

const PreviewLines kPalmLines = {
    "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_DestroyClientWindow()\n",
    "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_CreateClientWindow()\n",
    "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_BK_COLOR)\n",
    "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE, false)\n",
    "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_SetClientDisplayProperty(ENUM_KLIX_WINDOW_PROPERTY_ROLL_GUIDE_LINE, false)\n",
};

}  // namespace

void SetupPreviewWindow(CaptureFamily family, HWND parent, int left, int top, int right, int bottom) {
    const PreviewLines& lines = family == CaptureFamily::Finger ? kFingerLines : kPalmLines;
    // Read once, so that every call below goes to the same device even if the shared handle
    // changes meanwhile.
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "%s", lines.destroy);
    KLIX_DestroyClientWindow(device, 1);
    // Without a parent the work ends here, which makes a null parent the way to remove the
    // preview.
    if (!parent) return;
    DebugPrint(1, "%s", lines.create);
    KLIX_CreateClientWindow(device, parent, static_cast<uint32_t>(left), static_cast<uint32_t>(top),
                            static_cast<uint32_t>(right), static_cast<uint32_t>(bottom));
    // Property values are passed as text: 0xFFFFFF becomes "16777215", eight characters and a
    // terminator, which fits.
    char colour[16];
    std::snprintf(colour, sizeof colour, "%d", kWhite);
    DebugPrint(1, "%s", lines.background);
    KLIX_SetClientDisplayProperty(device, kDisplayBackgroundColour, colour);
    DebugPrint(1, "%s", lines.redraw);
    KLIX_SetClientDisplayProperty(device, kDisplayKeepRedrawLastImage, "FALSE");
    DebugPrint(1, "%s", lines.guideLine);
    KLIX_SetClientDisplayProperty(device, kDisplayRollGuideLine, "FALSE");
}
