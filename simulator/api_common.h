// Shared by the api_*.cpp files that define the exported entry points.
#pragma once
#include "ibsim_control.h"
#include "ibsu_entry_points.h"
#include "ibsu_vendor.h"
#include "sim_call.h"
#include "sim_garbage.h"
#include "sim_library.h"

#define IBSU_EXPORT extern "C" int WINAPI
// Body of an entry point: a lambda returning the status.
#define BODY [&]() -> int

namespace sim {

// Runs `f(lib, device, guard)` for an open, attached handle, under the lock.
template <class F>
int WithDevice(int handle, F f) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Device* dev = nullptr;
    const int status = CheckHandle(lib, handle, &dev);
    if (status != IBSIM_STATUS_OK) return status;
    return f(lib, *dev, guard);
}

// Copies `text` into a field of `size` bytes: at most size - 1 characters
// and a NUL (fills = true: a text of exactly `size` characters fills the
// whole field without terminator, as the scanner's records allow).
void CopyField(char* field, size_t size, const std::string& text, bool fills = false);

}  // namespace sim
