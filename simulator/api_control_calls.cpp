// IBSIM_ controls of moments inside a call and of the event queue (not
// journalled, never faulted themselves).
#include "api_common.h"
#include "sim_call_hooks.h"

using namespace sim;

#define IBSIM_EXPORT extern "C" int WINAPI

IBSIM_EXPORT IBSIM_AtNextCall(const char* entry_point, int action, int index, BOOL after_work) {
    if (!entry_point || BoundedLength(entry_point, 64) <= 0) return IBSIM_ERR_INVALID_PARAM;
    if (action != IBSIM_AT_CALL_PLUG && action != IBSIM_AT_CALL_UNPLUG && action != IBSIM_AT_CALL_HOLD)
        return IBSIM_ERR_INVALID_PARAM;
    if (action != IBSIM_AT_CALL_HOLD) {
        Library& lib = Lib();
        Guard guard(lib.lock);
        if (index < 0 || index >= static_cast<int>(lib.slots.size())) return IBSIM_ERR_DEVICE_NOT_FOUND;
    }
    callhooks::Arm(entry_point, action, index, after_work != 0);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_WaitHeldCall(int timeout_ms) { return callhooks::WaitHeld(timeout_ms); }

IBSIM_EXPORT IBSIM_ReleaseHeldCall(void) { return callhooks::ReleaseHeld(); }

IBSIM_EXPORT IBSIM_HoldEvents(BOOL hold) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    lib.holdEvents = hold != 0;
    lib.changed.NotifyAll();
    return IBSIM_STATUS_OK;
}
