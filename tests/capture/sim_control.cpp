/*
 * Looks up the simulator's exported controls by name and hands them out as one table of function
 * pointers. The first call to Sim() finds the module and fills the table from the
 * KLIX_SIM_FUNCTIONS list; later calls return the same table. WaitIdle alone is rerouted, through
 * a wrapper that stretches its timeout.
 */
#include "sim_control.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scale.h"

namespace {

// IBSIM_WaitIdle waits for the simulator's own thread: its limit grows with
// the machine's time scale, like every limit on another thread's work.
decltype(&IBSIM_WaitIdle) g_waitIdle = nullptr;

// Zero and negative timeouts pass through unscaled; at a scale of 3, 2000 ms becomes 6000.
int WINAPI ScaledWaitIdle(int timeoutMs) {
    return g_waitIdle(timeoutMs > 0 ? timeoutMs * klixtest::TimeScale() : timeoutMs);
}

HMODULE SimulatorModule() {
    HMODULE m = GetModuleHandleA("IBScanUltimate.dll");
    // Reusing the loaded module keeps the controls on the simulator already in this process.
    if (m) return m;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    return LoadLibraryA((folder + "IBScanUltimate.dll").c_str());
}

SimApi Bind() {
    SimApi api;
    HMODULE m = SimulatorModule();
#define KLIX_SIM_BIND(name)                                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(reinterpret_cast<void*>(                      \
        m ? GetProcAddress(m, "IBSIM_" #name) : nullptr));                                        \
    if (!api.name) {                                                                              \
        std::printf("FAIL: simulator control IBSIM_" #name " not found\n");                     \
        std::fflush(stdout);                                                                      \
        std::exit(3);                                                                             \
    }
    KLIX_SIM_FUNCTIONS(KLIX_SIM_BIND)
#undef KLIX_SIM_BIND
    g_waitIdle = api.WaitIdle;
    // The real pointer must be saved first, or the wrapper would call itself.
    api.WaitIdle = ScaledWaitIdle;
    return api;
}

}  // namespace

const SimApi& Sim() {
    static const SimApi api = Bind();
    return api;
}
