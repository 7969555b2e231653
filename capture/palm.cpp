// The PALM family: a flat image of the whole platen (image type 4).
#include "NTGTEN_API.h"
#include "old_routines.h"
#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "guidance.h"
#include "held_image.h"
#include "picture.h"
#include "preview.h"
#include "waits.h"

namespace {

constexpr DWORD kPollMs = 10;

// Waits until the result arrives or the request is abandoned (client,
// something not a finger on the platen, scanner gone).
void WaitForPalmResult() {
    TStalledCaptureWatch stall;
    while (!g_bResultReady.Get()) {
        if (g_bRequestCancel.Get()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : g_bRequestCancel = true\n");
            break;
        }
        if (g_nFingerCountState.Get() == kFingerCountNonFinger) {
            // The capture itself keeps running; its result may still come.
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : Non finger 2\n");
            g_bRequestCancel.Set(true);
        } else if (!g_bResultReady.Get() && stall.Expired()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            g_bRequestCancel.Set(true);
            beepError();
            break;
        }
        SleepThenProcessMessages(kPollMs);
    }
}

}  // namespace

NTGTEN_RESULT WINAPI NTGTEN_PALM_Init(HWND hParent, int left, int top, int right, int bottom,
                                      short* pImageHeight, short* pImageWidth,
                                      short* pRollHeight, short* pRollWidth) {
    g_hParentWnd = hParent;
    if (g_bPalmInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init() : Already init\n");
        return kResultOk;
    }
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init() : Device not open\n");
        return kResultNotReady;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init() ----<<\n");
    ReleaseHeldImage();
    NTGTEN_RESULT result = kResultOk;
    BOOL available = 0;
    if (KLIX_IsCaptureAvailable(device, kImageTypeFourFingers, kCaptureResolution, &available) != 0 || !available) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init : KLIX_IsCaptureAvailable() fail\n");
        result = kResultCaptureNotAvailable;
    } else {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init : KLIX_IsCaptureAvailable() success\n");
        g_nImageType.Set(kImageTypePalm);
        g_bRequestCancel.Set(false);
        SetupPreviewWindow(CaptureFamily::Palm, hParent, left, top, right, bottom);
        *pImageWidth = kFlatWidth;
        *pImageHeight = kFlatHeight;
        *pRollWidth = kRollSide;
        *pRollHeight = kRollSide;
        if (g_nDeviceType.Get() == kDeviceTypeKojak) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init : call KLIX_SetLEDs()\n");
            KLIX_SetLEDs(device, 0);
        }
        g_bPalmInit = true;
    }
    g_bTakePictureActive.Set(false);
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init() ---->>\n");
    return result;
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_takePicture(unsigned char* pImage, int showOverlays) {
    KLIX_HANDLE device = PictureDevice("NTGTEN_PALM_takePicture()", g_bPalmInit);
    if (!device) return kResultNotReady;
    if (g_nFingerCountState.Get() == kFingerCountNonFinger) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() : Non finger 1\n");
        g_bRequestCancel.Set(true);
        FillWhite(pImage, kFlatImageBytes);
        beepError();
        ShowGuidanceMessage(GuidanceCaption::Flat);
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() ----<<\n");
    g_bResultReady.Set(false);
    g_bBeepOkDone.Set(false);
    // Before the request: the result may arrive before the request returns.
    g_nResultImageSize.Set(0);
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() :: call KLIX_ShowAllOverlayObject()\n");
    KLIX_ShowAllOverlayObject(device, showOverlays);
    const NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : KLIX_TakeResultImageManually() : %d\n", r);
    if (r == 0) {
        g_bRequestCancel.Set(false);
        WaitForPalmResult();
    }
    CopyOutResult(pImage, kFlatImageBytes);
    BeepOkOncePerPicture();
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() ---->>\n");
    return r;
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_takePicture_Old(unsigned char* pImage, int showOverlays) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture()\n");
    return NTGTEN_FINGER_takePicture(pImage, showOverlays);
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_exit(void) {
    if (!g_bPalmInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() : Not init\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() ----<<\n");
    KLIX_HANDLE device = g_hDevice.Get();
    if (IsCaptureRunning()) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit : call KLIX_CancelCaptureImage()\n");
        g_bRequestCancel.Set(true);
        KLIX_CancelCaptureImage(device);
    }
    ReleaseHeldImage();
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit : call KLIX_DestroyClientWindow()\n");
    KLIX_DestroyClientWindow(device, 1);
    g_bPalmInit = false;
    g_bTakePictureActive.Set(false);
    g_bRequestCancel.Set(true);
    g_hParentWnd = nullptr;
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() ---->>\n");
    return kResultOk;
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_setDisplayScalFactors(double x, double y) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_setDisplayScalFactors() : %f, %f\n", x, y);
    return kResultOk;
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_optimizeContrast(unsigned char contrast) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_optimizeContrast() : %d\n", contrast);
    return NTGTEN_FINGER_optimizeContrast(contrast);
}
