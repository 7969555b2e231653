// The preview window the library draws into a client's window: the live
// image scaled to fit on the background colour, the roll guide line, and the
// overlay objects, painted with GDI on the thread that owns the window.
#pragma once
#include <windows.h>

namespace sim {

enum { kMsgNewFrame = WM_APP + 0x51 };

// Creates the child window for an open handle (caller's thread owns it).
HWND CreatePreviewWindow(HWND parent, int handle, int left, int top, int width, int height);

}  // namespace sim
