// Scanner properties as texts: one table of numbers, initial values and
// which of them a caller may change.
#pragma once
#include <string>

#include "sim_library.h"

namespace sim {

void InitProperties(Device& dev, const Slot& slot);
// IBSU_SetProperty (reserved = false) and RESERVED_SetProperty (true: also
// numbers from IBSU_PROPERTY_RESERVED_FIRST on, stored as given).
int SetPropertyText(Device& dev, int property, const char* value, bool reserved);
int GetPropertyText(const Device& dev, int property, std::string* value);

}  // namespace sim
