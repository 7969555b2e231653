// KLIXu loaded at run time with the KLIX_ exports the random test calls:
// each sequence loads it afresh and frees it again, so that every sequence
// ends with KLIXu's detach and its tracker's report.
#pragma once
#include <windows.h>

#include "KLIX_API.h"

namespace model {

#define MODEL_KLIX_FUNCTIONS(X)                                                                          \
    X(GetDeviceCount) X(GetDeviceSerial) X(GetDeviceDescription) X(OpenDevice) X(OpenDeviceSerial)      \
    X(CloseDevice) X(CloseAllDevice) X(UnloadLibrary) X(RegisterCallbacks) X(ReleaseCallbacks)          \
    X(GetProperty) X(SetProperty) X(IsDeviceOpened) X(GetContrast)

struct KlixApi {
    HMODULE module = nullptr;
#define MODEL_KLIX_MEMBER(name) decltype(&KLIX_##name) name = nullptr;
    MODEL_KLIX_FUNCTIONS(MODEL_KLIX_MEMBER)
#undef MODEL_KLIX_MEMBER
    // LoadLibrary of KLIXu.dll beside the program, every export bound;
    // false (with a FAIL line) when something is missing.
    bool Load();
    void Unload();
};

}  // namespace model
