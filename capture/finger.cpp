// The FINGER family: Init, the two picture routines, exit and settings.
#include <cstdlib>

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

constexpr int kImageWidthProperty = 10;
constexpr int kImageHeightProperty = 11;
constexpr int kRollModeProperty = 19;
constexpr int kRollLevelProperty = 20;
constexpr int kPropertyBytes = 100;
constexpr uint32_t kRolledJobLed = 0x10;
constexpr DWORD kPollMs = 10;
constexpr DWORD kOldPollMs = 1;
constexpr DWORD kFingerCountPollMs = 100;
constexpr unsigned char kContrastMin = 2;
constexpr unsigned char kContrastMax = 35;

// Reads a numeric property into a 16-bit output; leaves it when unreadable.
void ReadShortProperty(KLIX_HANDLE device, int property, short* out) {
    char value[kPropertyBytes] = {};
    if (KLIX_GetProperty(device, property, value) == 0) {
        value[kPropertyBytes - 1] = '\0';
        *out = static_cast<short>(std::atol(value));
    }
}

// Waits on the client's thread until the result arrives or the request is
// abandoned (client, finger lifted, scanner gone).
void WaitForRolledResult(KLIX_HANDLE device) {
    int previousRoll = 0;
    TStalledCaptureWatch stall;
    while (!g_bResultReady.Get()) {
        if (g_bRequestCancel.Get()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : g_bRequestCancel = true\n");
            beepError();
            break;
        }
        int other = 0, roll = 0;
        if (KLIX_BGetRollingInfo(device, &other, &roll) != 0) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() fail\n");
        } else if (roll != previousRoll) {
            previousRoll = roll;
            if (roll == 0 && IsCaptureRunning()) {
                g_bRequestCancel.Set(true);
                KLIX_CancelCaptureImage(device);
                DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_CancelCaptureImage()\n");
                beepError();
            }
        }
        if (!g_bRequestCancel.Get() && !g_bResultReady.Get() && stall.Expired()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            g_bRequestCancel.Set(true);
            beepError();
            break;
        }
        SleepThenProcessMessages(kPollMs);
    }
}

// The older routine's wait for the right finger count; false when the client
// abandoned it (g_bTakePictureActive cleared).
bool WaitForFingerCount(const char* rolledLine, const char* otherLine, const char* canceledLine) {
    const bool rolled = g_nImageType.Get() == kImageTypeRolled;
    for (;;) {
        const int state = g_nFingerCountState.Get();
        if (rolled ? state == kFingerCountOk : state != kFingerCountNonFinger) return true;
        DebugPrint(1, "%s", rolled ? rolledLine : otherLine);
        SleepThenProcessMessages(kFingerCountPollMs);
        if (!g_bTakePictureActive.Get()) {
            DebugPrint(1, "%s", canceledLine);
            return false;
        }
    }
}

}  // namespace

