// Capture control: start, result request, cancel, state.
#include "api_common.h"
#include "sim_timeline.h"

using namespace sim;

namespace {

// The contrast the scanner picks for itself under automatic contrast.
constexpr int kAutomaticContrast = 21;

// Options: bit 1 automatic contrast, bit 2 automatic capture (the result is
// taken without IBSU_TakeResultImageManually once the print has settled),
// bit 4 accepted and kept (the capture layer always sets it).
constexpr uint32_t kKnownOptions = 1 | 2 | 4;

bool KnownType(int type) {
    return type == IBSU_IMAGE_ROLL_SINGLE_FINGER || type == IBSU_IMAGE_FLAT_SINGLE_FINGER ||
           type == IBSU_IMAGE_FLAT_FOUR_FINGERS;
}

}  // namespace

namespace sim {

// Queues the result of the running capture as the device's delivery mode says;
// returns the event's sequence number (0 when it waits for IBSIM_DeliverResult).
uint64_t RequestResult(Library& lib, Device& dev, int status) {
    dev.cap.resultRequested = true;
    if (dev.result.delivery == IBSIM_RESULT_MANUAL && status == IBSIM_STATUS_OK) return 0;
    EventItem e;
    e.handle = dev.handle;
    e.event = IBSU_EVENT_RESULT_IMAGE_EX;
    e.result = true;
    e.generation = dev.cap.active ? dev.cap.generation : 0;
    e.pose = dev.cap.pose;
    e.imageType = dev.cap.active ? dev.cap.type : IBSU_IMAGE_ROLL_SINGLE_FINGER;
    e.words[0] = status;
    const DWORD delay = dev.result.delivery == IBSIM_RESULT_ASYNC ? static_cast<DWORD>(dev.result.delayMs) : 0;
    return Enqueue(lib, e, delay);
}

}  // namespace sim

IBSU_EXPORT IBSU_BeginCaptureImage(int handle, int image_type, int resolution, uint32_t options) {
    return Gate("IBSU_BeginCaptureImage", Args().Int(handle).Int(image_type).Int(resolution).Hex(options), BODY {
        if (!KnownType(image_type) || resolution != 500 || (options & ~kKnownOptions))
            return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library& lib, Device& dev, Guard&) {
            if (image_type == IBSU_IMAGE_FLAT_FOUR_FINGERS && !dev.model->fourFingers)
                return static_cast<int>(IBSIM_ERR_CAPTURE_NOT_AVAILABLE);
            if (dev.cap.active) return static_cast<int>(IBSIM_ERR_DEVICE_BUSY);
            const uint32_t generation = dev.cap.generation + 1;
            dev.cap = Capture();
            dev.cap.active = true;
            dev.cap.generation = generation;
            dev.cap.type = image_type;
            dev.cap.resolution = resolution;
            dev.cap.options = options;
            dev.cap.start = GetTickCount();
            dev.cap.nextFrame = dev.cap.start;
            if (options & IBSU_OPTION_AUTO_CONTRAST) dev.contrast = kAutomaticContrast;
            if (lib.mode == IBSIM_MODE_AUTOMATIC) {
                dev.qualities.assign(FingersOf(ContentOf(image_type, dev.result.flatContent)), 0);
                dev.countState = kCountTooFew;
            }
            EnsureWorker(lib);
            lib.changed.NotifyAll();
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_TakeResultImageManually(int handle) {
    return Gate("IBSU_TakeResultImageManually", Args().Int(handle), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        Device* dev = nullptr;
        const int status = CheckHandle(lib, handle, &dev);
        if (status != IBSIM_STATUS_OK) return status;
        if (!dev->cap.active) return IBSIM_ERR_CAPTURE_NOT_ACTIVE;
        if (dev->cap.resultRequested) return IBSIM_ERR_DEVICE_BUSY;
        const bool atOnce = dev->result.delivery == IBSIM_RESULT_AT_ONCE;
        const uint64_t seq = RequestResult(lib, *dev, IBSIM_STATUS_OK);
        // "At once": the result callback has run on the library's thread
        // before this call returns (not possible from that thread itself).
        if (atOnce && seq && !OnWorker(lib))
            while (lib.pending.count(seq)) lib.changed.Wait(guard, 50);
        return IBSIM_STATUS_OK;
    });
}

IBSU_EXPORT IBSU_CancelCaptureImage(int handle) {
    return Gate("IBSU_CancelCaptureImage", Args().Int(handle), BODY {
        return WithDevice(handle, [&](Library& lib, Device& dev, Guard&) {
            if (!dev.cap.active) return static_cast<int>(IBSIM_ERR_CAPTURE_NOT_ACTIVE);
            StopCapture(lib, dev);  // queued events of the capture are dropped on delivery
            return 0;
        });
    });
}

IBSU_EXPORT IBSU_IsCaptureActive(int handle, BOOL* active) {
    return GateOut("IBSU_IsCaptureActive", Args().Int(handle).Ptr(active), Outs().Int(active), BODY {
        if (!active) return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device& dev, Guard&) {
            *active = dev.cap.active;
            return 0;
        });
    });
}
