// Loads KLIXu.dll twice in one process (FreeLibrary between), counting the
// scanners each time: each load with RECORD=1 writes a recording of its own.
#include <windows.h>

#include <cstdio>

#include "KLIX_API.h"

int main() {
    for (int load = 1; load <= 2; ++load) {
        HMODULE klixu = LoadLibraryA("KLIXu.dll");
        if (!klixu) return 2;
        auto count = reinterpret_cast<decltype(&KLIX_GetDeviceCount)>(
            reinterpret_cast<void*>(GetProcAddress(klixu, "KLIX_GetDeviceCount")));
        auto unload = reinterpret_cast<decltype(&KLIX_UnloadLibrary)>(
            reinterpret_cast<void*>(GetProcAddress(klixu, "KLIX_UnloadLibrary")));
        int n = -1;
        const int status = count ? count(&n) : -99;
        std::printf("load %d: KLIX_GetDeviceCount -> %d, %d scanner(s)\n", load, status, n);
        if (unload) unload();
        FreeLibrary(klixu);
    }
    return 0;
}
