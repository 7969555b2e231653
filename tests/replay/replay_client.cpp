// A records client for the recording and replay tests: one picture through
// KLIX_PD's NTGTEN interface, every call printed with its result and the
// picture's hash. Against the plain simulator it can make the scanner
// misbehave through the simulator's own controls (a failing entry point, an
// unplug during the picture); in a replay the recording answers instead.
//
//   replay_client [--job N] [--settle-ms N] [--fail ENTRY STATUS]
//                 [--unplug-after-ms N] [--result-size W H] [--event-garbage MODE]
// --settle-ms: the operator's wait between live and the picture request
// (times the machine's time scale: the simulated finger lands later where
// code runs slower);
// --unplug-after-ms: counted from live; --result-size: results W x H with
// one segment of 3/4 the size (small recordings of their rows);
// --event-garbage: events 2, 6 and 12 arrive with garbage of that
// IBSIM_GARBAGE_ mode.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NTGTEN_API.h"
#include "scale.h"

namespace {

HHOOK g_boxHook = nullptr;

// KLIX_PD's guidance boxes have no operator here: each is closed with OK.
LRESULT CALLBACK CloseBoxes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        wchar_t cls[32] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), cls, 32);
        if (std::wcscmp(cls, L"#32770") == 0) {
            std::printf("  message box closed\n");
            PostMessageW(reinterpret_cast<HWND>(wParam), WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

int Report(const char* call, int result) {
    std::printf("%-40s -> %d\n", call, static_cast<short>(result));
    std::fflush(stdout);
    return static_cast<short>(result);
}

FARPROC Simulator(const char* name) {
    HMODULE library = GetModuleHandleA("IBScanUltimate.dll");
    return library ? GetProcAddress(library, name) : nullptr;
}

int g_unplugAfterMs = 0;

DWORD WINAPI UnplugLater(LPVOID) {
    Sleep(static_cast<DWORD>(g_unplugAfterMs));
    using PFN_Plug = int(WINAPI*)(int, BOOL);
    if (auto plug = reinterpret_cast<PFN_Plug>(reinterpret_cast<void*>(Simulator("IBSIM_Plug")))) plug(0, FALSE);
    return 0;
}

void WaitHandlingMessages(int ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const long left = ms - static_cast<long>(GetTickCount() - start);
        if (left <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

uint64_t Hash(const std::vector<unsigned char>& bytes, std::size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

int main(int argc, char** argv) {
    int job = 1;
    const char* failEntry = nullptr;
    int failStatus = 0;
    int resultWidth = 0, resultHeight = 0;
    int settleMs = 0;
    int eventGarbage = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--job") && i + 1 < argc) job = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--fail") && i + 2 < argc) {
            failEntry = argv[++i];
            failStatus = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--unplug-after-ms") && i + 1 < argc) {
            g_unplugAfterMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--event-garbage") && i + 1 < argc) {
            eventGarbage = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--settle-ms") && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--result-size") && i + 2 < argc) {
            resultWidth = std::atoi(argv[++i]);
            resultHeight = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: replay_client [--job N] [--settle-ms N] [--fail ENTRY STATUS] "
                                 "[--unplug-after-ms N] [--result-size W H] [--event-garbage MODE]\n");
            return 2;
        }
    }
    g_boxHook = SetWindowsHookExW(WH_CBT, CloseBoxes, nullptr, GetCurrentThreadId());
    Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE));
    Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(nullptr, 0));
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    Report("NTGTEN_FINGER_Init(NULL, ...)",
           NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &height, &width, &rollHeight, &rollWidth));
    char call[64];
    std::snprintf(call, sizeof call, "NTGTEN_GRABBER_JobKind(%d)", job);
    Report(call, NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(job)));
    if (resultWidth > 0) {
        using PFN_Shape = int(WINAPI*)(int, int, int, int, int, int, BOOL, int);
        if (auto shape = reinterpret_cast<PFN_Shape>(reinterpret_cast<void*>(Simulator("IBSIM_SetResultShape"))))
            shape(0, resultWidth, resultHeight, 1, resultWidth * 3 / 4, resultHeight * 3 / 4, FALSE, -1);
    }
    if (eventGarbage) {
        using PFN_EventGarbage = int(WINAPI*)(int, int);
        if (auto garble = reinterpret_cast<PFN_EventGarbage>(reinterpret_cast<void*>(Simulator("IBSIM_SetEventGarbage"))))
            for (int event : {2, 6, 12}) garble(event, eventGarbage);
    }
    if (failEntry) {
        using PFN_SetFault = int(WINAPI*)(const char*, int);
        if (auto fault = reinterpret_cast<PFN_SetFault>(reinterpret_cast<void*>(Simulator("IBSIM_SetFault"))))
            fault(failEntry, failStatus);
    }
    const int live = Report("NTGTEN_GRABBER_live()", NTGTEN_GRABBER_live());
    if (g_unplugAfterMs > 0) CloseHandle(CreateThread(nullptr, 0, UnplugLater, nullptr, 0, nullptr));
    WaitHandlingMessages(settleMs * klixtest::TimeScale());
    std::vector<unsigned char> image(NTGTEN_MAX_IMAGE_BYTES, 0);
    // Refused while no finger lies on the platen yet (where code runs slowly
    // the simulated finger comes late): asked again, as an operator would,
    // every 500 ms for at most 30 s (times the time scale). Only the last
    // answer is printed: how often it was asked depends on the machine.
    int picture = NTGTEN_FINGER_takePicture(image.data(), FALSE);
    int refusals = 0;
    const DWORD askedFirst = GetTickCount();
    while (live == 0 && static_cast<short>(picture) == NTGTEN_NOT_A_FINGER &&
           GetTickCount() - askedFirst < static_cast<DWORD>(30000 * klixtest::TimeScale())) {
        ++refusals;
        WaitHandlingMessages(500);
        picture = NTGTEN_FINGER_takePicture(image.data(), FALSE);
    }
    if (refusals) std::printf("  asked again %d time(s) after a refusal\n", refusals);
    picture = Report("NTGTEN_FINGER_takePicture(image, FALSE)", picture);
    const std::size_t bytes = job <= 10 ? static_cast<std::size_t>(NTGTEN_ROLL_WIDTH) * NTGTEN_ROLL_HEIGHT
                                        : static_cast<std::size_t>(NTGTEN_FLAT_WIDTH) * NTGTEN_FLAT_HEIGHT;
    if (picture == 0)
        std::printf("NTGTEN_FINGER_takePicture image hash %016llX\n", static_cast<unsigned long long>(Hash(image, bytes)));
    Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
    Report("NTGTEN_FINGER_exit()", NTGTEN_FINGER_exit());
    Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    if (g_boxHook) UnhookWindowsHookEx(g_boxHook);
    return live == 0 && picture == 0 ? 0 : 1;
}
