#include "device_close.h"
#include "TIBScanDeviceInfo.h"
#include "TIBScanIF.h"
#include "debug_log.h"
#include "device_handles.h"
#include "library_events.h"
#include "sent_message_wait.h"
#include "uKLIX_API.h"

void CloseClaimed(TIBScanIF* device, CloseOrder order, bool mayDefer) {
    {
        TFrameScope frame(FrameKind::DeviceClose, device);
        bool deferred = false;
        if (handles::OthersUsing(device)) {
            if (mayDefer && ReplyingToSentMessage()) {
                DebugPrint(1, "[KLIX] KLIX_CloseDevice() : a running callback may wait for this thread -> "
                              "closed when it returns\n");
                if (g_IBScanDeviceInfo) g_IBScanDeviceInfo->RemoveDeviceHandle(device);
                handles::CloseAtLastUse(device);
                deferred = true;
            } else {
                WaitDispatchingSentMessages([&] { return !handles::OthersUsing(device); });
            }
        }
        if (!deferred) {
            if (order == CloseOrder::CloseThenDestroy) {
                device->IBSU_CloseDevice();
                if (g_IBScanDeviceInfo) g_IBScanDeviceInfo->RemoveDeviceHandle(device);
            }
            handles::MarkClosed(device);
        }
    }
    // This use ends: the object is destroyed now, or by the end of the last
    // other use (this thread's own outer one, when the close came from inside
    // one of the device's callbacks; the waited-for callback, when deferred).
    handles::EndClose(device);
}

int RefusedInsideCallbacks(const char* function) {
    if (InsideKlixu()) {
        DebugPrint(1, "[KLIX] %s() : called from inside a callback or a wait of KLIXu -> refused\n", function);
        return KLIX_ERR_IN_CALLBACK;
    }
    if (ReplyingToSentMessage() && (handles::AnyOtherThreadUse() || libraryevents::OthersRunning(-1))) {
        DebugPrint(1, "[KLIX] %s() : a running callback may wait for this thread -> refused\n", function);
        return KLIX_ERR_IN_CALLBACK;
    }
    return 0;
}
