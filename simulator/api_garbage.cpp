// IBSIM_ controls of the garbage outputs (not journalled, never faulted).
#include "api_common.h"
#include "sim_events.h"
#include "sim_garbage.h"

using namespace sim;

#define IBSIM_EXPORT extern "C" int WINAPI

namespace {

// Relies on NONE being the lowest and OVERSIZE the highest mode; both ends are accepted.
bool KnownMode(int mode) { return mode >= IBSIM_GARBAGE_NONE && mode <= IBSIM_GARBAGE_OVERSIZE; }

}  // namespace

IBSIM_EXPORT IBSIM_SetGarbage(const char* entry_point, int mode, int status) {
    // Refuses a null, empty or overlong name, and an unknown mode, before anything is stored.
    if (!entry_point || BoundedLength(entry_point, 64) <= 0 || !KnownMode(mode)) return IBSIM_ERR_INVALID_PARAM;
    garbage::Set(entry_point, mode, status);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_SetEventGarbage(int event, int mode) {
    // Only events with a row in the event table can be given a mode.
    if (!EventRowOf(event) || !KnownMode(mode)) return IBSIM_ERR_INVALID_PARAM;
    garbage::SetEvent(event, mode);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_ClearGarbage(void) {
    garbage::Clear();
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_GetOpenHandle(int index) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // The result -1 stands for a bad index as well as for a slot whose handle was cleared by
    // unplugging.
    if (index < 0 || index >= static_cast<int>(lib.slots.size())) return -1;
    return lib.slots[index].handle;
}
