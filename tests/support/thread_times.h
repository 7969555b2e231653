// Processor time (kernel and user) a thread has used so far, in
// milliseconds: a wait that spins shows here, not in the wall clock.
// Shared by the tests and the benchmarks.
#pragma once

#include <windows.h>

inline double ThreadCpuMs(HANDLE thread = GetCurrentThread()) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    auto ms = [](const FILETIME& f) {
        return ((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}
