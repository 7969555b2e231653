// The FINGER family: Init, the two picture routines, exit and settings.
#include <cstdlib>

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

constexpr int kImageWidthProperty = 10;
constexpr int kImageHeightProperty = 11;
constexpr int kRollModeProperty = 19;
constexpr int kRollLevelProperty = 20;
constexpr int kPropertyBytes = 100;
constexpr uint32_t kRolledJobLed = 0x10;
constexpr DWORD kPollMs = 10;
// While the roll state cannot be read it is asked this seldom: each failing
// call writes its line even at the default log setting.
constexpr DWORD kFailedPollMs = 500;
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

// The roll state of a wait, asked every `pollMs`: while it cannot be read it
// is asked every kFailedPollMs instead, and its failure traced once.
class TRollState {
public:
    explicit TRollState(DWORD pollMs) : FPollMs(pollMs) {}
    bool Due(ULONGLONG now) const { return now >= FNext; }
    ULONGLONG Next() const { return FNext; }
    // Asks the scanner (at `now`); true with *roll when it answered.
    bool Read(KLIX_HANDLE device, ULONGLONG now, int* roll) {
        int other = 0;
        const int status = ReadRollState(device, &other, roll);
        if (status != 0) {
            if (!FFailing)
                DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() fail (%d) -> asked every %u ms while it fails\n",
                           status, static_cast<unsigned>(kFailedPollMs));
            FFailing = true;
            FNext = now + kFailedPollMs;
            return false;
        }
        if (FFailing) DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() answers again\n");
        FFailing = false;
        FNext = now + FPollMs;
        return true;
    }
private:
    DWORD FPollMs;
    ULONGLONG FNext = 0;
    bool FFailing = false;
};

// Waits on the client's thread until the result event concludes the
// picture or the request is abandoned (client, finger lifted, scanner gone).
// The roll state is asked every kPollMs; in between the thread sleeps until
// the result event, a message or the next check.
WaitEnd WaitForRolledResult(KLIX_HANDLE device, TPictureLimit& limit) {
    int previousRoll = 0;
    TStalledCaptureWatch stall;
    TRollState rolls(kPollMs);
    for (;;) {
        if (PictureConcluded()) return WaitEnd::Concluded;
        if (limit.Reached("NTGTEN_FINGER_takePicture")) {
            g_bRequestCancel.Set(true);
            beepError();
            return WaitEnd::TimedOut;
        }
        if (g_bRequestCancel.Get()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : g_bRequestCancel = true\n");
            beepError();
            return WaitEnd::Canceled;
        }
        if (!SameDeviceOpen(device)) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : device closed during the wait -> give up\n");
            beepError();
            return WaitEnd::NoImage;
        }
        const ULONGLONG now = GetTickCount64();
        int roll = 0;
        if (rolls.Due(now) && rolls.Read(device, now, &roll)) {
            if (roll != previousRoll) {
                previousRoll = roll;
                if (roll == 0 && IsCaptureRunning()) {
                    g_bRequestCancel.Set(true);
                    KLIX_CancelCaptureImage(device);
                    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_CancelCaptureImage()\n");
                    beepError();
                    continue;
                }
            }
        }
        if (!PictureConcluded() && stall.Expired()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            g_bRequestCancel.Set(true);
            beepError();
            return WaitEnd::NoImage;
        }
        const ULONGLONG after = GetTickCount64();
        const DWORD untilRoll = rolls.Next() > after ? static_cast<DWORD>(rolls.Next() - after) : 0;
        const DWORD untilStall = stall.DueInMs();
        PauseForEvents(limit.Cap(untilRoll < untilStall ? untilRoll : untilStall), true);
    }
}

