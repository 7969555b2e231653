// Exports of the test libraries common_log_a.dll and common_log_b.dll.
#pragma once
#include <cstddef>

// GetDebugSettings fills this in the caller's memory, so no string has to be freed across the
// library border. There print and frames become 1 or 0, and path is zeroed first, which keeps it
// terminated.
struct DebugSettingsOut {
    int  print;
    int  level;
    char path[256];  // in the system's code page
    char tag[256];
    int  frames;
    int  maxMB;
    int  keepDays;
};

extern "C" {
using GetDebugSettingsFn = void (*)(DebugSettingsOut* out);
using LogFromThreadsFn   = void (*)(int threads, int lines, int payload);
using LogLineFn          = void (*)(int level, const char* text);
using AllocTrackedFn     = void* (*)(std::size_t size);
using FreeTrackedFn      = void (*)(void* block);
using HoldUntilUnloadFn  = void (*)(std::size_t size);
using LogWithStuckClockFn = void (*)(void);
using WaitForStuckLineFn = int (*)(unsigned long ms);
}
