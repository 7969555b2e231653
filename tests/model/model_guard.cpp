/*
 * A worker thread polls a deadline that the thread running the steps arms and disarms. BeginUnit
 * stores the step's name and sets the deadline, and EndUnit clears it. Once it has passed, the
 * watchdog prints the name and ends the process with exit code 4; an unhandled exception ends it
 * with 3. StartGuard has to run first, or neither is caught.
 */
#include "model_guard.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "scenario_child.h"

namespace model {
namespace {

char g_unit[512] = "-";
// In GetTickCount64 milliseconds; 0 means no step is being timed.
std::atomic<ULONGLONG> g_deadline{0};

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    std::printf("CRASH %s step - code 0x%08lX at %p\n", g_unit, info->ExceptionRecord->ExceptionCode,
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI Watch(LPVOID) {
    for (;;) {
        Sleep(25);
        const ULONGLONG deadline = g_deadline.load(std::memory_order_acquire);
        if (deadline && GetTickCount64() > deadline) {
            // The step's thread is stuck: its name no longer changes.
            std::printf("HANG %s step - \n", g_unit);
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 4);
        }
    }
}

}  // namespace

void StartGuard() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
    CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
}

void BeginUnit(const char* name, unsigned limitMs) {
    // Disarmed before the name changes; the release store below then publishes the finished name
    // together with the new deadline.
    g_deadline.store(0, std::memory_order_release);
    std::snprintf(g_unit, sizeof g_unit, "%s", name);
    g_deadline.store(GetTickCount64() + limitMs, std::memory_order_release);
}

void EndUnit() { g_deadline.store(0, std::memory_order_release); }

void EndChild() {
    // TerminateProcess does not flush the C runtime's buffers, so unflushed lines would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), klixchild::Registry::Failures() ? 1 : 0);
}

}  // namespace model
