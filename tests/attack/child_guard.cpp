/*
 * Keeps a batch from stalling: an exception filter and a watchdog thread print the unit and step
 * under way, then terminate the process. The working thread brackets its work with BeginUnit and
 * EndUnit, which share the name and deadline with the watchdog under g_lock. The same watchdog
 * presses OK on message boxes. The log readers at the end collect what was newly written and pick
 * the block counts out of it.
 */
#include "child_guard.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "cycle.h"
#include "scenario_child.h"

namespace attack {
namespace {

std::mutex g_lock;
std::string g_unit;
// Tick count at which the current unit is overdue; 0 switches the check off. Guarded by g_lock, as
// is g_unit.
ULONGLONG g_deadline = 0;
std::atomic<int> g_boxes{0};

std::string UnitName() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_unit;
}

void Report(const char* what, const std::string& detail) {
    const Step s = CurrentStep();
    std::printf("%s %s step %s %s\n", what, UnitName().c_str(), s >= 0 ? kStepNames[s] : "-", detail.c_str());
    // Both callers terminate the process next, which does not flush stdio buffers; without this
    // the parent would lose the line.
    std::fflush(stdout);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "code 0x%08lX at %p", info->ExceptionRecord->ExceptionCode,
                  info->ExceptionRecord->ExceptionAddress);
    Report("CRASH", detail);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

BOOL CALLBACK CloseBox(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    // #32770 is the window class of standard dialogs. The process check matters because
    // EnumWindows also lists the windows of other programs.
    if (pid == GetCurrentProcessId() && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(window)) {
        PostMessageA(window, WM_COMMAND, IDOK, 0);
        ++g_boxes;
    }
    return TRUE;
}

DWORD WINAPI Watch(LPVOID) {
    for (;;) {
        Sleep(25);
        EnumWindows(CloseBox, 0);
        // Copied out so that the lock is free again before Report, which takes it through
        // UnitName; std::mutex must not be locked twice by one thread.
        ULONGLONG deadline;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            deadline = g_deadline;
        }
        if (deadline && GetTickCount64() > deadline) {
            Report("HANG", "");
            TerminateProcess(GetCurrentProcess(), 4);
        }
    }
}

std::string LogFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1) + "log\\";
}

}  // namespace

void StartChildGuard() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnCrash);
    // Closing the handle does not stop the thread, which runs until the process ends.
    CloseHandle(CreateThread(nullptr, 0, Watch, nullptr, 0, nullptr));
}

void BeginUnit(const std::string& name, unsigned limitMs) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_unit = name;
    g_deadline = GetTickCount64() + limitMs;
}

void EndUnit() {
    std::lock_guard<std::mutex> hold(g_lock);
    // The name stays, so a crash between two units is still reported with the last one.
    g_deadline = 0;
}

int BoxesClosed() { return g_boxes.load(); }

void EndChild() {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), klixchild::Registry::Failures() ? 1 : 0);
}

std::string NewLogText() {
    // Bytes already returned, per log file; they last for the whole process, so each call yields
    // just the growth. A file at 300 bytes with 200 read before gives 100.
    static std::map<std::string, size_t> readSoFar;
    std::string text;
    WIN32_FIND_DATAA fd;
    const std::string folder = LogFolder();
    HANDLE find = FindFirstFileA((folder + "*.log").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return text;
    do {
        const std::string path = folder + fd.cFileName;
        // Full sharing lets the file be opened while a writer still holds it.
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size;
        GetFileSizeEx(f, &size);
        size_t& done = readSoFar[path];
        if (static_cast<size_t>(size.QuadPart) > done) {
            std::string part(static_cast<size_t>(size.QuadPart) - done, '\0');
            LARGE_INTEGER at;
            at.QuadPart = static_cast<LONGLONG>(done);
            SetFilePointerEx(f, at, nullptr, FILE_BEGIN);
            DWORD got = 0;
            ReadFile(f, &part[0], static_cast<DWORD>(part.size()), &got, nullptr);
            // A read may return fewer bytes than asked; advancing by the real count leaves the
            // rest for the next call.
            part.resize(got);
            done += got;
            text += part;
        }
        CloseHandle(f);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return text;
}

// Counts of 0 and 3 give "0/3", two reports and allZero false. A text without reports leaves
// allZero true, so check the report count as well.
std::string TrackerCounts(const std::string& text, int* reports, bool* allZero) {
    static const char kKey[] = "CurMemAllocationCount=";
    std::string counts;
    *reports = 0;
    *allZero = true;
    for (size_t pos = text.find(kKey); pos != std::string::npos; pos = text.find(kKey, pos + 1)) {
        const int n = std::atoi(text.c_str() + pos + sizeof kKey - 1);
        if (!counts.empty()) counts += '/';
        counts += std::to_string(n);
        ++*reports;
        *allZero = *allZero && n == 0;
    }
    return counts;
}

}  // namespace attack
