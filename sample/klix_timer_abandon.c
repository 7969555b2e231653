/*
 * klix_timer_abandon.c - a picture abandoned from a window timer.
 *
 * The picture calls wait on the client's thread and keep its window messages
 * flowing, so the client's own handlers run inside them. A client that gives
 * a picture a time limit sets a window timer before it asks for the picture;
 * when the timer's message arrives during the wait, its handler calls
 * NTGTEN_GRABBER_freeze, which abandons the picture: NTGTEN_FINGER_takePicture
 * returns NTGTEN_CANCELED (999) with a white image. A picture that arrived
 * before the timer is kept (NTGTEN_OK). A picture asked before the scanner
 * has seen the thumb is refused at once (NTGTEN_NOT_A_FINGER, 994, after the
 * guidance message box): the sample asks again after a pause, each request
 * with its own time limit.
 *
 * usage: klix_timer_abandon [limit-ms [settle-ms]]
 *   limit-ms   time the picture may take before the timer abandons it
 *              (default 3000)
 *   settle-ms  time given to place and roll the right thumb before the
 *              picture is asked for (default 5000)
 * exit status: 0 the picture was abandoned by the timer or taken in time,
 *              1 otherwise, 2 bad command line
 *
 * Build lines in BUILD.txt; run it beside KLIX_PD.dll and KLIXu.dll.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "NTGTEN_API.h"
#include "sample_support.h"

#define LIMIT_TIMER 1
#define REFUSAL_PAUSE_MS 500
#define REFUSED_ATTEMPTS 20

static int g_timerFired = 0;

/* The live image window's messages: the timer's comes in during the wait. */
static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == LIMIT_TIMER) {
        KillTimer(window, LIMIT_TIMER);
        g_timerFired = 1;
        printf("  the time limit is up: the timer abandons the picture\n");
        Report("NTGTEN_GRABBER_freeze() (in WM_TIMER)", NTGTEN_GRABBER_freeze());
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(int argc, char** argv)
{
    long limitMs = 3000;
    long settleMs = 5000;
    unsigned char* image;
    HWND window;
    RECT area;
    int check;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    NTGTEN_RESULT result = NTGTEN_ERR_NO_IMAGE;
    DWORD asked = 0;
    int attempt;

    if (argc > 3 || (argc > 1 && !ParseMilliseconds(argv[1], 600000, &limitMs)) ||
        (argc > 2 && !ParseMilliseconds(argv[2], 600000, &settleMs))) {
        fprintf(stderr, "usage: klix_timer_abandon [limit-ms [settle-ms]] (each 0..600000)\n");
        return 2;
    }
    image = (unsigned char*)malloc(NTGTEN_MAX_IMAGE_BYTES);
    if (image == NULL) {
        fprintf(stderr, "klix_timer_abandon: no memory for the image\n");
        return 1;
    }
    /* The timer needs a window of this thread; without a desktop there is none. */
    window = CreatePreviewWindow("klix_timer_abandon - live image", WindowProcedure, &area);
    if (window == NULL) {
        fprintf(stderr, "klix_timer_abandon: no window for the timer\n");
        free(image);
        return 1;
    }

    if ((check = Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE))) != NTGTEN_OK) {
        printf("%s\n", NoScannerText(check));
    } else if (Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(NULL, 0)) < 0) {
        printf("the scanner could not be opened\n");
    } else {
        if (Report("NTGTEN_FINGER_Init(window, ...)",
                   NTGTEN_FINGER_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight,
                                      &rollWidth)) == NTGTEN_OK) {
            Report("NTGTEN_GRABBER_JobKind(1)", NTGTEN_GRABBER_JobKind(1));
            if (Report("NTGTEN_GRABBER_live()", NTGTEN_GRABBER_live()) == NTGTEN_OK) {
                printf("  place and roll the right thumb (%ld ms)\n", settleMs);
                fflush(stdout);
                PumpMessages((DWORD)settleMs);
                for (attempt = 1; attempt <= REFUSED_ATTEMPTS; ++attempt) {
                    /* The limit starts with the request; the timer's message
                     * is handled inside the picture call's wait. */
                    SetTimer(window, LIMIT_TIMER, (UINT)limitMs, NULL);
                    asked = GetTickCount();
                    result = (NTGTEN_RESULT)Report("NTGTEN_FINGER_takePicture(image, FALSE)",
                                                   NTGTEN_FINGER_takePicture(image, FALSE));
                    KillTimer(window, LIMIT_TIMER);
                    if (result != NTGTEN_NOT_A_FINGER || g_timerFired) break;
                    printf("  refused: the thumb is not on the scanner yet; asked again in %d ms\n",
                           REFUSAL_PAUSE_MS);
                    fflush(stdout);
                    PumpMessages(REFUSAL_PAUSE_MS);
                }
                if (result == NTGTEN_CANCELED && g_timerFired)
                    printf("picture abandoned by the timer after %lu ms (limit %ld ms)\n",
                           (unsigned long)(GetTickCount() - asked), limitMs);
                else if (result == NTGTEN_OK)
                    printf("picture taken within the limit\n");
                else
                    printf("no picture: result %d\n", (int)result);
            }
            Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
            Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
        }
        Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    }

    DestroyWindow(window);
    free(image);
    return (result == NTGTEN_CANCELED && g_timerFired) || result == NTGTEN_OK ? 0 : 1;
}
