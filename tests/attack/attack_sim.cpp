/*
 * Looks up the simulator's extra exports once, on the first call of Sim2, and puts the simulator
 * back to a known state between cells. A missing export ends the process with code 3, so callers
 * can use the pointers without a check.
 */
#include "attack_sim.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace attack {
namespace {

template <class Fn>
void BindOne(HMODULE m, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
    if (!*out) {
        std::printf("FAIL: simulator export %s not found\n", name);
        std::fflush(stdout);
        std::exit(3);
    }
}

SimExtra Bind() {
    Sim();  // loads the simulator beside the program when KLIXu has not yet
    SimExtra s;
    // GetModuleHandleA finds a module that is already loaded but does not load one, so the Sim
    // call above has to come first.
    HMODULE m = GetModuleHandleA("IBScanUltimate.dll");
    BindOne(m, "IBSIM_SetGarbage", &s.SetGarbage);
    BindOne(m, "IBSIM_SetEventGarbage", &s.SetEventGarbage);
    BindOne(m, "IBSIM_ClearGarbage", &s.ClearGarbage);
    BindOne(m, "IBSIM_GetOpenHandle", &s.GetOpenHandle);
    BindOne(m, "IBSIM_FirePreview", &s.FirePreview);
    BindOne(m, "IBSIM_SetFlatContent", &s.SetFlatContent);
    BindOne(m, "IBSU_UnloadLibrary", &s.UnloadLibrary);
    return s;
}

}  // namespace

const SimExtra& Sim2() {
    static const SimExtra s = Bind();
    return s;
}

void ResetSimulator() {
    Sim2().ClearGarbage();
    Sim().ClearFaults();
    Sim2().UnloadLibrary();
    Sim().Reset();
    Sim().SetMode(IBSIM_MODE_SCRIPTED);
}

}  // namespace attack
