// The GRABBER family's capture control: live, freeze and the job selection.
#include "NTGTEN_API.h"
#include "capture_state.h"
#include "debug_log.h"
#include "events.h"
#include "export_guard.h"
#include "job_tables.h"
#include "overlays.h"
#include "platen.h"

namespace {

constexpr uint32_t kCaptureOptions = 4;
constexpr uint32_t kOptionAutoContrast = 1;
constexpr unsigned char kContrastAutomatic = 2;

}  // namespace

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_live(void) {
  return GuardedExport("NTGTEN_GRABBER_live()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() : Device not open\n");
        return kResultNotReady;
    }
    if (!g_bFingerInit && !g_bPalmInit) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() : Not init\n");
        return kResultOk;
    }
    const CaptureActivity activity = AskCaptureActivity();
    if (activity == CaptureActivity::Running) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() : Capture Activated.\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() ----<<\n");
    // A new capture: what an earlier one reported about the platen is gone
    // (its events may follow as soon as the capture starts).
    const PlatenReports earlier = SavePlatenReports();
    ForgetPlatenReports();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live : Registering callbacks\n");
    for (const DeviceEventHandler& h : kLiveEventHandlers) KLIX_RegisterCallbacks(device, h.event, h.handler, nullptr);

    uint32_t options = kCaptureOptions;
    if (g_nContrast == kContrastAutomatic) {
        options += kOptionAutoContrast;
    } else {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live : call KLIX_SetContrast(%d)\n", g_nContrast - 2);
        KLIX_SetContrast(device, g_nContrast - 2);
    }
    const int jobType = g_nImageType.Get();
    const int imageType = jobType == kImageTypePalm ? kImageTypeFourFingers : jobType;
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live : call KLIX_BeginCaptureImage()\n");
    const NTGTEN_RESULT r =
        static_cast<NTGTEN_RESULT>(KLIX_BeginCaptureImage(device, imageType, kCaptureResolution, options));
    if (r != 0 && activity == CaptureActivity::Unknown) {
        // No capture started, and the scanner would not say whether one ran:
        // what it reported of that one still holds, and it may still be
        // started. When the start was refused because it runs, it goes on.
        RestorePlatenReports(earlier);
        if (IsCaptureRunning()) {
            DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() : KLIX_BeginCaptureImage() %d, a capture runs -> Capture Activated.\n", r);
            DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() ---->>\n");
            return kResultOk;
        }
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() ---->>\n");
        return r;
    }
    g_bCaptureStarted.Set(r == 0);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live() ---->>\n");
    return r;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_freeze(void) {
  return GuardedExport("NTGTEN_GRABBER_freeze()", [&]() -> NTGTEN_RESULT {
    KLIX_HANDLE device = g_hDevice.Get();
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_freeze() ----<<\n");
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_freeze : call KLIX_RedrawClientWindow()\n");
    KLIX_RedrawClientWindow(device);
    if (CaptureMayBeRunning("NTGTEN_GRABBER_freeze")) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_freeze : call KLIX_CancelCaptureImage()\n");
        g_bRequestCancel.Set(true);
        KLIX_CancelCaptureImage(device);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_freeze : call KLIX_RemoveAllOverlayObject()\n");
    RemoveAllOverlays(device);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_live : Release callbacks\n");
    for (const DeviceEventHandler& h : kLiveEventHandlers) KLIX_ReleaseCallbacks(device, h.event);
    g_bCaptureStarted.Set(false);
    g_bTakePictureActive.Set(false);
    g_bRequestCancel.Set(true);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_freeze() ---->>\n");
    return kResultOk;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_GRABBER_JobKind(unsigned short kind) {
  return GuardedExport("NTGTEN_GRABBER_JobKind()", [&]() -> NTGTEN_RESULT {
    if (kind == 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_JobKind() : 0\n");
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_JobKind() ----<<\n");
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_JobKind : Job kind : %d\n", kind);
    uint32_t mask = 0;
    // An unknown kind keeps the previous image type and finger position, but the mask stays 0, so
    // the LEDs go dark.
    if (const JobKindEntry* job = FindJobKind(kind)) {
        g_nImageType.Set(job->imageType);
        g_nFingerPosition.Set(job->fingerPosition);
        mask = job->ledMask;
    }
    g_nLedMask.Set(mask);
    if (g_nDeviceType.Get() == kDeviceTypeKojak) KLIX_SetLEDs(g_hDevice.Get(), mask);
    DebugPrint(1, "[KLIX_PD] NTGTEN_GRABBER_JobKind() ---->>\n");
    return kResultOk;
  });
}
