/*
 * sample_support.h - what the sample clients share: printing each call with
 * its result, keeping the window messages flowing while they wait, a window
 * for the live image, the live-and-picture loop of the NTGTEN families, and
 * writing an image as a PNG file.
 *
 * Plain C89, like the samples.
 */
#ifndef KLIX_SAMPLE_SUPPORT_H
#define KLIX_SAMPLE_SUPPORT_H

#include <windows.h>

#include "NTGTEN_API.h"

/* Prints "<call, 44 wide> -> <result>" and returns the result. */
int Report(const char* call, int result);

/* Why NTGTEN_MAIN_CheckDevice found no scanner to use, in words: no scanner
 * attached (-201), or what is wrong with the scanner library installed
 * beside KLIXu.dll (-10, -252, -253, -254, -255). */
const char* NoScannerText(int checkResult);

/* Keeps the thread's window messages flowing for `ms` milliseconds: the live
 * image window lives on this thread, and so must every NTGTEN call. */
void PumpMessages(DWORD ms);

/* A visible window for the live image, or NULL when there is no desktop to
 * put it on. `procedure` handles its messages (NULL: the default handling).
 * Its client area is written to *area. */
HWND CreatePreviewWindow(const char* title, WNDPROC procedure, RECT* area);

/* Reads a decimal count of milliseconds from 0 to `most`; 0 when the text is
 * not one. */
int ParseMilliseconds(const char* text, long most, long* ms);

/* NTGTEN_GRABBER_live, and the picture routine of a family:
 * NTGTEN_FINGER_takePicture or NTGTEN_PALM_takePicture. (Passed in, so that
 * a client of KLIXu alone links this file without KLIX_PD.) */
typedef NTGTEN_RESULT(NTGTEN_CALL* LiveRoutine)(void);
typedef NTGTEN_RESULT(NTGTEN_CALL* PictureRoutine)(unsigned char* pImage, int showOverlays);

/* Starts live capture through `live`, gives the operator `settleMs` to place
 * the finger or hand, and asks for the picture through `routine` (`call` is
 * how the call is printed). A
 * picture refused because nothing usable lay on the platen
 * (NTGTEN_NOT_A_FINGER: KLIX_PD showed its guidance message) or abandoned
 * (NTGTEN_CANCELED: the rolled finger left the platen) is asked for again
 * after a new start of live capture, up to `attempts` times: a result ends
 * the capture. Returns the last result; NTGTEN_OK when `image` holds the
 * picture. */
NTGTEN_RESULT LiveAndPicture(LiveRoutine live, PictureRoutine routine, const char* call, unsigned char* image,
                             long settleMs, int attempts);

/* Writes an 8-bit grey image (`pitch` bytes a row) as a 500 ppi PNG file
 * through KLIXu's KLIX_SavePngImage and prints the call; 1 when written. */
int SavePng(const char* path, const unsigned char* pixels, int width, int height, int pitch);

#endif
