// With the simulated scanner library there is no person at the scanner: the
// simulator shows one print per seed, and four fingers or a palm on a
// four-finger-sized capture as set. TSimulatedPerson plays the person through
// the simulator's own controls (IBSIM_SetSeed, IBSIM_SetFlatContent), looked
// up in the loaded IBScanUltimate.dll: a real scanner library has none of
// them, and then nothing is done.
#pragma once
#include <windows.h>

#include <cstdint>

class TSimulatedPerson {
public:
    TSimulatedPerson();
    bool Present() const { return FSetSeed && FSetFlatContent; }

    // Before a capture: a palm or fingers on a four-finger-sized image, and
    // (seed not 0) the print of that seed. Prints what it asked for.
    void Prepare(bool palm, uint32_t seed);

private:
    using PFN_SetSeed = int(WINAPI*)(int, uint32_t);
    using PFN_SetFlatContent = int(WINAPI*)(int, int);
    PFN_SetSeed FSetSeed = nullptr;
    PFN_SetFlatContent FSetFlatContent = nullptr;
};
