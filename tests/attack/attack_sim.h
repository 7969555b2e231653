// The simulator controls the attack needs beyond tests/capture/sim_control.h
// (garbage outputs, open handles), and the scanner library's own unload,
// which the tests call between cells to stop its event thread.
#pragma once
#include "ibsim_control.h"
#include "sim_control.h"

namespace attack {

struct SimExtra {
    decltype(&IBSIM_SetGarbage) SetGarbage = nullptr;
    decltype(&IBSIM_SetEventGarbage) SetEventGarbage = nullptr;
    decltype(&IBSIM_ClearGarbage) ClearGarbage = nullptr;
    decltype(&IBSIM_GetOpenHandle) GetOpenHandle = nullptr;
    decltype(&IBSIM_FirePreview) FirePreview = nullptr;
    decltype(&IBSIM_SetFlatContent) SetFlatContent = nullptr;
    int(WINAPI* UnloadLibrary)(void) = nullptr;  // IBSU_UnloadLibrary
};

// Binds on first use (after Sim()); ends the process when one is missing.
const SimExtra& Sim2();

// Back to a clean simulator: event thread stopped, everything closed,
// faults, garbage and journal cleared, scripted mode.
void ResetSimulator();

}  // namespace attack
