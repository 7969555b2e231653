// Pieces the picture routines of the FINGER and PALM families share.
#pragma once

// Fills `bytes` bytes of the client's buffer with white (255).
void FillWhite(unsigned char* image, int bytes);

// Hands the held result image to the client when a result arrived during
// this request and left an image (g_nResultImageSize bytes, never more than
// the image holds); otherwise `whiteBytes` of white.
void CopyOutResult(unsigned char* image, int whiteBytes);

// The success beep, at most once per picture (the result handler may give
// it first).
void BeepOkOncePerPicture();
