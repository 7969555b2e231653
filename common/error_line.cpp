#include "error_line.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "debug_log.h"

namespace {

// DebugPrint writes a level-1 line (and so to the debugger output too).
bool LogWritesTraceLines() { return g_bDebugPrint && (g_nDebugLevel == 999 || g_nDebugLevel <= 1); }

}  // namespace

void ErrorPrint(TRepeatGate* gate, int cause, const char* format, ...) {
    const bool logged = LogWritesTraceLines();
    if (!logged && gate && !gate->Tell(cause)) return;
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (logged) DebugPrint(1, "%s", text);
    else OutputDebugStringA(text);
}
