// Process-wide state of KLIXu and its module lifecycle (attach, detach,
// LoadLibraryModule / UnloadLibraryModule).
#pragma once
#include <windows.h>
#include <string>

class TIBScanDeviceInfo;

extern char g_szModuleFileName[1024];          // full path of KLIXu's own file
extern TIBScanDeviceInfo* g_IBScanDeviceInfo;  // the device registry; null when unloaded
extern bool g_bDryMode;                        // OPTION / DRYMODE
extern bool g_bOpenEx;                         // OPTION / OPENEX

// Folder of g_szModuleFileName with its trailing separator.
std::string ModuleFolder();

// Library-wide functions load on demand: true when the registry exists
// afterwards (LoadLibraryModule is run when it did not).
bool EnsureLibraryLoaded();

void Init(HINSTANCE instance);
void Shutdown();
