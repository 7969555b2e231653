/*
 * klix_direct.c - a direct client of KLIXu's KLIX_ interface (no KLIX_PD).
 *
 * The scanner list with each serial text, the first scanner opened by its
 * serial, a flat single-finger capture whose result image comes with event
 * 12 on the scanner library's thread, the image written as a PNG file, and
 * the scanner closed and the library unloaded.
 *
 * usage: klix_direct [output.png [settle-ms]]
 *   output.png  file to write (default klix_direct.png)
 *   settle-ms   time given to place a finger before the result is asked for
 *               (default 3000)
 * exit status: 0 picture written, 1 capture failed, 2 bad command line
 *
 * Build lines in BUILD.txt (it links KLIXu alone); run it beside KLIXu.dll.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "KLIX_API.h"
#include "sample_support.h"

/* What the event-12 function hands to the main thread. */
typedef struct ResultImage {
    HANDLE arrived;         /* set once the image is copied (or refused) */
    int status;             /* the event's status; 0 an image */
    int width, height;
    unsigned char* pixels;  /* rows of `width` bytes, first row first */
} ResultImage;

/* Event 12, on the scanner library's thread: the image's buffer is valid only
 * during this call, so its rows are copied here, first row first (a negative
 * pitch means the rows are stored bottom-up). */
static void KLIX_CALL OnResultImage(KLIX_HANDLE device, void* context, int status, IBSU_ScanImage image,
                                    int imageType, int fingerCount, int segmentCount,
                                    const IBSU_ScanImage* segments, void* extra)
{
    ResultImage* result = (ResultImage*)context;
    size_t step = image.pitch == 0 ? image.width : (size_t)(image.pitch < 0 ? -image.pitch : image.pitch);
    (void)device;
    (void)imageType;
    (void)fingerCount;
    (void)segmentCount;
    (void)segments;
    (void)extra;
    result->status = status;
    if (status == 0 && image.buffer != NULL && image.width > 0 && image.height > 0 && step >= image.width &&
        image.width <= 4096 && image.height <= 4096) {
        result->pixels = (unsigned char*)malloc((size_t)image.width * image.height);
        if (result->pixels != NULL) {
            unsigned y;
            for (y = 0; y < image.height; ++y)
                memcpy(result->pixels + (size_t)(image.pitch < 0 ? image.height - 1 - y : y) * image.width,
                       (const unsigned char*)image.buffer + (size_t)y * step, image.width);
            result->width = (int)image.width;
            result->height = (int)image.height;
        }
    }
    SetEvent(result->arrived);
}

int main(int argc, char** argv)
{
    const char* out = argc > 1 ? argv[1] : "klix_direct.png";
    long settleMs = 3000;
    char version[256];
    char serial[142];
    int count = 0;
    int i;
    int ok = 0;
    KLIX_HANDLE device = NULL;
    ResultImage result;

    if (argc > 3 || (argc > 1 && *out == '\0') || (argc > 2 && !ParseMilliseconds(argv[2], 600000, &settleMs))) {
        fprintf(stderr, "usage: klix_direct [output.png [settle-ms 0..600000]]\n");
        return 2;
    }
    memset(&result, 0, sizeof result);
    result.arrived = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (result.arrived == NULL) return 1;

    if (Report("KLIX_GetSDKVersion(version)", KLIX_GetSDKVersion(version)) == KLIX_STATUS_OK)
        printf("  KLIXu.dll product version %.128s, file version %.128s\n", version, version + 128);
    if (Report("KLIX_GetDeviceCount(&count)", KLIX_GetDeviceCount(&count)) != KLIX_STATUS_OK || count < 1) {
        printf("capture failed: no scanner attached\n");
        CloseHandle(result.arrived);
        return 1;
    }
    for (i = 0; i < count; ++i)
        if (KLIX_GetDeviceSerial(i, serial) == KLIX_STATUS_OK) printf("  scanner %d: %s\n", i, serial);
    /* The first scanner, named by its serial text. */
    if (Report("KLIX_GetDeviceSerial(0, serial)", KLIX_GetDeviceSerial(0, serial)) == KLIX_STATUS_OK &&
        Report("KLIX_OpenDeviceSerial(serial, &device)", KLIX_OpenDeviceSerial(serial, &device)) == KLIX_STATUS_OK) {
        Report("KLIX_RegisterCallbacks(device, 12, ...)",
               KLIX_RegisterCallbacks(device, ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX, (void*)OnResultImage, &result));
        if (Report("KLIX_BeginCaptureImage(device, 2, 500, 1)",
                   KLIX_BeginCaptureImage(device, IBSU_IMAGE_FLAT_SINGLE_FINGER, 500, IBSU_OPTION_AUTO_CONTRAST)) ==
            KLIX_STATUS_OK) {
            printf("  place a finger on the scanner (%ld ms)\n", settleMs);
            fflush(stdout);
            Sleep((DWORD)settleMs);
            /* The image may arrive before this call returns. */
            if (Report("KLIX_TakeResultImageManually(device)", KLIX_TakeResultImageManually(device)) ==
                    KLIX_STATUS_OK &&
                WaitForSingleObject(result.arrived, 10000) == WAIT_OBJECT_0 && result.pixels != NULL) {
                printf("  event 12: status %d, image %d x %d\n", result.status, result.width, result.height);
                ok = SavePng(out, result.pixels, result.width, result.height, result.width);
            } else {
                printf("capture failed: no result image (event status %d)\n", result.status);
            }
        }
        /* No callback of the event starts after this returns. */
        Report("KLIX_ReleaseCallbacks(device, 12)", KLIX_ReleaseCallbacks(device, ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX));
        Report("KLIX_CloseDevice(device)", KLIX_CloseDevice(device));
    } else {
        printf("capture failed: the scanner could not be opened\n");
    }
    Report("KLIX_UnloadLibrary()", KLIX_UnloadLibrary());
    free(result.pixels);
    CloseHandle(result.arrived);
    return ok ? 0 : 1;
}
