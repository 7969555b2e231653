// Process-wide state of KLIXu and its module lifecycle (attach, detach,
// LoadLibraryModule / UnloadLibraryModule).
#pragma once
#include <windows.h>
#include <string>

class TIBScanDeviceInfo;

extern char g_szModuleFileName[1024];          // full path of KLIXu's own file (8-bit form, for the log)
extern TIBScanDeviceInfo* g_IBScanDeviceInfo;  // the device registry; null when unloaded
extern bool g_bDryMode;                        // OPTION / DRYMODE
extern bool g_bOpenEx;                         // OPTION / OPENEX

// Library-wide functions load on demand: 0 when the registry exists
// afterwards (LoadLibraryModule is run when it did not); otherwise why the
// library cannot be used: -10 the file is missing, -252 a DLL of the other
// width, -254 not loadable, -253 entry points missing, -2 no memory for the
// registry. No registry is kept then, so the next call tries again.
int EnsureLibraryLoaded();

// The cause of the last failed load, so that a library-wide call that tries
// again writes it to the debugger output only once (error_line.h).
class TRepeatGate;
TRepeatGate& LibraryLoadGate();

// The unload's steps: events 0 and 8 stop reaching the registry (the ones
// under way are waited for, with sent messages dispatched); then the
// registry goes, with the device objects the client has not closed.
void StopLibraryEvents();
void UnloadRegistry();

void Init(HINSTANCE instance);
// processEnding: the detach of an ending process (every other thread is
// already gone); nothing then waits.
void Shutdown(bool processEnding);
