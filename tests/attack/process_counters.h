// What a process holds, to compare before and after: kernel handles, GDI and
// USER objects, the windows of the process, committed private memory.
#pragma once
#include <stddef.h>

#include <string>

namespace attack {

struct ProcessCounters {
    unsigned long handles = 0;  // GetProcessHandleCount, or probed where that reports 0 (Wine)
    unsigned long gdi = 0;      // GetGuiResources (0 under Wine, which does not count them)
    unsigned long user = 0;     // GetGuiResources (likewise)
    unsigned long windows = 0;  // windows (top-level and child) of this process
    size_t privateBytes = 0;

    static ProcessCounters Now();
    // "handles 12 -> 13, ..." for every counter that differs (memory not
    // compared); empty when all are equal.
    std::string DifferenceTo(const ProcessCounters& later) const;
};

}  // namespace attack
