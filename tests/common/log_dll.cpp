// A test library that embeds its own copy of the common support, the way
// KLIXu and KLIX_PD do: attach resets the log and reads KLIX.env from the
// library's own folder, detach writes the tracker's report.
#include "log_dll.h"
#include "debug_log.h"
#include "detach_wait.h"
#include "mem_mgr.h"
#include "settings.h"
#include <windows.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#define EXPORT extern "C" __declspec(dllexport)

namespace {

char g_szModuleFileName[MAX_PATH];

// Constructed before the library's other static objects, so finalised after
// them, the tracker's included: its releases run on a discarded registry.
struct LateReleaser {
    char* tracked = nullptr;
    char* plain = nullptr;
    ~LateReleaser() {
        delete[] tracked;
        delete[] plain;
    }
};
LateReleaser g_late __attribute__((init_priority(101)));

// The thread whose log line never gets its time: it keeps the log lock.
DWORD g_stuckThread = 0;
HANDLE g_stuckEntered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
void StuckClock(SYSTEMTIME* now) {
    if (GetCurrentThreadId() == g_stuckThread) {
        SetEvent(g_stuckEntered);
        Sleep(INFINITE);
    }
    GetLocalTime(now);
}

std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        GetModuleFileNameA(instance, g_szModuleFileName, MAX_PATH);
        ResetDebugLog();
        ReadDebugSettings(SettingsPathFor(g_szModuleFileName));
        DebugPrint(1, "[" LOG_DLL_TAG "] DllMain() : attach\n");
    } else if (reason == DLL_PROCESS_DETACH) {
        // common_log_a announces its detach as KLIXu does; common_log_b does
        // not, as a library that leaves it to the system's report.
#ifdef LOG_DLL_ANNOUNCES_DETACH
        BeginDetach(reserved != nullptr);
#else
        (void)reserved;
#endif
        DynMemPrint(BaseName(g_szModuleFileName).c_str());
        DebugPrint(1, "[" LOG_DLL_TAG "] DllMain() : detach\n");
    }
    return TRUE;
}

EXPORT void GetDebugSettings(DebugSettingsOut* out) {
    out->print = g_bDebugPrint ? 1 : 0;
    out->level = g_nDebugLevel;
    std::memset(out->path, 0, sizeof out->path);
    WideCharToMultiByte(CP_ACP, 0, g_wszDebugPath, -1, out->path, sizeof out->path - 1, nullptr, nullptr);
    std::memcpy(out->tag, g_szDebugTag, sizeof out->tag);
    out->frames = g_bDebugFrames ? 1 : 0;
    out->maxMB = g_nDebugMaxMB;
    out->keepDays = g_nDebugKeepDays;
}

// Every thread writes `lines` lines "[X] tNN nNNNNN <payload letters>\n".
EXPORT void LogFromThreads(int threads, int lines, int payload) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines, payload] {
            std::string filler(static_cast<std::size_t>(payload), static_cast<char>('a' + t % 26));
            for (int n = 0; n < lines; ++n)
                DebugPrint(1, "[" LOG_DLL_TAG "] t%02d n%05d %s\n", t, n, filler.c_str());
        });
    }
    for (auto& w : workers) w.join();
}

EXPORT void LogLine(int level, const char* text) { DebugPrint(level, "%s", text); }

EXPORT void* AllocTracked(std::size_t size) { return TRACKED_NEW char[size]; }

EXPORT void FreeTracked(void* block) { delete[] static_cast<char*>(block); }

// Logs one line on the calling thread whose clock never answers: the thread
// stays inside the log lock for ever.
EXPORT void LogWithStuckClock(void) {
    g_stuckThread = GetCurrentThreadId();
    SetDebugClock(&StuckClock);
    DebugPrint(1, "[" LOG_DLL_TAG "] stuck line\n");
}

// 1 once the stuck line holds the log lock, 0 when that took longer than `ms`.
EXPORT int WaitForStuckLine(unsigned long ms) { return WaitForSingleObject(g_stuckEntered, ms) == WAIT_OBJECT_0; }

EXPORT void HoldUntilUnload(std::size_t size) {
    g_late.tracked = TRACKED_NEW char[size];
    g_late.plain = new char[size];
}
