// What the recording costs a call: KLIX_SetLEDs through KLIXu with
// RECORD=0 and RECORD=1 (each in a copy of the program in a scratch folder
// with its own KLIX.env, the log off), against the simulator's IBSU_SetLEDs
// called directly in the same run; and the bytes a recorded call adds.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KLIX_API.h"
#include "bench_util.h"
#include "ibsim_control.h"

namespace {

using bench::Bind;
using bench::Median;
using bench::NowNs;

// The parent divides the recording's size by kCalls * kRounds = 180000. This matches what the
// child really made because both roles run from the same program.
const int kCalls = 20000, kRounds = 9;

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Keeps the trailing separator, so a file name can be appended directly. A path without a
// separator gives an empty string, since npos + 1 wraps to 0.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

// In the scratch folder: prints "<through ns> <direct ns>".
int Child() {
    if (!LoadLibraryModule()) return 1;
    HMODULE sim = GetModuleHandleA("IBScanUltimate.dll");
    Bind<decltype(&IBSIM_SetMode)>(sim, "IBSIM_SetMode")(IBSIM_MODE_SCRIPTED);
    // Two scanners, so that each path has its own: number 0 is opened through KLIXu, number 1
    // directly in the simulator.
    Bind<decltype(&IBSIM_SetDeviceCount)>(sim, "IBSIM_SetDeviceCount")(2);
    auto setDevice = Bind<decltype(&IBSIM_SetDevice)>(sim, "IBSIM_SetDevice");
    setDevice(0, "KOJAK", "BENCH0", TRUE);
    setDevice(1, "KOJAK", "BENCH1", TRUE);
    auto clearJournal = Bind<decltype(&IBSIM_ClearJournal)>(sim, "IBSIM_ClearJournal");
    auto open = Bind<PFN_IBSU_OpenDevice>(sim, "IBSU_OpenDevice");
    auto setLeds = Bind<PFN_IBSU_SetLEDs>(sim, "IBSU_SetLEDs");
    KLIX_HANDLE device = nullptr;
    int handle = -1;
    if (KLIX_OpenDevice(0, &device) != 0 || open(1, &handle) != 0) return 1;
    std::vector<double> direct, through;
    for (int r = 0; r < kRounds; ++r) {
        // Emptied before each timed loop and outside the timing, so neither path runs with journal
        // entries left by the other.
        clearJournal();
        double t0 = NowNs();
        // Odd and even calls pass different LED masks, so no call repeats the one before it.
        for (int i = 0; i < kCalls; ++i) KLIX_SetLEDs(device, (i & 1) ? 0x10u : 0x20u);
        through.push_back((NowNs() - t0) / kCalls);
        clearJournal();
        t0 = NowNs();
        for (int i = 0; i < kCalls; ++i) setLeds(handle, (i & 1) ? 0x10u : 0x20u);
        direct.push_back((NowNs() - t0) / kCalls);
    }
    // RunIn reads these two numbers back in this order, through first. Anything printed ahead of
    // them would make its fscanf fail.
    std::printf("%.0f %.0f\n", Median(through), Median(direct));
    KLIX_CloseDevice(device);
    return 0;
}

struct Figures {
    double through = 0, direct = 0, recordedBytes = 0;
    bool ok = false;
};

// Runs the child in a new folder holding the given KLIX.env and collects its figures. The folder
// name carries the process id and `name`, which keeps the two runs apart. On failure `ok` stays
// false.
Figures RunIn(const std::string& name, const std::string& env) {
    Figures f;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "klix-recording-bench-" + std::to_string(GetCurrentProcessId()) + "-" + name + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string bin = FolderOf(ProgramPath());
    for (const char* file : {"KLIXu.dll", "IBScanUltimate.dll", "recording_bench.exe"})
        CopyFileA((bin + file).c_str(), (dir + file).c_str(), FALSE);
    FILE* out = std::fopen((dir + "KLIX.env").c_str(), "wb");
    if (!out) return f;
    std::fputs(env.c_str(), out);
    std::fclose(out);
    const std::string result = dir + "figures.txt";
    // The quotes keep a temp path with spaces together as one program name.
    std::string command = "\"" + dir + "recording_bench.exe\" --child";
    // The TRUE makes the file handle inheritable. Together with the inherit flag of CreateProcessA
    // it lets the child's printf land in figures.txt.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(result.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = file;
    si.hStdError = file;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 600000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(file);
    FILE* in = std::fopen(result.c_str(), "rb");
    if (in) {
        // Both numbers must parse. A child that returned early printed none, so this also detects
        // its failure.
        f.ok = std::fscanf(in, "%lf %lf", &f.through, &f.direct) == 2;
        std::fclose(in);
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "log\\*.rec").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        // An 18000000-byte recording would give 100 bytes a call. Without a .rec file the figure
        // stays 0.
        f.recordedBytes = static_cast<double>(found.nFileSizeLow) / (static_cast<double>(kCalls) * kRounds);
        FindClose(search);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // The copy started by RunIn takes this branch and measures; the program started without the
    // argument only launches and reports.
    if (argc > 1 && !std::strcmp(argv[1], "--child")) return Child();
    const Figures off = RunIn("off", "[DEBUG]\r\nDEBUGPATH=log\r\n");
    const Figures on = RunIn("on", "[DEBUG]\r\nDEBUGPATH=log\r\nRECORD=1\r\n");
    if (!off.ok || !on.ok) {
        std::printf("recording_bench: a run in its scratch folder failed\n");
        return 1;
    }
    std::printf("KLIX_SetLEDs through KLIXu, median of %d rounds of %d calls (the simulator's IBSU_SetLEDs called\n"
                "directly in the same process as the baseline):\n", kRounds, kCalls);
    std::printf("  recording off: %6.0f ns a call (direct %6.0f ns, KLIXu adds %6.0f ns)\n", off.through, off.direct,
                off.through - off.direct);
    std::printf("  recording on:  %6.0f ns a call (direct %6.0f ns, KLIXu adds %6.0f ns); %.0f bytes recorded a call (its two lines)\n",
                on.through, on.direct, on.through - on.direct, on.recordedBytes);
    return 0;
}
