/*
 * klix_palm.c - a palm through the PALM family of the NTGTEN interface.
 *
 * Check the scanner, open it, initialise the PALM family (a flat image of
 * the whole platen; the scanner must take four-finger-sized images), start
 * live capture, take the palm and write it as a 1576 x 1572 PNG file.
 *
 * usage: klix_palm [output.png [settle-ms]]
 *   output.png  file to write (default klix_palm.png)
 *   settle-ms   time given to place the hand before the picture is asked for
 *               (default 5000); a refused picture is asked for again after a
 *               new start of live capture, up to three times
 * exit status: 0 picture written, 1 capture failed, 2 bad command line
 *
 * Build lines in BUILD.txt; run it beside KLIX_PD.dll and KLIXu.dll.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "NTGTEN_API.h"
#include "sample_support.h"

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "klix_palm.png";
    long settleMs = 5000;
    unsigned char* image;
    HWND window;
    RECT area;
    int check;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    int ok = 0;

    if (argc > 3 || (argc > 1 && *out == '\0') || (argc > 2 && !ParseMilliseconds(argv[2], 600000, &settleMs))) {
        fprintf(stderr, "usage: klix_palm [output.png [settle-ms 0..600000]]\n");
        return 2;
    }
    /* A palm is 1576 x 1572, one byte a pixel (NTGTEN_FLAT_IMAGE_BYTES). */
    image = (unsigned char*)malloc(NTGTEN_FLAT_IMAGE_BYTES);
    if (image == NULL) {
        fprintf(stderr, "klix_palm: no memory for the image\n");
        return 1;
    }
    window = CreatePreviewWindow("klix_palm - live image", NULL, &area);

    if ((check = Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE))) != NTGTEN_OK) {
        printf("capture failed: %s\n", NoScannerText(check));
    } else if (Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(NULL, 0)) < 0) {
        printf("capture failed: the scanner could not be opened\n");
    } else {
        /* -207 (NTGTEN_ERR_CAPTURE_NOT_AVAILABLE): the scanner cannot take a palm. */
        if (Report("NTGTEN_PALM_Init(window, ...)",
                   NTGTEN_PALM_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight,
                                    &rollWidth)) != NTGTEN_OK) {
            printf("capture failed: the PALM family could not be initialised\n");
        } else {
            printf("  palm image %d x %d\n", width, height);
            if (LiveAndPicture(NTGTEN_GRABBER_live, NTGTEN_PALM_takePicture, "NTGTEN_PALM_takePicture(image, FALSE)",
                               image, settleMs, 3) == NTGTEN_OK)
                ok = SavePng(out, image, NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT, NTGTEN_FLAT_WIDTH);
            else
                printf("capture failed: no picture\n");
            Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
            Report("NTGTEN_PALM_exit()", NTGTEN_PALM_exit());
        }
        Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    }

    if (window != NULL) DestroyWindow(window);
    free(image);
    return ok ? 0 : 1;
}