// The older routine's wait for the right finger count, in steps of
// kFingerCountPollMs with a line per step. Ends early when the client
// abandons it (g_bTakePictureActive cleared, or the device closed), when
// the capture has stopped for good, or (during a restart) when the result
// of the first request has concluded the picture meanwhile.
WaitEnd WaitForFingerCount(KLIX_HANDLE device, const char* rolledLine, const char* otherLine,
                           const char* canceledLine, TPictureLimit& limit) {
    const bool rolled = g_nImageType.Get() == kImageTypeRolled;
    // Rolled jobs want the right count; every job a finger on the platen.
    auto ready = [rolled] {
        return CurrentPlaten() == PlatenState::Finger && (!rolled || g_nFingerCountState.Get() == kFingerCountOk);
    };
    TStalledCaptureWatch stall;
    for (;;) {
        if (PictureConcluded()) return WaitEnd::Concluded;
        if (ready()) return WaitEnd::Ready;
        if (limit.Reached("NTGTEN_FINGER_takePicture")) {
            beepError();
            return WaitEnd::TimedOut;
        }
        DebugPrint(1, "%s", rolled ? rolledLine : otherLine);
        const ULONGLONG stepEnd = GetTickCount64() + kFingerCountPollMs;
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            if (now >= stepEnd || limit.LeftMs() == 0) break;
            PauseForEvents(limit.Cap(static_cast<DWORD>(stepEnd - now)), false);
            if (!g_bTakePictureActive.Get() || !SameDeviceOpen(device) || PictureConcluded() || ready()) break;
        }
        if (!g_bTakePictureActive.Get() || !SameDeviceOpen(device)) {
            DebugPrint(1, "%s", canceledLine);
            return WaitEnd::Canceled;
        }
        if (stall.Expired()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            beepError();
            return WaitEnd::NoImage;
        }
    }
}

// The older routine's wait for the result: the roll state every
// kOldPollMs with a line per answer, a restart when the finger leaves.
// `request` receives the result of a repeated request.
WaitEnd WaitForOldResult(KLIX_HANDLE device, NTGTEN_RESULT* request, TPictureLimit& limit) {
    int previousRoll = 0;
    TStalledCaptureWatch stall;
    TRollState rolls(0);
    for (;;) {
        if (PictureConcluded()) return WaitEnd::Concluded;
        if (limit.Reached("NTGTEN_FINGER_takePicture")) {
            beepError();
            return WaitEnd::TimedOut;
        }
        if (g_bRequestCancel.Get()) return WaitEnd::Canceled;
        if (!SameDeviceOpen(device)) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : device closed during the wait -> give up\n");
            return WaitEnd::Canceled;
        }
        const ULONGLONG now = GetTickCount64();
        int roll = 0;
        if (g_bFingerInit && rolls.Due(now)) {
            if (rolls.Read(device, now, &roll)) {
                DebugPrint(kDebugFrame, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() : %d, %d\n",
                           previousRoll, roll);
                if (roll != previousRoll) {
                    previousRoll = roll;
                    // A result ends its capture, and the roll reads 0 from
                    // then on, while the result event may still be at work:
                    // that is no finger leaving, and a capture started then
                    // would outlive the picture with its platen reports gone.
                    if (roll == 0 && (PictureClaimed() || !IsCaptureRunning())) {
                        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : roll 0 with the capture ended or its result under way -> no restart\n");
                    } else if (roll == 0) {
                        // The finger left the platen: start again and ask anew,
                        // once the new capture reports a finger.
                        ForgetPlatenReports();
                        KLIX_BeginCaptureImage(device, g_nImageType.Get(), kCaptureResolution, 5);
                        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BeginCaptureImage()\n");
                        const WaitEnd count =
                            WaitForFingerCount(device, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Finger count not ok 2\n",
                                               "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 2\n",
                                               "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 2\n", limit);
                        if (count != WaitEnd::Ready) return count;
                        if (!SameDeviceOpen(device)) return WaitEnd::Canceled;
                        *request = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
                    }
                }
            }
        }
        if (!g_bTakePictureActive.Get()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 3\n");
            return WaitEnd::Canceled;
        }
        if (!PictureConcluded() && stall.Expired()) {
            // The scanner is gone or stopped.
            DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for %u ms -> give up\n",
                       static_cast<unsigned>(stall.InactiveMs()));
            beepError();
            return WaitEnd::NoImage;
        }
        PauseForEvents(limit.Cap(kOldPollMs), true);
    }
}

}  // namespace

