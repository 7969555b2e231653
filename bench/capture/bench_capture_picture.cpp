// The picture wait of NTGTEN_FINGER_takePicture against the simulated
// scanner library (scripted mode, results delivered on request), with the
// capture code linked in so that the result event can be timed where it
// reaches KLIX_PD:
// - latency from the result event to the routine's return, over 200 pictures;
// - processor time of the client's thread while a picture waits 5 seconds;
// - how soon a message posted to the client's window during that wait is
//   handled.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <vector>

#include "NTGTEN_API.h"
#include "bench_util.h"
#include "capture_state.h"
#include "events.h"
#include "ibsim_control.h"
#include "thread_times.h"

namespace {

using bench::Bind;
using bench::NowMs;

std::atomic<double> g_eventArrived{0};

// Messages posted to the client's window during a wait: when posted (in
// the message's LPARAM as a slot index) and when handled.
constexpr UINT kProbe = WM_APP + 7;
std::vector<double> g_posted, g_handled;

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kProbe) {
        g_handled[static_cast<size_t>(lParam)] = NowMs();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ProbeWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ProbeWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KlixBenchProbe";
    RegisterClassW(&wc);
    return CreateWindowW(wc.lpszClassName, L"probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                         nullptr);
}

// Stands in for KLIX_PD's result handler: notes the arrival, then runs it.
void WINAPI TimedResult(KLIX_HANDLE device, void* context, int status, IBSU_ScanImage image, int imageType,
                        int fingerCount, int segmentCount, const IBSU_ScanImage* segments, void* extra) {
    g_eventArrived = NowMs();
    onEvent_ResultImage_Ex(device, context, status, image, imageType, fingerCount, segmentCount, segments, extra);
}

struct Sim {
    decltype(&IBSIM_SetMode) SetMode;
    decltype(&IBSIM_SetResultDelivery) SetResultDelivery;
    decltype(&IBSIM_SetResultShape) SetResultShape;
    decltype(&IBSIM_DeliverResult) DeliverResult;
    decltype(&IBSIM_FireFingerCount) FireFingerCount;
    decltype(&IBSIM_WaitIdle) WaitIdle;
    decltype(&IBSIM_ClearJournal) ClearJournal;
};

}  // namespace

