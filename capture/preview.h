// The preview window that the scanner library draws into the client's window.
#pragma once
#include <windows.h>

enum class CaptureFamily { Finger, Palm };

// Destroys any earlier preview window and, with a parent, creates a new one
// in the rectangle (parent's client pixels) with a white background, no
// redraw of the last image and no roll guide line. Results are ignored.
void SetupPreviewWindow(CaptureFamily family, HWND parent, int left, int top, int right, int bottom);