// Prepares the finger family on an open device: selects the rolled job, places the preview window,
// reports the image sizes and sets the roll properties. NTGTEN_FINGER_takePicture is refused until
// this has succeeded.
NTGTEN_RESULT WINAPI NTGTEN_FINGER_Init(HWND hParent, int left, int top, int right, int bottom,
                                        short* pImageHeight, short* pImageWidth,
                                        short* pRollHeight, short* pRollWidth) {
  return GuardedExport("NTGTEN_FINGER_Init()", [&]() -> NTGTEN_RESULT {
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ----<<\n");
    // Stored ahead of the checks, so a repeated Init can hand over a new parent window although
    // nothing else is set up again.
    g_hParentWnd = hParent;
    // A repeated call reports success without writing the four outputs; the caller's variables
    // keep their values.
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
    if (!InitOutputsGiven("NTGTEN_FINGER_Init", pImageHeight, pImageWidth, pRollHeight, pRollWidth)) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ---->>\n");
        return kResultInvalidPointer;
    }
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
    // Set after the setup above, because picture calls and NTGTEN_GRABBER_live take it as the sign
    // that the family is ready.
    g_bFingerInit = true;
    g_bTakePictureActive.Set(false);
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_Init() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_takePicture(unsigned char* pImage, int showOverlays) {
  return GuardedExport("NTGTEN_FINGER_takePicture()", [&]() -> NTGTEN_RESULT {
    // A quit posted during the wait goes back to the client when the call returns.
    TQuitKeeper quitKeeper;
    TPictureLimit limit;
    KLIX_HANDLE device = PictureDevice("NTGTEN_FINGER_takePicture()", g_bFingerInit);
    if (!device) return kResultNotReady;
    if (!ImageBufferGiven("NTGTEN_FINGER_takePicture()", pImage)) return kResultInvalidPointer;
    // The canvas is fixed here, from the job in force when the call starts.
    TPictureRequest picture("NTGTEN_FINGER_takePicture()");
    if (picture.Refusal() == kResultBusy) return kResultBusy;
    const int whiteBytes = picture.WhiteBytes(kRollImageBytes);
    if (picture.Refusal() != 0) {
        FillWhite(pImage, whiteBytes);
        beepError();
        return picture.Refusal();
    }
    g_bTakePictureActive.Set(true);
    // A picture of an empty platen is no picture: refused as something that
    // is not a finger.
    const PlatenState platen = CurrentPlaten();
    if (RefusedForThePlaten(platen)) {
        RefuseWithoutFinger("NTGTEN_FINGER_takePicture()", platen, pImage, whiteBytes, GuidanceCaption::Rolled);
        return kResultNotAFinger;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n");
    KLIX_ShowAllOverlayObject(device, showOverlays);
    // Before the request: the result may arrive before the request returns.
    picture.Arm();
    const NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : %d\n", r);
    WaitEnd end = WaitEnd::Concluded;
    if (r == 0) {
        g_bRequestCancel.Set(false);
        end = WaitForRolledResult(device, limit);
    }
    NTGTEN_RESULT result = kResultOk;
    // A delivered image is copied whatever ended the wait; the result event
    // has given its success beep.
    if (!picture.Close(pImage)) {
        FillWhite(pImage, whiteBytes);
        result = ResultWithoutImage(end, r);
        ReportAnswerWithoutImage("NTGTEN_FINGER_takePicture", end, r);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n");
    return result;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_takePicture_Old(unsigned char* pImage, int showOverlays) {
  return GuardedExport("NTGTEN_FINGER_takePicture_Old()", [&]() -> NTGTEN_RESULT {
    // A quit posted during the wait goes back to the client when the call returns.
    TQuitKeeper quitKeeper;
    TPictureLimit limit;
    KLIX_HANDLE device = PictureDevice("NTGTEN_FINGER_takePicture()", g_bFingerInit || g_bPalmInit);
    if (!device) return kResultNotReady;
    if (!ImageBufferGiven("NTGTEN_FINGER_takePicture()", pImage)) return kResultInvalidPointer;
    TPictureRequest picture("NTGTEN_FINGER_takePicture()");
    if (picture.Refusal() != 0) {
        if (picture.Refusal() == kResultNoMemory) beepError();
        return picture.Refusal();  // the older routine leaves the buffer as it was
    }
    g_bTakePictureActive.Set(true);
    WaitEnd end = WaitForFingerCount(device, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Roll finger count not ok 1\n",
                                     "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 1\n",
                                     "[KLIX_PD] NTGTEN_FINGER_takePicture() : Canceled 1\n", limit);
    if (end != WaitEnd::Ready) return ResultWithoutImage(end, 0);

    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n");
    KLIX_ShowAllOverlayObject(device, showOverlays);
    // Before the request: the result may arrive before the request returns.
    picture.Arm();
    NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_TakeResultImageManually(device));
    if (r == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok\n");
        g_bRequestCancel.Set(false);
        end = WaitForOldResult(device, &r, limit);
    }
    NTGTEN_RESULT result = kResultOk;
    if (picture.Close(pImage)) {
        // An image copied is a picture taken, whatever a repeated request
        // answered; this routine greets it itself as well.
        beepOk();
    } else {
        result = ResultWithoutImage(end, r);
        ReportAnswerWithoutImage("NTGTEN_FINGER_takePicture", end, r);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n");
    return result;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_FINGER_exit(void) {
  return GuardedExport("NTGTEN_FINGER_exit()", [&]() -> NTGTEN_RESULT {
    if (!g_bFingerInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() : Not init\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() ----<<\n");
    KLIX_HANDLE device = g_hDevice.Get();
    if (CaptureMayBeRunning("NTGTEN_FINGER_exit")) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit : call KLIX_CancelCaptureImage()\n");
        g_bRequestCancel.Set(true);
        KLIX_CancelCaptureImage(device);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit : call KLIX_DestroyClientWindow()\n");
    KLIX_DestroyClientWindow(device, 1);
    g_bFingerInit = false;
    g_bTakePictureActive.Set(false);
    g_bRequestCancel.Set(true);
    g_hParentWnd = nullptr;
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_exit() ---->>\n");
    return kResultOk;
  });
}

// The factors are logged and not stored, so they change neither the preview nor the image.
NTGTEN_RESULT WINAPI NTGTEN_FINGER_setDisplayScalFactors(double x, double y) {
    return GuardedExport("NTGTEN_FINGER_setDisplayScalFactors()", [&]() -> NTGTEN_RESULT {
        DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_setDisplayScalFactors() : %f, %f\n", x, y);
        return kResultOk;
    });
}

// Clamps the value to 2 to 35 and keeps it for the next NTGTEN_GRABBER_live. 50 is stored as 35
// and sent as 33; 0 is stored as 2, which sends nothing here and makes live choose automatic
// contrast.
NTGTEN_RESULT WINAPI NTGTEN_FINGER_optimizeContrast(unsigned char contrast) {
  return GuardedExport("NTGTEN_FINGER_optimizeContrast()", [&]() -> NTGTEN_RESULT {
    DebugPrint(1, "[KLIX_PD] NTGTEN_FINGER_optimizeContrast() : %d\n", contrast);
    unsigned char value = contrast;
    if (value > kContrastMax) value = kContrastMax;
    if (value < kContrastMin) value = kContrastMin;
    g_nContrast = value;
    if (value > kContrastMin) KLIX_SetContrast(g_hDevice.Get(), value - 2);
    return kResultOk;
  });
}
