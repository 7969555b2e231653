// KLIX_PD loaded at run time, every NTGTEN export bound by name: the fault
// matrix loads and unloads the library once per cell, so that each cell ends
// with the libraries' detach reports.
#pragma once
#include <windows.h>

#include "NTGTEN_API.h"

namespace attack {

#define ATTACK_PD_FUNCTIONS(X)                                                                          \
    X(MAIN_Init) X(MAIN_Exit) X(MAIN_CheckDevice) X(FINGER_Init) X(FINGER_takePicture) X(FINGER_exit)  \
    X(FINGER_setDisplayScalFactors) X(FINGER_optimizeContrast) X(PALM_Init) X(PALM_takePicture)         \
    X(PALM_exit) X(PALM_setDisplayScalFactors) X(PALM_optimizeContrast) X(GRABBER_live)                 \
    X(GRABBER_freeze) X(GRABBER_JobKind) X(GRABBER_overlayCross) X(GRABBER_overlayQuadrangle)           \
    X(GRABBER_overlayText) X(GRABBER_overlayLine) X(KEYPAD_setActiveKey) X(KEYPAD_getActualState)

struct PdApi {
    HMODULE module = nullptr;
#define ATTACK_PD_MEMBER(name) decltype(&NTGTEN_##name) name = nullptr;
    ATTACK_PD_FUNCTIONS(ATTACK_PD_MEMBER)
#undef ATTACK_PD_MEMBER
    PFN_NTGTEN_takePicture_Old FINGER_takePicture_Old = nullptr;
    PFN_NTGTEN_takePicture_Old PALM_takePicture_Old = nullptr;

    // LoadLibrary of KLIX_PD.dll beside the program and every export bound;
    // false (with a FAIL line) when something is missing.
    bool Load();
    // FreeLibrary; the detach of KLIX_PD (and of KLIXu with it) runs here.
    void Unload();
};

// The statically linked interface, for programs that import KLIX_PD.
PdApi Imported(HMODULE module);

}  // namespace attack
