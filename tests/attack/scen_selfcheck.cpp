// The attack's own instruments must see what they are meant to see: a
// leaked handle and window show in the counters, a write one byte past a
// guarded buffer ends the process with a CRASH line naming the unit.
#include <windows.h>

#include <cstdio>
#include <string>

#include "child_guard.h"
#include "cycle.h"
#include "guarded_buffer.h"
#include "process_counters.h"
#include "scenario_child.h"

using namespace attack;

SCENARIO(counters_see_a_leak) {
    // The first window of a process sets up the window station, the desktop
    // and their helpers for good (handles and hidden windows that stay):
    // one window made and destroyed first, as every attack cycle's warm-up
    // does, so that the counters then see only what this test makes.
    DestroyWindow(NewClientWindow());
    const ProcessCounters before = ProcessCounters::Now();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HWND window = NewClientWindow();
    const ProcessCounters after = ProcessCounters::Now();
    const std::string diff = before.DifferenceTo(after);
    std::printf("difference: %s\n", diff.c_str());
    CHECK(diff.find("handles") != std::string::npos);
    CHECK(diff.find("windows") != std::string::npos);
    CloseHandle(event);
    DestroyWindow(window);
    CHECK(before.DifferenceTo(ProcessCounters::Now()).empty());
}

SCENARIO(guard_page_catches_an_overrun) {
    StartChildGuard();
    TGuardedBuffer buffer(NTGTEN_ROLL_IMAGE_BYTES);
    BeginUnit("overrun by one byte", 10000);
    volatile unsigned char* p = buffer.Data();
    p[NTGTEN_ROLL_IMAGE_BYTES - 1] = 1;  // the last byte is the buffer's
    std::printf("last byte written\n");
    std::fflush(stdout);
    p[NTGTEN_ROLL_IMAGE_BYTES] = 1;  // one past it faults
    std::printf("NOT CAUGHT\n");
}
