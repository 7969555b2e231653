// The host's exit with threads inside calls, and FreeLibrary of KLIX_PD
// while the scanner library's thread is delivering events. Each run is one
// process: the parent only sees it end (exit code, time limit).
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KLIX_API.h"
#include "attack_sim.h"
#include "cycle.h"
#include "guarded_buffer.h"
#include "pd_api.h"
#include "message_pump.h"
#include "scenario_child.h"

namespace {

using namespace attack;

PdApi g_pd;
std::atomic<bool> g_stop{false};
std::atomic<long> g_calls{0};

DWORD WINAPI WaitingPicture(LPVOID) {
    // A picture whose result never comes: the thread stays inside the call.
    static TGuardedBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    g_pd.FINGER_takePicture(image.Data(), 0);
    return 0;
}

DWORD WINAPI ListingLoop(LPVOID) {
    auto count = reinterpret_cast<decltype(&KLIX_GetDeviceCount)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("KLIXu.dll"), "KLIX_GetDeviceCount")));
    while (!g_stop) {
        int n = 0;
        if (count) count(&n);  // the registry's lock, the log's, the tracker's
        ++g_calls;
    }
    return 0;
}

DWORD WINAPI OverlayLoop(LPVOID) {
    while (!g_stop) {
        g_pd.GRABBER_overlayCross(10, 10, 5, 5, 1, 0xFF, 1);
        g_pd.KEYPAD_setActiveKey(3);
        g_pd.MAIN_CheckDevice(0);
        ++g_calls;
    }
    return 0;
}

DWORD WINAPI EventLoop(LPVOID) {
    const int qualities[4] = {1, 1, 2, 0};
    while (!g_stop) {
        Sim().FireFingerQuality(0, qualities, 4);
        Sim().FireFingerCount(0, 0);
        Sim2().FirePreview(0);
        Sleep(1);
    }
    return 0;
}

void OpenAndStart(HWND parent) {
    short h, w, rh, rw;
    g_pd.MAIN_Init(nullptr, 0);
    g_pd.FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw);
    g_pd.GRABBER_JobKind(1);
    g_pd.GRABBER_live();
    Sim().FireFingerCount(0, 0);
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    Sim().WaitIdle(3000);
}

}  // namespace

// exit_in_calls: threads inside NTGTEN and KLIX_ calls and events flowing
// when the host calls ExitProcess; the process must end, with code 7.
SCENARIO(exit_in_calls) {
    ResetSimulator();
    ConfigureScanners();
    CHECK(g_pd.Load());
    HWND parent = NewClientWindow();
    OpenAndStart(parent);
    CloseHandle(CreateThread(nullptr, 0, WaitingPicture, nullptr, 0, nullptr));
    for (int i = 0; i < 2; ++i) {
        CloseHandle(CreateThread(nullptr, 0, ListingLoop, nullptr, 0, nullptr));
        CloseHandle(CreateThread(nullptr, 0, OverlayLoop, nullptr, 0, nullptr));
    }
    CloseHandle(CreateThread(nullptr, 0, EventLoop, nullptr, 0, nullptr));
    PumpMessagesFor(400);
    std::printf("calls made: %ld; exiting\n", g_calls.load());
    std::fflush(stdout);
    ExitProcess(7);
}

// unload_during_events <rounds>: FreeLibrary of KLIX_PD with the scanner
// open, capturing, and events delivered continuously; the process goes on.
SCENARIO(unload_during_events) {
    const int rounds = args.empty() ? 10 : std::atoi(args[0].c_str());
    ResetSimulator();
    ConfigureScanners();
    HWND parent = NewClientWindow();
    for (int round = 0; round < rounds; ++round) {
        CHECK(g_pd.Load());
        OpenAndStart(parent);
        g_stop = false;
        HANDLE events = CreateThread(nullptr, 0, EventLoop, nullptr, 0, nullptr);
        Sleep(100);
        const ULONGLONG start = GetTickCount64();
        g_pd.Unload();
        const ULONGLONG took = GetTickCount64() - start;
        CHECK(GetModuleHandleA("KLIX_PD.dll") == nullptr);
        Sleep(50);  // events still flow to the closed scanner
        g_stop = true;
        WaitForSingleObject(events, 10000);
        CloseHandle(events);
        std::printf("round %d: unloaded in %llu ms\n", round, took);
        std::fflush(stdout);
        ResetSimulator();
        ConfigureScanners();
    }
    std::printf("UNLOAD DONE\n");
}
