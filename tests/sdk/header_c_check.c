/* The public header compiled as C: a records-client integrator builds
 * against it from C. Calls through the C declarations link against KLIXu's
 * import library. */
#include <string.h>
#include <windows.h>
#include "KLIX_API.h"

static void WINAPI OnCountC(KLIX_HANDLE device, int count, void* context) {
    (void)device;
    (void)count;
    (void)context;
}

int CHeaderCheck(void) {
    char version[256];
    KLIX_CB_DeviceCount onCount = OnCountC;
    KLIX_HANDLE device = NULL;
    int count = -1;
    if (KLIX_GetSDKVersion(version) != KLIX_STATUS_OK || strcmp(version, KLIX_VERSION_TEXT) != 0) return 1;
    if (!LoadLibraryModule()) return 2;
    if (KLIX_RegisterCallbacks(NULL, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, (void*)onCount, NULL) != 0) return 3;
    if (KLIX_GetDeviceCount(&count) != 0 || count != 1) return 4;
    if (KLIX_OpenDevice(0, &device) != 0 || device == NULL) return 5;
    if (KLIX_SetLEDs(NULL, 1) != KLIX_ERR_INVALID_ACCESS_POINTER) return 6;
    if (KLIX_CloseDevice(device) != 0) return 7;
    if (KLIX_UnloadLibrary() != 0) return 8;
    UnloadLibraryModule();
    return 0;
}
