// Entry routine: notes the module. The settings are read on the first call
// (not here, under the loader lock), and nothing waits here for anything.
#include <windows.h>

#include "sim_library.h"
#include "sim_replay.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        sim::SetModule(instance);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        sim::replay::AtDetach();
        // A later load of the library registers the class again.
        UnregisterClassA("IBScanSimulatorPreview", instance);
    }
    return TRUE;
}
