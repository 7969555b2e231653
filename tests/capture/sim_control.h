// The simulator's IBSIM_ test controls, found at run time in the
// IBScanUltimate.dll that KLIXu loaded (as the records client would never
// link it).
#pragma once
#include "ibsim_control.h"

#define KLIX_SIM_FUNCTIONS(X)                                                                      \
    X(Reset) X(SetMode) X(SetDeviceCount) X(SetDevice) X(Plug) X(FireFingerCount)                   \
    X(FireFingerQuality) X(SetRoll) X(SetResultShape) X(SetResultDelivery) X(DeliverResult)         \
    X(SetFault) X(ClearFaults) X(WaitIdle) X(GetJournal) X(ClearJournal) X(GetLEDs)                 \
    X(GetCallbackCount) X(IsCaptureRunning) X(FireMalformed) X(AtNextCall)    \
    X(WaitHeldCall) X(ReleaseHeldCall)

struct SimApi {
#define KLIX_SIM_MEMBER(name) decltype(&IBSIM_##name) name = nullptr;
    KLIX_SIM_FUNCTIONS(KLIX_SIM_MEMBER)
#undef KLIX_SIM_MEMBER
};

// Binds on first use; ends the process with a message when a control is missing.
const SimApi& Sim();