int main() {
    Init(GetModuleHandleW(nullptr));  // what the DLL's attach does
    HMODULE simulator = GetModuleHandleA("IBScanUltimate.dll");
    if (!simulator) {
        std::printf("the simulated scanner library is not loaded\n");
        return 1;
    }
    const Sim sim = {Bind<decltype(&IBSIM_SetMode)>(simulator, "IBSIM_SetMode"),
                     Bind<decltype(&IBSIM_SetResultDelivery)>(simulator, "IBSIM_SetResultDelivery"),
                     Bind<decltype(&IBSIM_SetResultShape)>(simulator, "IBSIM_SetResultShape"),
                     Bind<decltype(&IBSIM_DeliverResult)>(simulator, "IBSIM_DeliverResult"),
                     Bind<decltype(&IBSIM_FireFingerCount)>(simulator, "IBSIM_FireFingerCount"),
                     Bind<decltype(&IBSIM_WaitIdle)>(simulator, "IBSIM_WaitIdle"),
                     Bind<decltype(&IBSIM_ClearJournal)>(simulator, "IBSIM_ClearJournal")};
    sim.SetMode(IBSIM_MODE_SCRIPTED);

    short h, w, rh, rw;
    if (NTGTEN_MAIN_Init(nullptr, 0) != 0 || NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw) != 0) {
        std::printf("no scanner\n");
        return 1;
    }
    NTGTEN_GRABBER_JobKind(1);
    sim.SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    // A constant image: the simulator spends no time drawing a print before
    // it raises the event.
    sim.SetResultShape(0, 0, 0, 1, 500, 700, FALSE, 100);
    static unsigned char image[NTGTEN_MAX_IMAGE_BYTES];

    // A helper thread plays the scanner: some time after the request it
    // delivers the result and notes when.
    HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<double> delivered{0};
    std::atomic<int> delayMs{0};
    std::atomic<bool> quit{false};
    std::thread scanner([&] {
        while (WaitForSingleObject(go, INFINITE) == WAIT_OBJECT_0 && !quit) {
            Sleep(static_cast<DWORD>(delayMs.load()));
            delivered = NowMs();
            sim.DeliverResult(0, 0);
        }
    });

    struct Times {
        double fromEvent, fromDelivery;
    };
    auto picture = [&](int delay, double* cpuMs) {
        NTGTEN_GRABBER_live();
        KLIX_RegisterCallbacks(g_hDevice.Get(), ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX,
                               reinterpret_cast<void*>(&TimedResult), nullptr);
        sim.FireFingerCount(0, 0);
        sim.WaitIdle(5000);
        delayMs = delay;
        const double cpu0 = ThreadCpuMs(GetCurrentThread());
        SetEvent(go);
        const short r = NTGTEN_FINGER_takePicture(image, 0);
        const double returned = NowMs();
        if (cpuMs) *cpuMs = ThreadCpuMs(GetCurrentThread()) - cpu0;
        NTGTEN_GRABBER_freeze();
        sim.ClearJournal();
        if (r != 0 || image[300 * 600 + 300] == 255) {
            std::printf("picture failed (%d)\n", r);
            std::exit(1);
        }
        return Times{returned - g_eventArrived.load(), returned - delivered.load()};
    };

    // The first picture allocates the reused canvas; not counted.
    picture(500, nullptr);
    constexpr int kPictures = 200;
    std::vector<double> fromEvent, fromDelivery;
    for (int i = 0; i < kPictures; ++i) {
        // The delivery must come after the request, also on a loaded machine.
        const Times t = picture(60 + (i * 7) % 13, nullptr);
        fromEvent.push_back(t.fromEvent);
        fromDelivery.push_back(t.fromDelivery);
    }
    auto report = [](const char* what, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-34s median %6.2f ms, p95 %6.2f ms, min %6.2f ms, max %6.2f ms\n", what, v[v.size() / 2],
                    v[v.size() * 95 / 100], v.front(), v.back());
    };
    std::printf("NTGTEN_FINGER_takePicture returning with the image, %d pictures (woken by the result; target from "
                "the event: median < 1 ms, p95 < 2 ms):\n",
                kPictures);
    report("from the result event", fromEvent);
    report("from the simulator's delivery call", fromDelivery);

    // A helper thread posts a message to the client's window every 25 ms
    // while the picture waits.
    HWND probe = ProbeWindow();
    if (!probe) std::printf("no probe window (%lu)\n", GetLastError());
    constexpr int kProbes = 150;
    g_posted.assign(kProbes, 0);
    g_handled.assign(kProbes, 0);
    std::thread poster([&] {
        Sleep(200);
        for (int i = 0; i < kProbes; ++i) {
            g_posted[i] = NowMs();
            PostMessageW(probe, kProbe, 0, i);
            Sleep(25);
        }
    });
    double cpuMs = 0;
    const double start = NowMs();
    picture(5000, &cpuMs);
    const double waited = NowMs() - start;
    poster.join();
    std::vector<double> handling;
    for (int i = 0; i < kProbes; ++i)
        if (g_handled[i] > 0) handling.push_back(g_handled[i] - g_posted[i]);
    if (handling.size() == static_cast<size_t>(kProbes)) {
        std::printf("messages posted to the client's window during the wait, %d (target within 1 ms):\n", kProbes);
        report("posted to handled", handling);
    } else {
        MSG m;
        int queued = 0;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ++queued;
        std::printf("only %zu of %d messages were handled during the wait (%d still queued)\n", handling.size(),
                    kProbes, queued);
    }
    DestroyWindow(probe);
    std::printf("client thread while a picture waits %.0f ms: %.1f ms of processor time = %.2f%% of one core "
                "(target < 2%%)\n",
                waited, cpuMs, 100.0 * cpuMs / waited);

    quit = true;
    SetEvent(go);
    scanner.join();
    NTGTEN_FINGER_exit();
    NTGTEN_MAIN_Exit();
    Shutdown(false);
    return 0;
}
