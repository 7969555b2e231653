// KLIXu benchmarks, printed as figures with their baselines from the same run.
//
// 1. Per-device call overhead: KLIX_SetLEDs through KLIXu against the
//    simulator's IBSU_SetLEDs called directly (two scanners of the same
//    simulator, rounds alternating, median of the rounds).
// 2. Event forwarding: the time from entering KLIXu's event function to the
//    client callback, per event. This runs in a copy of the program in a
//    scratch folder where the probe library stands in as IBScanUltimate.dll:
//    it hands out the event function KLIXu registered, which the benchmark
//    then calls the way the scanner library would.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "KLIX_API.h"
#include "bench_util.h"
#include "ibsim_control.h"
#include "probe_pattern.h"

namespace {

using bench::Bind;
using bench::Median;
using bench::NowNs;

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

int SetLedsBenchmark() {
    if (!LoadLibraryModule()) {
        std::printf("no scanner library beside KLIXu\n");
        return 1;
    }
    HMODULE sim = GetModuleHandleA("IBScanUltimate.dll");
    auto setMode = Bind<decltype(&IBSIM_SetMode)>(sim, "IBSIM_SetMode");
    auto setCount = Bind<decltype(&IBSIM_SetDeviceCount)>(sim, "IBSIM_SetDeviceCount");
    auto setDevice = Bind<decltype(&IBSIM_SetDevice)>(sim, "IBSIM_SetDevice");
    auto clearJournal = Bind<decltype(&IBSIM_ClearJournal)>(sim, "IBSIM_ClearJournal");
    auto open = Bind<PFN_IBSU_OpenDevice>(sim, "IBSU_OpenDevice");
    auto setLeds = Bind<PFN_IBSU_SetLEDs>(sim, "IBSU_SetLEDs");
    setMode(IBSIM_MODE_SCRIPTED);
    setCount(2);
    setDevice(0, "KOJAK", "BENCH0", TRUE);  // both scanners with LEDs
    setDevice(1, "KOJAK", "BENCH1", TRUE);

    KLIX_HANDLE device = nullptr;
    int handle = -1;
    if (KLIX_OpenDevice(0, &device) != 0 || open(1, &handle) != 0) {
        std::printf("cannot open the simulated scanners\n");
        return 1;
    }
    if (setLeds(handle, 0x10) != 0 || KLIX_SetLEDs(device, 0x10) != 0) {
        std::printf("IBSU_SetLEDs fails on the simulated scanners\n");
        return 1;
    }
    const int calls = 20000, rounds = 9;
    std::vector<double> direct, through;
    auto timeDirect = [&] {
        clearJournal();
        const double t0 = NowNs();
        for (int i = 0; i < calls; ++i) setLeds(handle, (i & 1) ? 0x10u : 0x20u);
        direct.push_back((NowNs() - t0) / calls);
    };
    auto timeThrough = [&] {
        clearJournal();
        const double t0 = NowNs();
        for (int i = 0; i < calls; ++i) KLIX_SetLEDs(device, (i & 1) ? 0x10u : 0x20u);
        through.push_back((NowNs() - t0) / calls);
    };
    for (int r = 0; r < rounds; ++r) {
        // Alternating which goes first, so that neither gains from the order.
        if (r & 1) {
            timeThrough();
            timeDirect();
        } else {
            timeDirect();
            timeThrough();
        }
    }
    const double d = Median(direct), k = Median(through);
    std::printf("SetLEDs per call: IBSU_SetLEDs direct %.0f ns, KLIX_SetLEDs %.0f ns, ratio %.3f (target < 1.5)\n", d,
                k, k / d);
    KLIX_UnloadLibrary();
    UnloadLibraryModule();
    return 0;
}

// ---- event forwarding (runs in the scratch folder) ----------------------

double g_enteredAt = 0;
double g_latencySum = 0;
long g_arrivals = 0;

inline void Arrived() {
    g_latencySum += NowNs() - g_enteredAt;
    ++g_arrivals;
}
void WINAPI ClientBare(KLIX_HANDLE, void*) { Arrived(); }
void WINAPI ClientValue(KLIX_HANDLE, void*, int) { Arrived(); }
void WINAPI ClientPreview(KLIX_HANDLE, void*, IBSU_ScanImage) { Arrived(); }
void WINAPI ClientResult(KLIX_HANDLE, void*, IBSU_ScanImage, int, int, int) { Arrived(); }
void WINAPI ClientQuality(KLIX_HANDLE, void*, const int*, int) { Arrived(); }
void WINAPI ClientResultEx(KLIX_HANDLE, void*, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*, void*) {
    Arrived();
}

// Each event with its client function. The time from entry to the client is
// measured through KLIXu's event function and, as the baseline (which holds
// the cost of reading the clock), calling the client function directly.
struct EventCase {
    int event;
    void* client;
};
const EventCase kEvents[] = {
    {1, reinterpret_cast<void*>(&ClientBare)},      {2, reinterpret_cast<void*>(&ClientPreview)},
    {3, reinterpret_cast<void*>(&ClientValue)},     {4, reinterpret_cast<void*>(&ClientValue)},
    {5, reinterpret_cast<void*>(&ClientResult)},    {6, reinterpret_cast<void*>(&ClientQuality)},
    {7, reinterpret_cast<void*>(&ClientValue)},     {9, reinterpret_cast<void*>(&ClientValue)},
    {11, reinterpret_cast<void*>(&ClientValue)},    {12, reinterpret_cast<void*>(&ClientResultEx)},
    {13, reinterpret_cast<void*>(&ClientValue)},
};

// One call of the event function `fn` with the event's words (the client
// context when fn is the client itself).
void CallOnce(int e, void* fn, void* first, void* context) {
    const IBSU_ScanImage image = ProbeImage(e, 0);
    const int q[4] = {1, 2, 3, 4};
    g_enteredAt = NowNs();
    switch (e) {
    case 1: reinterpret_cast<void(WINAPI*)(void*, void*)>(fn)(first, context); break;
    case 2: reinterpret_cast<void(WINAPI*)(void*, void*, IBSU_ScanImage)>(fn)(first, context, image); break;
    case 5:
        reinterpret_cast<void(WINAPI*)(void*, void*, IBSU_ScanImage, int, int, int)>(fn)(first, context, image, 1, 2, 3);
        break;
    case 6: reinterpret_cast<void(WINAPI*)(void*, void*, const int*, int)>(fn)(first, context, q, 4); break;
    case 12:
        reinterpret_cast<void(WINAPI*)(void*, void*, int, IBSU_ScanImage, int, int, int, const IBSU_ScanImage*, void*)>(
            fn)(first, context, 0, image, 1, 1, 0, nullptr, nullptr);
        break;
    default: reinterpret_cast<void(WINAPI*)(void*, void*, int)>(fn)(first, context, 5); break;
    }
}

double Measure(int e, void* fn, void* first, void* context, int calls) {
    g_latencySum = 0;
    g_arrivals = 0;
    for (int i = 0; i < calls; ++i) CallOnce(e, fn, first, context);
    return g_arrivals == calls ? g_latencySum / calls : -1;
}

int EventBenchmark() {
    KLIX_HANDLE device = nullptr;
    if (KLIX_OpenDevice(0, &device) != 0) {
        std::printf("cannot open the probe scanner\n");
        return 1;
    }
    HMODULE probe = GetModuleHandleA("IBScanUltimate.dll");
    using Registered = int(WINAPI*)(int, void**, void**);
    Registered registered = Bind<Registered>(probe, "PROBE_Registered");
    int context = 0;
    const int calls = 200000;
    double worst = 0;
    for (const EventCase& c : kEvents) {
        if (KLIX_RegisterCallbacks(device, c.event, c.client, &context) != 0) return 1;
        void* fn = nullptr;
        void* libraryContext = nullptr;
        if (registered(c.event, &fn, &libraryContext) != 0) return 1;
        Measure(c.event, fn, reinterpret_cast<void*>(intptr_t(kProbeHandle)), libraryContext, calls / 10);  // warm up
        std::vector<double> via, direct;
        for (int r = 0; r < 5; ++r) {
            via.push_back(Measure(c.event, fn, reinterpret_cast<void*>(intptr_t(kProbeHandle)), libraryContext, calls));
            direct.push_back(Measure(c.event, c.client, device, &context, calls));
        }
        const double v = Median(via), d = Median(direct);
        worst = std::max(worst, v);
        std::printf("event %2d: entry to client callback %.0f ns through KLIXu, %.0f ns calling the client directly"
                    " (KLIXu adds %.0f ns)\n",
                    c.event, v, d, v - d);
    }
    std::printf("event forwarding: slowest event %.0f ns (target < 1000 ns)\n", worst);
    KLIX_CloseDevice(device);
    return 0;
}

// Copies the program, KLIXu and the probe library (as IBScanUltimate.dll)
// into a scratch folder and runs the event benchmark there.
int RunEventBenchmarkInScratchFolder() {
    const std::string bin = FolderOf(ProgramPath());
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "klixu-bench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string exe = folder + "klixu_bench.exe";
    bool copied = CopyFileA(ProgramPath().c_str(), exe.c_str(), FALSE) &&
                  CopyFileA((bin + "KLIXu.dll").c_str(), (folder + "KLIXu.dll").c_str(), FALSE) &&
                  CopyFileA((bin + "klixu_probe_vendor.dll").c_str(), (folder + "IBScanUltimate.dll").c_str(), FALSE);
    int rc = 1;
    if (copied) {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::string cmd = "\"" + exe + "\" --events";
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 300000);
            DWORD code = 1;
            GetExitCodeProcess(pi.hProcess, &code);
            rc = static_cast<int>(code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
    } else {
        std::printf("cannot prepare %s\n", folder.c_str());
    }
    for (const char* name : {"klixu_bench.exe", "KLIXu.dll", "IBScanUltimate.dll"}) DeleteFileA((folder + name).c_str());
    RemoveDirectoryA(folder.c_str());
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--events") == 0) return EventBenchmark();
    int rc = SetLedsBenchmark();
    std::fflush(stdout);
    rc |= RunEventBenchmarkInScratchFolder();
    return rc;
}
