/*
 * klix_device_left.c - an unplugged scanner handed to the window thread.
 *
 * KLIXu reports a scanner that leaves through the library-wide event 0: the
 * client function registered for it gets, once, the device handle of each
 * open scanner that left, on the scanner library's thread. That function
 * only posts the handle to the window thread, which closes it with
 * KLIX_CloseDevice (KLIXu never overlaps the hand-over and the close).
 *
 * usage: klix_device_left [wait-ms]
 *   wait-ms  how long to wait for the scanner to leave (default 60000)
 * With the bundle's simulated scanner library, which has a control for it,
 * the sample unplugs the scanner itself a second after opening it; with the
 * scanner maker's library, unplug the scanner while the sample waits.
 * exit status: 0 the scanner left and its handle was closed, 1 otherwise,
 *              2 bad command line
 *
 * Build lines in BUILD.txt (it links KLIXu alone); run it beside KLIXu.dll.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "KLIX_API.h"
#include "sample_support.h"

#define WM_DEVICE_LEFT (WM_APP + 1)

/* Event 0, on the scanner library's thread: a handle of a scanner that left
 * (or NULL when only the count changed) goes to the window thread. */
static void KLIX_CALL OnDeviceCount(KLIX_HANDLE device, int count, void* context)
{
    if (device != NULL) PostMessageA((HWND)context, WM_DEVICE_LEFT, (WPARAM)count, (LPARAM)device);
}

/* The simulated library's own control (a real scanner library has none). */
typedef int(WINAPI* SimulatedPlug)(int slot, BOOL attached);

int main(int argc, char** argv)
{
    long waitMs = 60000;
    KLIX_HANDLE device = NULL;
    HWND window;
    SimulatedPlug plug;
    MSG msg;
    DWORD start;
    int count = 0;
    int closed = 0;

    if (argc > 2 || (argc > 1 && !ParseMilliseconds(argv[1], 3600000, &waitMs))) {
        fprintf(stderr, "usage: klix_device_left [wait-ms 0..3600000]\n");
        return 2;
    }
    /* A message-only window of this thread receives the hand-over. */
    window = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, GetModuleHandleA(NULL), NULL);
    if (window == NULL) return 1;

    Report("KLIX_RegisterCallbacks(NULL, 0, ...)",
           KLIX_RegisterCallbacks(NULL, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, (void*)OnDeviceCount, window));
    if (Report("KLIX_GetDeviceCount(&count)", KLIX_GetDeviceCount(&count)) != KLIX_STATUS_OK || count < 1 ||
        Report("KLIX_OpenDevice(0, &device)", KLIX_OpenDevice(0, &device)) != KLIX_STATUS_OK) {
        printf("no scanner to watch\n");
    } else {
        printf("  scanner 0 open: unplug it now (waiting up to %ld ms)\n", waitMs);
        fflush(stdout);
        plug = (SimulatedPlug)(void (*)(void))GetProcAddress(GetModuleHandleA("IBScanUltimate.dll"), "IBSIM_Plug");
        if (plug != NULL) {
            PumpMessages(1000);
            printf("  the simulated scanner library unplugs scanner 0\n");
            plug(0, FALSE);
        }
        start = GetTickCount();
        while (!closed && GetTickCount() - start < (DWORD)waitMs) {
            if (!PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjects(0, NULL, FALSE, 100, QS_ALLINPUT);
                continue;
            }
            if (msg.hwnd == window && msg.message == WM_DEVICE_LEFT) {
                KLIX_HANDLE left = (KLIX_HANDLE)msg.lParam;
                printf("  event 0: %s left, %d scanner(s) attached\n", left == device ? "scanner 0" : "another scanner",
                       (int)msg.wParam);
                if (Report("KLIX_CloseDevice(handle that left)", KLIX_CloseDevice(left)) == KLIX_STATUS_OK &&
                    left == device)
                    closed = 1;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!closed) {
            printf("the scanner did not leave within %ld ms\n", waitMs);
            Report("KLIX_CloseDevice(device)", KLIX_CloseDevice(device));
        }
    }
    Report("KLIX_ReleaseCallbacks(NULL, 0)", KLIX_ReleaseCallbacks(NULL, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT));
    Report("KLIX_UnloadLibrary()", KLIX_UnloadLibrary());
    DestroyWindow(window);
    return closed ? 0 : 1;
}
