// Pieces the picture routines of the FINGER and PALM families share.
#pragma once

#include "KLIX_API.h"

// The open scanner when a picture may be asked for; null otherwise, traced
// as "[KLIX_PD] <routine> : Device not open" or "[KLIX_PD] <routine> : Not init".
KLIX_HANDLE PictureDevice(const char* routine, bool initDone);

// Fills `bytes` bytes of the client's buffer with white (255).
void FillWhite(unsigned char* image, int bytes);

// Hands the held result image to the client when a result arrived during
// this request and left an image (g_nResultImageSize bytes, never more than
// the image holds); otherwise `whiteBytes` of white.
void CopyOutResult(unsigned char* image, int whiteBytes);

// The success beep, at most once per picture (the result handler may give
// it first).
void BeepOkOncePerPicture();
