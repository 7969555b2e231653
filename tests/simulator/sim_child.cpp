// Child program of the simulator's process-level scenarios.
#define KLIX_SCENARIO_MAIN
#include <windows.h>

#include "scale.h"
#include "scenario_child.h"

namespace {

using StartFn = int (*)(int);
using CallsFn = int (*)();

HMODULE StartProbe(int imageType) {
    HMODULE probe = LoadLibraryA("sim_probe.dll");
    CHECK(probe != nullptr);
    if (!probe) return nullptr;
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStart")));
    auto calls = reinterpret_cast<CallsFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeCalls")));
    CHECK_EQ(start(imageType), 0);
    // Up to 10 s (times the machine's time scale): the first frames of a
    // capture are drawn before any event comes.
    const int tries = 1000 * klixtest::TimeScale();
    for (int i = 0; i < tries && calls() < 12; ++i) Sleep(10);
    CHECK(calls() >= 12);
    return probe;
}

}  // namespace

// FreeLibrary of the capture DLL while its scanner is open and callbacks run:
// its detach closes the scanner under the loader lock and must return.
SCENARIO(free_probe) {
    (void)args;
    for (int round = 0; round < 5; ++round) {
        HMODULE probe = StartProbe(round % 2 ? 2 : 1);
        Sleep(round * 7);
        CHECK(FreeLibrary(probe));
        std::printf("freed %d\n", round);
        std::fflush(stdout);
    }
}

// The process ends with the scanner open and callbacks running; the capture
// DLL's detach at exit closes it (the library's thread is gone by then).
SCENARIO(exit_open) {
    (void)args;
    StartProbe(1);
    std::printf("exiting\n");
    std::fflush(stdout);
}
