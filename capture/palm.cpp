// The PALM family: a flat image of the whole platen (image type 4).
#include "NTGTEN_API.h"
#include "old_routines.h"
#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "guidance.h"
#include "export_guard.h"
#include "picture.h"
#include "preview.h"
#include "waits.h"

namespace {

// Waits until the result event concludes the picture or the request is
// abandoned (client, something not a finger on the platen, scanner gone),
// sleeping until the result event, a message or the next check.
WaitEnd WaitForPalmResult(KLIX_HANDLE device, TPictureLimit& limit) {
    TStalledCaptureWatch stall;
    bool nonFinger = false;
    for (;;) {
        if (PictureConcluded()) return WaitEnd::Concluded;
        if (limit.Reached("NTGTEN_PALM_takePicture")) {
            g_bRequestCancel.Set(true);
            beepError();
            return WaitEnd::TimedOut;
        }
        if (g_bRequestCancel.Get()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : g_bRequestCancel = true\n");
            return nonFinger ? WaitEnd::NotAFinger : WaitEnd::Canceled;
        }
        if (!SameDeviceOpen(device)) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : device closed during the wait -> give up\n");
            return WaitEnd::NoImage;
        }
        if (g_nFingerCountState.Get() == kFingerCountNonFinger) {
            // The capture itself keeps running; a late result is not kept.
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : Non finger 2\n");
            g_bRequestCancel.Set(true);
            nonFinger = true;
            continue;
        }
        if (stall.Expired()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            g_bRequestCancel.Set(true);
            beepError();
            return WaitEnd::NoImage;
        }
        PauseForEvents(limit.Cap(stall.DueInMs()), true);
    }
}

}  // namespace

NTGTEN_RESULT WINAPI NTGTEN_PALM_Init(HWND hParent, int left, int top, int right, int bottom,
                                      short* pImageHeight, short* pImageWidth,
                                      short* pRollHeight, short* pRollWidth) {
  return GuardedExport("NTGTEN_PALM_Init()", [&]() -> NTGTEN_RESULT {
    // Stored ahead of the checks, so a repeated Init still changes the owner of the guidance box;
    // the preview and the outputs stay as they were.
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
    if (!InitOutputsGiven("NTGTEN_PALM_Init()", pImageHeight, pImageWidth, pRollHeight, pRollWidth))
        return kResultInvalidPointer;
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init() ----<<\n");
    NTGTEN_RESULT result = kResultOk;
    BOOL available = 0;
    // A failed query and a successful one that reports no capture end alike: g_bPalmInit stays
    // false, and the next Init runs the checks again.
    if (KLIX_IsCaptureAvailable(device, kImageTypeFourFingers, kCaptureResolution, &available) != 0 || !available) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init : KLIX_IsCaptureAvailable() fail\n");
        result = kResultCaptureNotAvailable;
    } else {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_Init : KLIX_IsCaptureAvailable() success\n");
        // TPictureRequest later reads this type to choose the canvas.
        g_nImageType.Set(kImageTypePalm);
        // NTGTEN_PALM_exit leaves the flag set; it is cleared here for the new session.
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
  });
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_takePicture(unsigned char* pImage, int showOverlays) {
  return GuardedExport("NTGTEN_PALM_takePicture()", [&]() -> NTGTEN_RESULT {
    // A quit posted during the wait goes back to the client when the call returns.
    TQuitKeeper quitKeeper;
    TPictureLimit limit;
    KLIX_HANDLE device = PictureDevice("NTGTEN_PALM_takePicture()", g_bPalmInit);
    if (!device) return kResultNotReady;
    if (!ImageBufferGiven("NTGTEN_PALM_takePicture()", pImage)) return kResultInvalidPointer;
    // The canvas is fixed here, from the job in force when the call starts.
    TPictureRequest picture("NTGTEN_PALM_takePicture()");
    if (picture.Refusal() == kResultBusy) return kResultBusy;
    const int whiteBytes = picture.WhiteBytes(kFlatImageBytes);
    if (picture.Refusal() != 0) {
        FillWhite(pImage, whiteBytes);
        beepError();
        return picture.Refusal();
    }
    const PlatenState platen = CurrentPlaten();
    if (RefusedForThePlaten(platen)) {
        RefuseWithoutFinger("NTGTEN_PALM_takePicture()", platen, pImage, whiteBytes, GuidanceCaption::Flat);
        return kResultNotAFinger;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() ----<<\n");
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() :: call KLIX_ShowAllOverlayObject()\n");
    KLIX_ShowAllOverlayObject(device, showOverlays);
    // Before the request: the result may arrive before the request returns.
    picture.Arm();
    const NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture : KLIX_TakeResultImageManually() : %d\n", r);
    WaitEnd end = WaitEnd::Concluded;
    if (r == 0) {
        g_bRequestCancel.Set(false);
        end = WaitForPalmResult(device, limit);
    }
    NTGTEN_RESULT result = kResultOk;
    if (!picture.Close(pImage)) {
        FillWhite(pImage, whiteBytes);
        result = ResultWithoutImage(end, r);
        ReportAnswerWithoutImage("NTGTEN_PALM_takePicture", end, r);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture() ---->>\n");
    return result;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_takePicture_Old(unsigned char* pImage, int showOverlays) {
    return GuardedExport("NTGTEN_PALM_takePicture_Old()", [&]() -> NTGTEN_RESULT {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_takePicture()\n");
        return NTGTEN_FINGER_takePicture(pImage, showOverlays);
    });
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_exit(void) {
  return GuardedExport("NTGTEN_PALM_exit()", [&]() -> NTGTEN_RESULT {
    if (!g_bPalmInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() : Not init\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() ----<<\n");
    KLIX_HANDLE device = g_hDevice.Get();
    if (CaptureMayBeRunning("NTGTEN_PALM_exit")) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit : call KLIX_CancelCaptureImage()\n");
        g_bRequestCancel.Set(true);
        KLIX_CancelCaptureImage(device);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit : call KLIX_DestroyClientWindow()\n");
    KLIX_DestroyClientWindow(device, 1);
    g_bPalmInit = false;
    g_bTakePictureActive.Set(false);
    g_bRequestCancel.Set(true);
    g_hParentWnd = nullptr;
    DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_exit() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_setDisplayScalFactors(double x, double y) {
    return GuardedExport("NTGTEN_PALM_setDisplayScalFactors()", [&]() -> NTGTEN_RESULT {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_setDisplayScalFactors() : %f, %f\n", x, y);
        return kResultOk;
    });
}

NTGTEN_RESULT WINAPI NTGTEN_PALM_optimizeContrast(unsigned char contrast) {
    return GuardedExport("NTGTEN_PALM_optimizeContrast()", [&]() -> NTGTEN_RESULT {
        DebugPrint(1, "[KLIX_PD] NTGTEN_PALM_optimizeContrast() : %d\n", contrast);
        return NTGTEN_FINGER_optimizeContrast(contrast);
    });
}
