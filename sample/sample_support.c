/*
 * sample_support.c - what the sample clients share (see sample_support.h).
 */
#include "sample_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "KLIX_API.h"

/* The wrapped call is an argument, so it has already returned when this prints. The result passes
   through unchanged, which lets callers put Report straight into a condition. */
int Report(const char* call, int result)
{
    printf("%-44s -> %d\n", call, result);
    /* Without the flush, output sent to a file or pipe could sit in the buffer while the next call
       waits. */
    fflush(stdout);
    return result;
}

/* The texts are string literals: callers must not free or change them. */
const char* NoScannerText(int checkResult)
{
    switch (checkResult) {
    case NTGTEN_ERR_NO_DEVICE: return "no scanner attached";
    case NTGTEN_ERR_LIBRARY_MISSING: return "no scanner library IBScanUltimate.dll beside KLIXu.dll";
    case NTGTEN_ERR_LIBRARY_WRONG_WIDTH: return "the scanner library is a DLL of the other width (32/64-bit)";
    case NTGTEN_ERR_LIBRARY_INCOMPLETE: return "the scanner library lacks entry points";
    case NTGTEN_ERR_LIBRARY_NOT_LOADABLE: return "the scanner library cannot be loaded";
    case NTGTEN_ERR_DEVICE_INFO_REFUSED: return "the scanner library refused the scanners' information (DEVICEINFOACCESS)";
    default: return "no scanner can be used";
    }
}

/* The clock is read after every message: on a slow PC the live image can take
 * longer to repaint than the scanner takes to send the next frame, and then
 * the queue never runs empty. */
void PumpMessages(DWORD ms)
{
    DWORD start = GetTickCount();
    DWORD elapsed;
    MSG msg;
    /* Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
       ms. */
    while ((elapsed = GetTickCount() - start) < ms) {
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            /* Reached only with an empty queue. The loop condition keeps elapsed below ms, so the
               remaining time cannot underflow, and a new message ends the wait early. */
            MsgWaitForMultipleObjects(0, NULL, FALSE, ms - elapsed, QS_ALLINPUT);
        }
    }
}

HWND CreatePreviewWindow(const char* title, WNDPROC procedure, RECT* area)
{
    WNDCLASSA wc;
    HWND window;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = procedure != NULL ? procedure : DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "KlixSamplePreview";
    RegisterClassA(&wc);
    window = CreateWindowA(wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 500, 560, NULL,
                           NULL, wc.hInstance, NULL);
    /* With no window the area stays all zero, so callers can still read its right and bottom. */
    memset(area, 0, sizeof *area);
    if (window != NULL) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        GetClientRect(window, area);
    }
    return window;
}

int ParseMilliseconds(const char* text, long most, long* ms)
{
    char* end = NULL;
    long value = strtol(text, &end, 10);
    /* Empty text needs its own test, because strtol then leaves end on the terminator, as after a
       full number. "12x" stops at the x and is refused. On refusal *ms is untouched, so the
       caller's default survives. */
    if (*text == '\0' || *end != '\0' || value < 0 || value > most) return 0;
    *ms = value;
    return 1;
}

NTGTEN_RESULT LiveAndPicture(LiveRoutine live, PictureRoutine routine, const char* call, unsigned char* image,
                             long settleMs, int attempts)
{
    int attempt;
    /* This is what the caller gets if attempts is below 1. */
    NTGTEN_RESULT result = NTGTEN_ERR_NO_IMAGE;
    for (attempt = 1; attempt <= attempts; ++attempt) {
        result = (NTGTEN_RESULT)Report("NTGTEN_GRABBER_live()", live());
        if (result != NTGTEN_OK) {
            printf("capture failed: live capture did not start\n");
            return result;
        }
        printf("  place the finger or hand on the scanner (%ld ms)\n", settleMs);
        fflush(stdout);
        /* Pumping instead of sleeping lets the preview window handle its messages while the
           operator gets ready. */
        PumpMessages((DWORD)settleMs);
        result = (NTGTEN_RESULT)Report(call, routine(image, FALSE));
        /* Success and errors other than these two both end the loop; only a refused or abandoned
           picture leads to another start of live capture. */
        if (result != NTGTEN_NOT_A_FINGER && result != NTGTEN_CANCELED) return result;
        printf("  no print: %s\n", result == NTGTEN_NOT_A_FINGER ? "the picture was refused (nothing on the platen)"
                                                                 : "the finger left the platen");
    }
    printf("capture failed: no print after %d attempts\n", attempts);
    return result;
}

int SavePng(const char* path, const unsigned char* pixels, int width, int height, int pitch)
{
    char full[MAX_PATH];
    int printed;
    int saved;
    if (GetFullPathNameA(path, MAX_PATH, full, NULL) == 0) {
        printf("capture failed: bad output path '%s'\n", path);
        return 0;
    }
    /* Printed as Report prints, the sizes in the call's text. */
    printed = printf("KLIX_SavePngImage(path, image, %d, %d, ...)", width, height);
    saved = KLIX_SavePngImage(full, pixels, (uint32_t)width, (uint32_t)height, pitch, 500.0, 500.0);
    /* Pads the call text to Report's 44 columns. For 80 x 90 the text has 43 characters, so one
       space is added; for 600 x 600 it has 45, so none is. */
    printf("%*s -> %d\n", printed < 44 ? 44 - printed : 0, "", saved);
    fflush(stdout);
    if (saved != KLIX_STATUS_OK) {
        printf("capture failed: the PNG file could not be written\n");
        return 0;
    }
    printf("image: %d x %d pixels, 8-bit grey, 500 ppi -> %s\n", width, height, full);
    return 1;
}
