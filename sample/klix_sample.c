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

#include "NTGTEN_API.h"
#include "sample_support.h"

#define SAMPLE_JOB_RIGHT_THUMB_ROLLED 1
#define SAMPLE_PICTURE_ATTEMPTS 3

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "klix_sample.png";
    long settleMs = 5000;
    unsigned char* image;
    HWND window;
    RECT area;
    int check;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    int ok = 0;

    if (argc > 3 || (argc > 1 && *out == '\0') || (argc > 2 && !ParseMilliseconds(argv[2], 600000, &settleMs))) {
        fprintf(stderr, "usage: klix_sample [output.png [settle-ms 0..600000]]\n");
        return 2;
    }
    /* The largest picture (a flat job) needs NTGTEN_MAX_IMAGE_BYTES. */
    image = (unsigned char*)malloc(NTGTEN_MAX_IMAGE_BYTES);
    if (image == NULL) {
        fprintf(stderr, "klix_sample: no memory for the image\n");
        return 1;
    }
    window = CreatePreviewWindow("klix_sample - live image", NULL, &area);

    if ((check = Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE))) != NTGTEN_OK) {
        printf("capture failed: %s\n", NoScannerText(check));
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
            /* A rolled picture is 600 x 600, one byte a pixel, first row first. */
            if (LiveAndPicture(NTGTEN_GRABBER_live, NTGTEN_FINGER_takePicture, "NTGTEN_FINGER_takePicture(image, FALSE)",
                               image, settleMs, SAMPLE_PICTURE_ATTEMPTS) == NTGTEN_OK)
                ok = SavePng(out, image, NTGTEN_ROLL_WIDTH, NTGTEN_ROLL_HEIGHT, NTGTEN_ROLL_WIDTH);
            else
                printf("capture failed: no picture\n");
            Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
            Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
        }
        Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    }

    if (window != NULL) DestroyWindow(window);
    free(image);
    return ok ? 0 : 1;
}