NTGTEN_RESULT WINAPI NTGTEN_FINGER_Init(HWND hParent, int left, int top, int right, int bottom,
                                        short* pImageHeight, short* pImageWidth,
                                        short* pRollHeight, short* pRollWidth) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ----<<\n");
    g_hParentWnd = hParent;
    if (g_bFingerInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : Already init\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ---->>\n");
        return kResultOk;
    }
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : Device not open\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ---->>\n");
        return kResultNotReady;
    }
    ReleaseHeldImage();
    g_nImageType.Set(kImageTypeRolled);
    g_bRequestCancel.Set(false);
    SetupPreviewWindow(CaptureFamily::Finger, hParent, left, top, right, bottom);

    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : call ENUM_KLIX_PROPERTY_IMAGE_WIDTH()\n");
    ReadShortProperty(device, kImageWidthProperty, pImageWidth);
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : call ENUM_KLIX_PROPERTY_IMAGE_HEIGHT()\n");
    ReadShortProperty(device, kImageHeightProperty, pImageHeight);
    *pRollWidth = kRollSide;
    *pRollHeight = kRollSide;

    if (g_nDeviceType.Get() == kDeviceTypeKojak) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetLEDs()\n");
        KLIX_SetLEDs(device, kRolledJobLed);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetProperty(ENUM_KLIX_PROPERTY_ROLL_MODE, 1)\n");
    KLIX_SetProperty(device, kRollModeProperty, "1");
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init : call KLIX_SetProperty(ENUM_KLIX_PROPERTY_ROLL_LEVEL, 0)\n");
    KLIX_SetProperty(device, kRollLevelProperty, "0");
    g_bFingerInit = true;
    g_bTakePictureActive.Set(false);
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ---->>\n");
    return kResultOk;
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_takePicture(unsigned char* pImage, int showOverlays) {
    KLIX_HANDLE device = PictureDevice("NTGTEN_FINGER_takePicture()", g_bFingerInit);
    if (!device) return kResultNotReady;
    g_bTakePictureActive.Set(true);
    if (g_nFingerCountState.Get() == kFingerCountNonFinger) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 1\n");
        g_bRequestCancel.Set(true);
        FillWhite(pImage, kRollImageBytes);
        beepError();
        ShowGuidanceMessage(GuidanceCaption::Rolled);
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n");
    g_bResultReady.Set(false);
    g_bBeepOkDone.Set(false);
    // Before the request: the result may arrive before the request returns.
    g_nResultImageSize.Set(0);
    KLIX_ShowAllOverlayObject(device, showOverlays);
    const NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : %d\n", r);
    if (r == 0) {
        g_bRequestCancel.Set(false);
        WaitForRolledResult(device);
    }
    CopyOutResult(pImage, kRollImageBytes);
    BeepOkOncePerPicture();
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n");
    return r;
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_takePicture_Old(unsigned char* pImage, int showOverlays) {
    KLIX_HANDLE device = PictureDevice("NTGTEN_FINGER_takePicture()", g_bFingerInit || g_bPalmInit);
    if (!device) return kResultNotReady;
    g_bTakePictureActive.Set(true);
    if (!WaitForFingerCount("[KLIX_PD] NTGTEN_FINGER_takePicture() : Roll finger count not ok 1\n",
                            "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 1\n",
                            "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 1\n"))
        return kResultCanceled;

    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n");
    g_bResultReady.Set(false);
    g_bBeepOkDone.Set(false);
    // Before the request: the result may arrive before the request returns.
    g_nResultImageSize.Set(0);
    KLIX_ShowAllOverlayObject(device, showOverlays);
    NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    if (r == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok\n");
        g_bRequestCancel.Set(false);
        int previousRoll = 0;
        TStalledCaptureWatch stall;
        while (!g_bResultReady.Get()) {
            if (g_bRequestCancel.Get()) break;
            if (g_bFingerInit) {
                int other = 0, roll = 0;
                if (KLIX_BGetRollingInfo(device, &other, &roll) != 0) {
                    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() fail\n");
                } else {
                    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() : %d, %d\n",
                               previousRoll, roll);
                    if (roll != previousRoll) {
                        previousRoll = roll;
                        if (roll == 0) {
                            // The finger left the platen: start again and ask anew.
                            KLIX_BeginCaptureImage(device, g_nImageType.Get(), kCaptureResolution, 5);
                            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BeginCaptureImage()\n");
                            if (!WaitForFingerCount("[KLIX_PD] NTGTEN_FINGER_takePicture() : Finger count not ok 2\n",
                                                    "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 2\n",
                                                    "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 2\n"))
                                return kResultCanceled;
                            r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
                        }
                    }
                }
            }
            if (!g_bTakePictureActive.Get()) {
                DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 3\n");
                return kResultCanceled;
            }
            if (!g_bResultReady.Get() && stall.Expired()) {
                // The scanner is gone or stopped: abandoned like a cancel.
                DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for %u ms -> give up\n",
                           static_cast<unsigned>(stall.InactiveMs()));
                beepError();
                return kResultCanceled;
            }
            SleepThenProcessMessages(kOldPollMs);
        }
        if (!g_bRequestCancel.Get()) {
            const int size = g_nResultImageSize.Get();
            if (size > 0) CopyHeldImage(pImage, size);
            beepOk();
        }
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n");
    return r;
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_exit(void) {
    if (!g_bFingerInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() : Not init\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() ----<<\n");
    KLIX_HANDLE device = g_hDevice.Get();
    if (IsCaptureRunning()) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit : call KLIX_CancelCaptureImage()\n");
        g_bRequestCancel.Set(true);
        KLIX_CancelCaptureImage(device);
    }
    ReleaseHeldImage();
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit : call KLIX_DestroyClientWindow()\n");
    KLIX_DestroyClientWindow(device, 1);
    g_bFingerInit = false;
    g_bTakePictureActive.Set(false);
    g_bRequestCancel.Set(true);
    g_hParentWnd = nullptr;
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() ---->>\n");
    return kResultOk;
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_setDisplayScalFactors(double x, double y) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_setDisplayScalFactors() : %f, %f\n", x, y);
    return kResultOk;
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_optimizeContrast(unsigned char contrast) {
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_optimizeContrast() : %d\n", contrast);
    unsigned char value = contrast;
    if (value > kContrastMax) value = kContrastMax;
    if (value < kContrastMin) value = kContrastMin;
    g_nContrast = value;
    if (value > kContrastMin) KLIX_SetContrast(g_hDevice.Get(), value - 2);
    return kResultOk;
}
