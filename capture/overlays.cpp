// The GRABBER family's overlays (cross, quadrangle, text, line) and the
// KEYPAD family's stored key.
#include "overlays.h"

#include <cstring>

#include "NTGTEN_API.h"
#include "capture_state.h"
#include "debug_log.h"
#include "export_guard.h"

namespace {

// Removes the object of a handle, if any, and forgets it.
void RemoveOverlay(KLIX_HANDLE device, int& handle) {
    if (handle == -1) return;
    KLIX_RemoveOverlayObject(device, handle);
    handle = -1;
}

// Copies a text field of the client's block with its terminator inside the
// field's own width: a terminated field holds at most N - 1 characters (the
// font name fits a face name of 32 with its terminator), so a field that
// fills its whole width loses its last byte rather than handing the scanner
// library a longer text than the block can carry.
template <size_t N>
void BoundedCopy(char (&to)[N], const char (&from)[N]) {
    std::memcpy(to, from, N - 1);
    to[N - 1] = '\0';
}

}  // namespace

void RemoveAllOverlays(KLIX_HANDLE device) {
    KLIX_RemoveAllOverlayObject(device);
    g_nOverlayCrossH = g_nOverlayCrossV = g_nOverlayQuadrangle = g_nOverlayText = g_nOverlayLine = -1;
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_overlayCross(int x, int y, int halfWidth, int halfHeight, int visible,
                                                 uint32_t color, unsigned short lineWidth) {
  return GuardedExport("NTGTEN_GRABBER_overlayCross()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayCross() ----<<\n");
    RemoveOverlay(device, g_nOverlayCrossH);
    RemoveOverlay(device, g_nOverlayCrossV);
    if (visible == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayCross : Not visible>>\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayCross() ---->>\n");
        return kResultOk;
    }
    KLIX_AddOverlayLine(device, &g_nOverlayCrossH, x - halfWidth, y, x + halfWidth, y, lineWidth, color);
    KLIX_AddOverlayLine(device, &g_nOverlayCrossV, x, y - halfHeight, x, y + halfHeight, lineWidth, color);
    KLIX_ShowOverlayObject(device, g_nOverlayCrossH, visible);
    KLIX_ShowOverlayObject(device, g_nOverlayCrossV, visible);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayCross() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_overlayQuadrangle(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                                      int visible, uint32_t color, unsigned short lineWidth) {
  return GuardedExport("NTGTEN_GRABBER_overlayQuadrangle()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle() ----<<\n");
    DebugPrint(1,
               "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle : x1=%d, y1=%d, x2=%d, y2=%d, x3=%d, y3=%d, x4=%d, y4=%d, "
               "Width=%d, Color=%x\n",
               x1, y1, x2, y2, x3, y3, x4, y4, lineWidth, color);
    RemoveOverlay(device, g_nOverlayQuadrangle);
    if (visible == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle : Not visible\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle() ---->>\n");
        return kResultOk;
    }
    // The quadrangle alone is drawn at twice the given width.
    KLIX_AddOverlayQuadrangle(device, &g_nOverlayQuadrangle, x1, y1, x2, y2, x3, y3, x4, y4, lineWidth * 2, color);
    KLIX_ShowOverlayObject(device, g_nOverlayQuadrangle, visible);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_overlayText(NTGTEN_TEXT_BLOCK block) {
  return GuardedExport("NTGTEN_GRABBER_overlayText()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayText() ----<<\n");
    RemoveOverlay(device, g_nOverlayText);
    if (block.visible == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayText : Not visible\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayText() ---->>\n");
        return kResultOk;
    }
    // A field that fills its whole width is cut there rather than read past.
    char text[sizeof block.text];
    char font[sizeof block.fontName];
    BoundedCopy(text, block.text);
    BoundedCopy(font, block.fontName);
    KLIX_AddOverlayText(device, &g_nOverlayText, font, block.fontSize, 0, text, block.x, block.y, block.color);
    KLIX_ShowOverlayObject(device, g_nOverlayText, block.visible);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayText() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_overlayLine(int x1, int y1, int x2, int y2, int visible, uint32_t color,
                                                unsigned short lineWidth) {
  return GuardedExport("NTGTEN_GRABBER_overlayLine()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayLine() ----<<\n");
    RemoveOverlay(device, g_nOverlayLine);
    if (visible == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayLine : Not visible\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayLine() ---->>\n");
        return kResultOk;
    }
    KLIX_AddOverlayLine(device, &g_nOverlayLine, x1, y1, x2, y2, lineWidth, color);
    KLIX_ShowOverlayObject(device, g_nOverlayLine, visible);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_overlayLine() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_KEYPAD_setActiveKey(unsigned char key) {
  return GuardedExport("NTGTEN_KEYPAD_setActiveKey()", [&]() -> NTGTEN_RESULT {
    DebugPrint(1, "[KLIX_PD] NTGTEN_KEYPAD_setActiveKey() : %d\n", key);
    g_nActiveKey = key;
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_KEYPAD_getActualState(unsigned char* state) {
  return GuardedExport("NTGTEN_KEYPAD_getActualState()", [&]() -> NTGTEN_RESULT {
    if (!state) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_KEYPAD_getActualState() : null output pointer -> nothing written\n");
        return kResultInvalidPointer;
    }
    *state = g_nActiveKey;
    DebugPrint(1, "[KLIX_PD] NTGTEN_KEYPAD_getActualState() : %d\n", g_nActiveKey);
    return kResultOk;
  });
}
