// Child side of the KLIXu scenarios: the simulator's IBSIM_ controls bound
// from the IBScanUltimate.dll beside the program (the same module KLIXu
// loads), and small helpers for reading the journal.
#pragma once
#include <windows.h>
#include <string>
#include "KLIX_API.h"
#include "ibsim_control.h"
#include "scenario_child.h"

// SCENARIO bodies all take `args`; most do not use it.
#pragma GCC diagnostic ignored "-Wunused-parameter"

// An entry point found by name as its declared type.
template <typename Fn>
Fn ProcAs(FARPROC proc) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

#define KLIX_SIM_CONTROLS(X)                                                                         \
    X(IBSIM_Reset) X(IBSIM_SetMode) X(IBSIM_SetDeviceCount) X(IBSIM_SetDevice) X(IBSIM_Plug)          \
    X(IBSIM_FireFingerCount) X(IBSIM_FireFingerQuality) X(IBSIM_FirePreview) X(IBSIM_FireInitProgress) \
    X(IBSIM_FireEvent) X(IBSIM_SetRoll) X(IBSIM_SetResultShape) X(IBSIM_SetResultDelivery)            \
    X(IBSIM_DeliverResult) X(IBSIM_SetFault) X(IBSIM_ClearFaults) X(IBSIM_WaitIdle)                   \
    X(IBSIM_GetJournal) X(IBSIM_ClearJournal) X(IBSIM_GetLEDs) X(IBSIM_GetCallbackCount)              \
    X(IBSIM_IsCaptureRunning) X(IBSIM_GetOpenHandle) X(IBSIM_FailNextCalls) X(IBSIM_AtNextCall)        \
    X(IBSIM_WaitHeldCall) X(IBSIM_ReleaseHeldCall) X(IBSIM_HoldEvents)

struct SimControl {
#define KLIX_SIM_MEMBER(name) decltype(&::name) name = nullptr;
    KLIX_SIM_CONTROLS(KLIX_SIM_MEMBER)
#undef KLIX_SIM_MEMBER
    HMODULE module = nullptr;
};

// Folder of the running program, with its trailing separator.
std::string ProgramFolder();
// The simulator's controls; a missing control fails the scenario.
SimControl& Sim();
// An entry point of the scanner library itself, called past KLIXu.
FARPROC VendorEntry(const char* name);
// The library's own asynchronous open of scanner `index`, past KLIXu: its
// status (a CHECK and -1 when the library lacks it).
int AsyncOpen(int index);

std::string Journal();
void ClearJournal();
// Number of journal lines that start with `prefix`.
int JournalLines(const std::string& prefix);

// Every per-device export, called with `device` (outputs are the call's own).
struct HandleCall {
    const char* name;
    int (*call)(KLIX_HANDLE device);
};
extern const HandleCall kHandleCalls[];
extern const int kHandleCallCount;

// Opens device `index` (a CHECK when that fails).
KLIX_HANDLE OpenAt(int index);
// KLIX_GetDeviceCount's count (a CHECK that it succeeds).
int Listed();
// The scanner's own serial (simulator property 1) behind a handle; "" when
// the call fails.
std::string SerialBehind(KLIX_HANDLE device);

// Rewrites KLIX.env beside the program: its contents at the first call up
// to any [OPTION] section (the log settings of the scenario), then `options`.
void WriteEnvOptions(const std::string& options);
