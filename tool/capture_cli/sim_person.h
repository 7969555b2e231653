// With the simulated scanner library there is no person at the scanner: the
// simulator shows one print per seed, and four fingers or a palm on a
// four-finger-sized capture as set. TSimulatedPerson plays the person through
// the simulator's own controls (IBSIM_SetSeed, IBSIM_SetFlatContent, and for
// the test aid --sim-act IBSIM_SetResultShape and IBSIM_Plug) and watches
// its finger (IBSIM_GetFingerPhase), all looked up in
// the loaded IBScanUltimate.dll: a real scanner library has none of them,
// and then nothing is done.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "sim_acts.h"

class TSimulatedPerson {
public:
    explicit TSimulatedPerson(std::vector<SimAct> acts = {});
    ~TSimulatedPerson();
    TSimulatedPerson(const TSimulatedPerson&) = delete;
    TSimulatedPerson& operator=(const TSimulatedPerson&) = delete;

    bool Present() const { return FSetSeed && FSetFlatContent; }

    // Before a capture: a palm or fingers on a four-finger-sized image, and
    // (seed not 0) the print of that seed. Prints what it asked for.
    void Prepare(bool palm, uint32_t seed);

    // Whether the simulated person's finger can be watched (IBSIM_GetFingerPhase).
    bool Watchable() const { return FGetFingerPhase && FWaitIdle; }

    // After live start: waits, keeping the thread's messages running, until
    // the simulated person's finger (or hand) has come to rest on the platen
    // and KLIX_PD has been told, as a person at a scanner asks for the
    // picture when the finger is rolled; at most `limitMs`, or until the
    // capture is gone (unplugged, stopped). Prints what it saw.
    void WaitForRest(bool palm, DWORD limitMs);

    // Before picture `picture` (1-16) of a session, also when it is taken
    // again: the acts of --sim-act for it. An unplug is done once, from this
    // thread's message processing (a timer), while the picture runs.
    void Act(int picture);

private:
    using PFN_SetSeed = int(WINAPI*)(int, uint32_t);
    using PFN_SetFlatContent = int(WINAPI*)(int, int);
    using PFN_SetResultShape = int(WINAPI*)(int, int, int, int, int, int, BOOL, int);
    using PFN_Plug = int(WINAPI*)(int, BOOL);
    using PFN_GetFingerPhase = int(WINAPI*)(int, int*);
    using PFN_WaitIdle = int(WINAPI*)(int);
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
    void Plug(bool attached);

    PFN_SetSeed FSetSeed = nullptr;
    PFN_SetFlatContent FSetFlatContent = nullptr;
    PFN_SetResultShape FSetResultShape = nullptr;
    PFN_Plug FPlug = nullptr;
    PFN_GetFingerPhase FGetFingerPhase = nullptr;
    PFN_WaitIdle FWaitIdle = nullptr;
    std::vector<SimAct> FActs;
    std::vector<bool> FUnplugDone;   // per act
    bool FShapeChanged = false;      // the result shape is not the simulator's own
    bool FToldAbsent = false;
    UINT_PTR FUnplugTimer = 0;
    UINT_PTR FPlugTimer = 0;
    int FDownMs = -1;
};
