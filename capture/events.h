// Handlers of the scanner's events, called by KLIXu on the scanner
// library's threads with the device handle and a null context first.
#pragma once
#include <windows.h>

#include "KLIX_API.h"

void WINAPI onEvent_PreviewImage(KLIX_HANDLE device, void* context, IBSU_ScanImage image);
void WINAPI onEvent_FingerQuality(KLIX_HANDLE device, void* context, const int* qualities, int count);
void WINAPI onEvent_FingerCount(KLIX_HANDLE device, void* context, int state);
void WINAPI onEvent_InitProgress(int deviceIndex, void* context, int progress);
void WINAPI onEvent_ResultImage_Ex(KLIX_HANDLE device, void* context, int status, IBSU_ScanImage image,
                                   int imageType, int fingerCount, int segmentCount,
                                   const IBSU_ScanImage* segments, void* extra);

// The four per-device events registered by NTGTEN_GRABBER_live and released
// by NTGTEN_GRABBER_freeze, in their order.
struct DeviceEventHandler {
    int event;
    void* handler;
};
extern const DeviceEventHandler kLiveEventHandlers[4];
