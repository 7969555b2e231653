// IBSIM_FireMalformed: a result or finger-quality event of an open device
// with malformed arguments (see ibsim_control.h).
#include "api_common.h"
#include "sim_timeline.h"

using namespace sim;

// `index` is a position in lib.slots, not a scanner index that goes through SlotOfIndex.
extern "C" int WINAPI IBSIM_FireMalformed(int index, int kind) {
    // A range test: a new result kind must get a value between these two ends to be recognised.
    const bool result = kind >= IBSIM_MALFORMED_SEGMENTS_NULL && kind <= IBSIM_MALFORMED_WIDTH_OVER_PITCH;
    const bool qualities = kind == IBSIM_MALFORMED_QUALITIES_NULL || kind == IBSIM_MALFORMED_QUALITY_COUNT_HUGE;
    if (!result && !qualities) return IBSIM_ERR_INVALID_PARAM;
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (index < 0 || index >= static_cast<int>(lib.slots.size())) return IBSIM_ERR_DEVICE_NOT_FOUND;
    Device* dev = nullptr;
    const int status = CheckHandle(lib, lib.slots[index].handle, &dev);
    if (status != IBSIM_STATUS_OK) return status;
    EventItem e;
    e.handle = dev->handle;
    e.malformed = kind;
    if (result) {
        e.event = IBSU_EVENT_RESULT_IMAGE_EX;
        e.result = true;
        // Without a running capture the event still goes out, with generation 0 and the
        // single-finger roll type.
        e.generation = dev->cap.active ? dev->cap.generation : 0;
        e.pose = dev->cap.pose;
        e.imageType = dev->cap.active ? dev->cap.type : IBSU_IMAGE_ROLL_SINGLE_FINGER;
        dev->cap.resultRequested = dev->cap.active;
    } else {
        e.event = IBSU_EVENT_FINGER_QUALITY;
        // Four zero qualities are a well-formed start; `malformed` carries the kind that spoils
        // them.
        e.qualities.assign(4, 0);
    }
    Enqueue(lib, e);
    return IBSIM_STATUS_OK;
}
