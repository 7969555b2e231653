// Child program of the common-support scenarios: loads the test libraries
// common_log_a.dll / common_log_b.dll from its folder and drives them.
#define KLIX_SCENARIO_MAIN
#include "scenario_child.h"
#include "log_dll.h"
#include <windows.h>
#include <cstdint>
#include <thread>

namespace {

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

int Arg(const std::vector<std::string>& args, std::size_t i, int fallback) {
    return i < args.size() ? std::atoi(args[i].c_str()) : fallback;
}

}  // namespace

// attach <dll>: the library loads and reports the log settings it read.
SCENARIO(attach) {
    HMODULE dll = LoadLibraryA(args.at(0).c_str());
    CHECK(dll != nullptr);
    if (!dll) return;
    DebugSettingsOut s = {};
    Bind<GetDebugSettingsFn>(dll, "GetDebugSettings")(&s);
    std::printf("print=%d level=%d path=<%s> tag=<%s> frames=%d maxmb=%d keepdays=%d\n", s.print, s.level, s.path,
                s.tag, s.frames, s.maxMB, s.keepDays);
    Bind<LogLineFn>(dll, "LogLine")(1, "attached\n");
    CHECK(FreeLibrary(dll));
}

// load <dll>: the library attaches (reading the KLIX.env beside it) and
// detaches.
SCENARIO(load) {
    HMODULE dll = LoadLibraryA(args.at(0).c_str());
    CHECK(dll != nullptr);
    if (dll) CHECK(FreeLibrary(dll));
}

// append <threads> <lines> <payload>: both libraries log from several
// threads at once into the same daily file.
SCENARIO(append) {
    HMODULE a = LoadLibraryA("common_log_a.dll");
    HMODULE b = LoadLibraryA("common_log_b.dll");
    CHECK(a != nullptr);
    CHECK(b != nullptr);
    if (!a || !b) return;
    int threads = Arg(args, 0, 4), lines = Arg(args, 1, 200), payload = Arg(args, 2, 100);
    auto logA = Bind<LogFromThreadsFn>(a, "LogFromThreads");
    auto logB = Bind<LogFromThreadsFn>(b, "LogFromThreads");
    std::thread ta([&] { logA(threads, lines, payload); });
    std::thread tb([&] { logB(threads, lines, payload); });
    ta.join();
    tb.join();
    FreeLibrary(b);
    FreeLibrary(a);
}

// log <dll> <count>: <count> lines at level 1, then prints the time taken.
SCENARIO(log) {
    HMODULE dll = LoadLibraryA(args.at(0).c_str());
    CHECK(dll != nullptr);
    if (!dll) return;
    auto logLine = Bind<LogLineFn>(dll, "LogLine");
    int count = Arg(args, 1, 1);
    DWORD start = GetTickCount();
    char text[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "child line %d\n", i);
        logLine(1, text);
    }
    std::printf("elapsed_ms=%lu\n", GetTickCount() - start);
    FreeLibrary(dll);
}

// exhaust: a tracked allocation the heap cannot satisfy returns null; the
// process goes on.
SCENARIO(exhaust) {
    (void)args;
    HMODULE dll = LoadLibraryA("common_log_a.dll");
    CHECK(dll != nullptr);
    if (!dll) return;
    // Far beyond any heap; the low 32 bits (what the log line shows) are 4096.
    std::size_t huge = sizeof(std::size_t) == 8 ? static_cast<std::size_t>((std::uint64_t(1) << 60) + 4096)
                                                : static_cast<std::size_t>(0xFFFFF000u);
    void* block = Bind<AllocTrackedFn>(dll, "AllocTracked")(huge);
    CHECK(block == nullptr);
    std::printf("allocation returned %s\n", block ? "a block" : "null");
    void* small = Bind<AllocTrackedFn>(dll, "AllocTracked")(64);
    CHECK(small != nullptr);
    Bind<FreeTrackedFn>(dll, "FreeTracked")(small);
    CHECK(FreeLibrary(dll));
}

// stuck_log <dll> <exit|unload>: a thread of the library stays inside its
// log lock for ever; then the process ends (exit code 5), or the library is
// unloaded first. The detach must not wait for that thread.
SCENARIO(stuck_log) {
    HMODULE dll = LoadLibraryA(args.at(0).c_str());
    CHECK(dll != nullptr);
    if (!dll) return;
    auto stuck = Bind<LogWithStuckClockFn>(dll, "LogWithStuckClock");
    std::thread([stuck] { stuck(); }).detach();
    CHECK_EQ(Bind<WaitForStuckLineFn>(dll, "WaitForStuckLine")(10000), 1);
    if (args.at(1) == "unload") {
        CHECK(FreeLibrary(dll));
        std::printf("unloaded\n");
    }
    std::printf("exiting\n");
    std::fflush(stdout);
    ExitProcess(5);
}

// late_release: blocks released by a static object after the tracker's
// finaliser; the unload must survive it.
SCENARIO(late_release) {
    (void)args;
    HMODULE dll = LoadLibraryA("common_log_a.dll");
    CHECK(dll != nullptr);
    if (!dll) return;
    Bind<HoldUntilUnloadFn>(dll, "HoldUntilUnload")(64);
    CHECK(FreeLibrary(dll));
    std::printf("unloaded\n");
}
