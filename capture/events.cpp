#include "events.h"

#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "held_image.h"
#include "job_tables.h"
#include "mem_mgr.h"
#include "result_image.h"

// Casts: KLIX_RegisterCallbacks takes the handler as an untyped pointer and
// calls it with the event's own parameter list.
const DeviceEventHandler kLiveEventHandlers[4] = {
    {ENUM_KLIX_ESSENTIAL_EVENT_FINGER_QUALITY, reinterpret_cast<void*>(&onEvent_FingerQuality)},
    {ENUM_KLIX_ESSENTIAL_EVENT_FINGER_COUNT, reinterpret_cast<void*>(&onEvent_FingerCount)},
    {ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX, reinterpret_cast<void*>(&onEvent_ResultImage_Ex)},
    {ENUM_KLIX_ESSENTIAL_EVENT_PREVIEW_IMAGE, reinterpret_cast<void*>(&onEvent_PreviewImage)},
};

void WINAPI onEvent_PreviewImage(KLIX_HANDLE, void*, IBSU_ScanImage) {
    // The scanner library draws the preview itself.
}

void WINAPI onEvent_InitProgress(int, void*, int) {}

void WINAPI onEvent_FingerCount(KLIX_HANDLE, void*, int state) { g_nFingerCountState.Set(state); }

// Called continuously while a finger lies on the platen: no allocation, no
// log line.
void WINAPI onEvent_FingerQuality(KLIX_HANDLE device, void*, const int* qualities, int count) {
    const int position = g_nFingerPosition.Get();
    if (!g_bCaptureStarted.Get() || position == 0) return;
    const uint32_t mask = QualityLedMask(g_nImageType.Get(), position, qualities, count);
    if (g_nDeviceType.Get() == kDeviceTypeKojak) KLIX_SetLEDs(device, mask);
}

void WINAPI onEvent_ResultImage_Ex(KLIX_HANDLE, void*, int, IBSU_ScanImage image, int, int,
                                   int segmentCount, const IBSU_ScanImage* segments, void*) {
    DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex() ----<<\n");
    unsigned char* canvas = nullptr;
    int bytes = 0;
    if (segmentCount > 0) {
        const int imageType = g_nImageType.Get();
        const int position = g_nFingerPosition.Get();
        const CanvasShape shape = ResultCanvasFor(imageType, position);
        const bool rolled = shape.width == kRollSide;
        // The rolled print is the first segment; every other job keeps the
        // whole platen image.
        const IBSU_ScanImage& source = rolled ? segments[0] : image;
        bytes = shape.Bytes();
        g_nResultImageSize.Set(bytes);
        canvas = new ("uKLIX_PD", __LINE__) unsigned char[bytes];
        DebugPrint(1, rolled ? "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"
                             : "[KLIX_PD] onEvent_ResultImage_Ex : FOUR_FINGER\n");
        CopyCentered(static_cast<const unsigned char*>(source.buffer), static_cast<int>(source.width),
                     static_cast<int>(source.height), canvas, shape.width, shape.height);
        DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : image.Pitch = %d \n", image.pitch);
        if (image.pitch < 0) {
            mirrorRaw(canvas, shape.width, shape.height);
            DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex : mirrorRaw\n");
        }
    }
    // Swapped in whole: a copy-out under way finishes first, and a result
    // without segments leaves no held image.
    ReplaceHeldImage(canvas, bytes);

    g_nLedMask.Set(0);
    if (g_nDeviceType.Get() == kDeviceTypeKojak) KLIX_SetLEDs(g_hDevice.Get(), 0);
    g_bCaptureStarted.Set(false);
    g_bResultReady.Set(true);
    // The picture routine may reach its own success beep as soon as it has
    // seen the flag above: test-and-set, so one picture beeps once.
    if (!g_bBeepOkDone.Exchange(true)) beepOk();
    DebugPrint(1, "[KLIX_PD] onEvent_ResultImage_Ex() ---->>\n");
}
