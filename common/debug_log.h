// Debug log: filtered, time-stamped trace lines to the debugger output and,
// when a folder is configured, appended to a daily file "%04d%02d%02d_%s.log".
// Each DLL compiles its own copy: its own settings, lock and state.
#pragma once
#include <windows.h>

extern bool g_bDebugPrint;        // master switch, off until the settings say otherwise
extern int  g_nDebugLevel;        // lowest level written; 999 writes every level
extern char g_szDebugPath[256];   // folder of the daily file; empty = no file
extern char g_szDebugTag[256];    // part of the file name ("KLIX")

// printf-style; level <= 0 is never written. Callable from any thread, also
// during DLL detach. A message longer than 4095 characters is cut.
void DebugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Resets the four values above to their load-time defaults (switch off,
// level 999, no folder, no tag); the attach routines call it before reading
// the settings.
void ResetDebugLog();

// Tests replace the clock to cross midnight; null restores GetLocalTime.
using DebugClockFn = void (*)(SYSTEMTIME*);
void SetDebugClock(DebugClockFn clock);
