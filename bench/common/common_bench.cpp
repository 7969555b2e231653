// Prints the cost of the common support against baselines measured in the
// same run:
//  - DebugPrint with the log off, per call, against an empty function call
//    of the same form (target: within 2x);
//  - tracked new/delete pairs and plain new with the replaced delete, one
//    and two threads, against malloc/free (target: under 3x with few live
//    blocks);
//  - log file appends per second with the file log on (open, write, close
//    per line).
#include "bench_util.h"
#include "debug_log.h"
#include "mem_mgr.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Same form as DebugPrint, kept out of line so that the call is really made.
__attribute__((noinline)) void EmptyCall(int level, const char* format, ...) {
    asm volatile("" : : "r"(level), "r"(format) : "memory");
}

namespace {

using bench::NowSeconds;

using Body = std::function<void(long)>;

// Nanoseconds per iteration of one thread for each body, run `count` times
// on `threads` threads at once. The bodies take turns over several rounds
// and the best round of each counts, so that a busy machine does not favour
// one of them.
std::vector<double> NsPer(int threads, long count, const std::vector<Body>& bodies) {
    std::vector<double> best(bodies.size(), 1e30);
    for (int round = 0; round < 7; ++round) {
        for (std::size_t b = 0; b < bodies.size(); ++b) {
            double start = NowSeconds();
            std::vector<std::thread> workers;
            for (int t = 1; t < threads; ++t) workers.emplace_back(bodies[b], count);
            bodies[b](count);
            for (auto& w : workers) w.join();
            double ns = (NowSeconds() - start) * 1e9 / static_cast<double>(count);
            if (ns < best[b]) best[b] = ns;
        }
    }
    return best;
}

void* volatile g_sink;

void LogOff() {
    ResetDebugLog();  // switch off: the default
    auto ns = NsPer(1, 10000000, {
        [](long count) {
            for (long i = 0; i < count; ++i) EmptyCall(1, "[KLIX] call() ----<< %d\n", static_cast<int>(i));
        },
        [](long count) {
            for (long i = 0; i < count; ++i) DebugPrint(1, "[KLIX] call() ----<< %d\n", static_cast<int>(i));
        },
    });
    std::printf("DebugPrint, log off:            %7.2f ns/call   empty call %7.2f ns   ratio %.2f (target <= 2)\n",
                ns[1], ns[0], ns[1] / ns[0]);
}

const std::size_t kBlockSize = 64;

void Allocation(int threads) {
    // A few tracked blocks stay alive, as in the libraries.
    std::vector<char*> live;
    for (int i = 0; i < 8; ++i) live.push_back(new ("bench_live.cpp", i) char[kBlockSize]);
    auto ns = NsPer(threads, 1000000, {
        [](long count) {
            for (long i = 0; i < count; ++i) {
                void* p = std::malloc(kBlockSize);
                g_sink = p;
                std::free(p);
            }
        },
        [](long count) {
            for (long i = 0; i < count; ++i) {
                char* p = new ("bench.cpp", 1) char[kBlockSize];
                g_sink = p;
                delete[] p;
            }
        },
        [](long count) {
            for (long i = 0; i < count; ++i) {
                char* p = new char[kBlockSize];
                g_sink = p;
                delete[] p;
            }
        },
    });
    for (char* p : live) delete[] p;
    std::printf("%d thread(s), %zu-byte blocks, 8 live tracked:\n", threads, kBlockSize);
    std::printf("  malloc/free                   %7.1f ns/pair\n", ns[0]);
    std::printf("  tracked new / delete          %7.1f ns/pair   ratio %.2f (target < 3)\n", ns[1], ns[1] / ns[0]);
    std::printf("  plain new / replaced delete   %7.1f ns/pair   ratio %.2f (target < 3)\n", ns[2], ns[2] / ns[0]);
}

void FileAppends() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%sklix-bench-%lu", temp, GetCurrentProcessId());
    ResetDebugLog();
    g_bDebugPrint = true;
    MultiByteToWideChar(CP_ACP, 0, folder, -1, g_wszDebugPath, sizeof g_wszDebugPath / sizeof g_wszDebugPath[0] - 1);
    std::strcpy(g_szDebugTag, "KLIX");
    const int n = 3000;
    double start = NowSeconds();
    for (int i = 0; i < n; ++i) DebugPrint(1, "[KLIX] TIBScanIF::bench() : line %d of the benchmark\n", i);
    double seconds = NowSeconds() - start;
    std::printf("log file appends:              %7.0f lines/s  (%.1f us/line, open-write-close per line)\n",
                n / seconds, seconds * 1e6 / n);

    // Clean up the day's file and the folder.
    SYSTEMTIME now;
    GetLocalTime(&now);
    ResetDebugLog();
    WIN32_FIND_DATAA fd;
    std::string pattern = std::string(folder) + "\\*.log";
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do DeleteFileA((std::string(folder) + "\\" + fd.cFileName).c_str());
        while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(folder);
}

}  // namespace

int main() {
    std::printf("common support benchmark (%d-bit)\n", static_cast<int>(sizeof(void*) * 8));
    LogOff();
    Allocation(1);
    Allocation(2);
    FileAppends();
    return 0;
}
