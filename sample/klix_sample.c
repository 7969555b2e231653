/*
 * klix_sample.c - a small C client of the NTGTEN capture interface.
 *
 * Takes one rolled right thumb the way the records client does:
 *   check the scanner, open it (MAIN Init), initialise the FINGER family with
 *   a preview window, choose the job, start live capture, take the picture,
 *   write it as a PNG file through KLIXu's KLIX_SavePngImage, and exit.
 *
 * usage: klix_sample [output.png [settle-ms]]
 *   output.png  file to write (default klix_sample.png in the current folder)
 *   settle-ms   time given to the operator to place and roll the finger before
 *               the picture is asked for (default 5000); when the picture was
 *               refused (no finger on the platen yet) or the finger left the
 *               platen during the roll, live capture starts again, up to
 *               three times
 * exit status: 0 picture written, 1 capture failed, 2 bad command line
 *
 * Build lines for both toolchains are in BUILD.txt beside this file. Run the
 * program in the folder of KLIX_PD.dll and KLIXu.dll (bin/), with the scanner
 * library IBScanUltimate.dll beside KLIXu.dll.
 *
 * Plain C89, so that any C compiler of either toolchain takes it.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "NTGTEN_API.h"
#include "KLIX_API.h"

#define SAMPLE_JOB_RIGHT_THUMB_ROLLED 1
#define SAMPLE_PICTURE_ATTEMPTS 3

/* Prints one call and its result. */
static NTGTEN_RESULT Report(const char* call, NTGTEN_RESULT result)
{
    printf("%-44s -> %d\n", call, (int)result);
    fflush(stdout);
    return result;
}

/* Keeps the thread's window messages flowing for `ms` milliseconds: the
 * preview window lives on this thread, and so must every NTGTEN call. The
 * clock is read after every message: on a slow PC the live image can take
 * longer to repaint than the scanner takes to send the next frame, and then
 * the queue never runs empty. */
static void PumpMessages(DWORD ms)
{
    DWORD start = GetTickCount();
    DWORD elapsed;
    MSG msg;
    while ((elapsed = GetTickCount() - start) < ms) {
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else {
            MsgWaitForMultipleObjects(0, NULL, FALSE, ms - elapsed, QS_ALLINPUT);
        }
    }
}

/* The parent window of the live image; NULL (no preview) when there is no
 * desktop to put it on. */
static HWND CreatePreviewWindow(void)
{
    WNDCLASSA wc;
    HWND window;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = "KlixSamplePreview";
    RegisterClassA(&wc);
    window = CreateWindowA(wc.lpszClassName, "klix_sample - live image", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 500, 560, NULL, NULL, wc.hInstance, NULL);
    if (window != NULL) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

/* Starts live capture, gives the operator `settleMs` to place and roll the
 * finger, and asks for the picture. A picture refused because no finger lay
 * on the platen (NTGTEN_NOT_A_FINGER: KLIX_PD shows its guidance message) or
 * abandoned because the finger left the platen (NTGTEN_CANCELED) is asked
 * for again after a new start of live capture (a result ends the capture).
 * Any other result without an image ends the attempt. */
static int TakePicture(unsigned char* image, long settleMs)
{
    int attempt;
    NTGTEN_RESULT result;
    for (attempt = 1; attempt <= SAMPLE_PICTURE_ATTEMPTS; ++attempt) {
        if (Report("NTGTEN_GRABBER_live()", NTGTEN_GRABBER_live()) != NTGTEN_OK) {
            printf("capture failed: live capture did not start\n");
            return 0;
        }
        printf("  place and roll the right thumb (%ld ms)\n", settleMs);
        fflush(stdout);
        PumpMessages((DWORD)settleMs);
        result = Report("NTGTEN_FINGER_takePicture(image, FALSE)", NTGTEN_FINGER_takePicture(image, FALSE));
        if (result == NTGTEN_OK) return 1;
        if (result != NTGTEN_NOT_A_FINGER && result != NTGTEN_CANCELED) {
            printf("capture failed: the picture request failed\n");
            return 0;
        }
        printf("  no print: %s\n", result == NTGTEN_NOT_A_FINGER ? "the picture was refused (no finger on the platen)"
                                                                 : "the finger left the platen during the roll");
    }
    printf("capture failed: no print after %d attempts\n", SAMPLE_PICTURE_ATTEMPTS);
    return 0;
}

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "klix_sample.png";
    long settleMs = 5000;
    char full[MAX_PATH];
    unsigned char* image;
    HWND window;
    RECT area;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    int ok = 0;

    if (argc > 2) {
        char* end = NULL;
        settleMs = strtol(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || settleMs < 0 || settleMs > 600000) {
            fprintf(stderr, "klix_sample: settle-ms takes 0..600000, not '%s'\n", argv[2]);
            return 2;
        }
    }
    if (argc > 3 || (argc > 1 && *out == '\0')) {
        fprintf(stderr, "usage: klix_sample [output.png [settle-ms]]\n");
        return 2;
    }
    if (GetFullPathNameA(out, MAX_PATH, full, NULL) == 0) {
        fprintf(stderr, "klix_sample: bad output path '%s'\n", out);
        return 2;
    }
    /* The largest picture (a flat job) needs NTGTEN_MAX_IMAGE_BYTES. */
    image = (unsigned char*)malloc(NTGTEN_MAX_IMAGE_BYTES);
    if (image == NULL) {
        fprintf(stderr, "klix_sample: no memory for the image\n");
        return 1;
    }

    window = CreatePreviewWindow();
    memset(&area, 0, sizeof area);
    if (window != NULL) GetClientRect(window, &area);

    if (Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE)) != NTGTEN_OK) {
        printf("capture failed: no scanner attached\n");
    } else if (Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(NULL, 0)) < 0) {
        printf("capture failed: the scanner could not be opened\n");
    } else {
        if (Report("NTGTEN_FINGER_Init(window, ...)",
                   NTGTEN_FINGER_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight,
                                      &rollWidth)) != NTGTEN_OK) {
            printf("capture failed: the FINGER family could not be initialised\n");
        } else {
            printf("  scanner image %d x %d, rolled image %d x %d\n", width, height, rollWidth, rollHeight);
            Report("NTGTEN_GRABBER_JobKind(1)", NTGTEN_GRABBER_JobKind(SAMPLE_JOB_RIGHT_THUMB_ROLLED));
            if (TakePicture(image, settleMs)) {
                /* A rolled picture is 600 x 600, one byte a pixel, first row first. */
                int saved = KLIX_SavePngImage(full, image, NTGTEN_ROLL_WIDTH, NTGTEN_ROLL_HEIGHT, NTGTEN_ROLL_WIDTH,
                                              500.0, 500.0);
                printf("%-44s -> %d\n", "KLIX_SavePngImage(path, image, 600, 600, ...)", saved);
                if (saved == KLIX_STATUS_OK) {
                    printf("image: %d x %d pixels, 8-bit grey, 500 ppi -> %s\n", NTGTEN_ROLL_WIDTH,
                           NTGTEN_ROLL_HEIGHT, full);
                    ok = 1;
                } else {
                    printf("capture failed: the PNG file could not be written\n");
                }
            }
            Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
            Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
        }
        Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    }

    if (window != NULL) DestroyWindow(window);
    free(image);
    return ok ? 0 : 1;
}
