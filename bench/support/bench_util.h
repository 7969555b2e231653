// Clock, median and export binding shared by the benchmarks.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

// The performance counter in seconds (and in the units the figures print).
inline double NowSeconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}
inline double NowMs() { return NowSeconds() * 1e3; }
inline double NowUs() { return NowSeconds() * 1e6; }
inline double NowNs() { return NowSeconds() * 1e9; }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An export of a loaded library; a benchmark without it cannot run, so a
// missing one ends the program.
template <class Fn>
Fn Bind(HMODULE module, const char* name) {
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) {
        std::printf("missing export %s\n", name);
        std::exit(1);
    }
    return fn;
}

}  // namespace bench
