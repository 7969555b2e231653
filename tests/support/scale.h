// How much slower the machine running the tests is than the host's Wine.
// The emulated 32-bit machine sets both (scripts/test32.sh); elsewhere they
// are absent and count as 1.
//   KLIX_TIME_SCALE: a limit on another thread's or process's work is
//                    multiplied by it;
//   KLIX_LOAD_SCALE: soak and stress runs do 1/scale of their rounds, so that
//                    they take about as long as on the host.
// Header only: the scenario child programs use it without the test support.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace klixtest {

inline int EnvScale(const char* name) {
    char text[16] = {};
    const DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    if (n == 0 || n >= sizeof text) return 1;
    const int value = std::atoi(text);
    return value > 1 ? value : 1;
}

inline int TimeScale() { return EnvScale("KLIX_TIME_SCALE"); }
inline int LoadScale() { return EnvScale("KLIX_LOAD_SCALE"); }

// `rounds` divided by the load scale, never below `minimum` (the least that
// still shows what the run is for); the choice is printed, so that a log shows
// how much was done.
inline int ScaledRounds(const char* what, int rounds, int minimum) {
    const int scale = LoadScale();
    int scaled = rounds / scale;
    if (scaled < minimum) scaled = minimum < rounds ? minimum : rounds;
    std::printf("%s: %d rounds (%d at load scale 1, KLIX_LOAD_SCALE=%d)\n", what, scaled, rounds, scale);
    std::fflush(stdout);
    return scaled;
}

}  // namespace klixtest
