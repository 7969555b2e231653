// IBSIM_ controls of faults that strike a given number of times (not
// journalled, never faulted themselves).
#include "api_common.h"
#include "sim_once_faults.h"

using namespace sim;

#define IBSIM_EXPORT extern "C" int WINAPI

IBSIM_EXPORT IBSIM_FailNextCalls(const char* entry_point, int status, int count) {
    if (!entry_point || BoundedLength(entry_point, 64) <= 0 || count < 0) return IBSIM_ERR_INVALID_PARAM;
    oncefaults::SetCalls(entry_point, status, count);
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_FailNextOpen(int status, int handle_written) {
    if (status == 0) return IBSIM_ERR_INVALID_PARAM;
    oncefaults::SetOpen(status, handle_written);
    return IBSIM_STATUS_OK;
}
