// Scenarios of faults: a failing or careless scanner library, no memory,
// the event-0 hand-over racing a close, a library that reports event 0
// under its own enumeration lock, and the host's exit while threads are
// inside KLIX_ calls.
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>
#include "child_support.h"
#include "scale.h"

namespace {

// The simulator's controls of faults that strike a given number of times.
using FailNextCallsFn = int(WINAPI*)(const char*, int, int);
using FailNextOpenFn = int(WINAPI*)(int, int);

void FailNextCalls(const char* entryPoint, int status, int count) {
    auto fn = ProcAs<FailNextCallsFn>(GetProcAddress(Sim().module, "IBSIM_FailNextCalls"));
    CHECK(fn != nullptr);
    if (fn) CHECK_EQ(fn(entryPoint, status, count), 0);
}

void FailNextOpen(int status, int handleWritten) {
    auto fn = ProcAs<FailNextOpenFn>(GetProcAddress(Sim().module, "IBSIM_FailNextOpen"));
    CHECK(fn != nullptr);
    if (fn) CHECK_EQ(fn(status, handleWritten), 0);
}

// Journal lines that start with `prefix` and end with `end`.
int LinesEndingWith(const std::string& prefix, const std::string& end) {
    const std::string journal = Journal();
    int n = 0;
    size_t start = 0;
    while (start < journal.size()) {
        size_t eol = journal.find('\n', start);
        if (eol == std::string::npos) eol = journal.size();
        const std::string line = journal.substr(start, eol - start);
        if (line.compare(0, prefix.size(), prefix) == 0 && line.size() >= end.size() &&
            line.compare(line.size() - end.size(), end.size(), end) == 0)
            ++n;
        start = eol + 1;
    }
    return n;
}

// The simulator's handle of an open scanner, from its description record.
int LibraryHandleOf(int index) {
    unsigned char record[648] = {};
    CHECK_EQ(KLIX_GetDeviceDescription(index, record), 0);
    int handle = -1;
    std::memcpy(&handle, record + 640, sizeof handle);
    return handle;
}

}  // namespace

// The library's open fails but leaves the handle of another open scanner in
// its output: that scanner stays open and usable.
SCENARIO(open_fail_leaves_handle) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE first = OpenAt(0);
    const int firstHandle = LibraryHandleOf(0);
    CHECK(firstHandle != -1);
    ClearJournal();
    FailNextOpen(IBSIM_ERR_DEVICE_BUSY, firstHandle);
    KLIX_HANDLE second = nullptr;
    CHECK_EQ(KLIX_OpenDevice(1, &second), KLIX_ERR_DEVICE_OPEN_FAILED);
    CHECK(second == nullptr);
    CHECK_EQ(JournalLines("IBSU_CloseDevice("), 0);
    CHECK_EQ(KLIX_IsDeviceOpened(first), 0);
    char product[100] = {};
    CHECK_EQ(KLIX_GetProperty(first, IBSU_PROPERTY_PRODUCT_ID, product), 0);
    CHECK_EQ(LibraryHandleOf(0), firstHandle);
    CHECK_EQ(KLIX_CloseDevice(first), 0);
    CHECK_EQ(JournalLines("IBSU_CloseDevice(" + std::to_string(firstHandle) + ") = 0"), 1);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// KLIX_BGetInitProgress for a scanner that already has a device object
// hands out that object, never a second owner of the same library handle.
SCENARIO(init_progress_one_owner) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE device = OpenAt(0);
    BOOL complete = 0;
    int progress = -1;
    KLIX_HANDLE reported = nullptr;
    CHECK_EQ(KLIX_BGetInitProgress(0, &complete, &reported, &progress), 0);
    CHECK(complete);
    CHECK(reported == device);
    CHECK_EQ(KLIX_IsDeviceOpened(device), 0);
    char description[648];
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);

    // A scanner the library opens by itself: asked again after it finished,
    // the same object comes back.
    CHECK_EQ(AsyncOpen(1), 0);
    KLIX_HANDLE second = nullptr;
    complete = 0;
    for (int i = 0; i < 500 && !complete; ++i) {
        CHECK_EQ(KLIX_BGetInitProgress(1, &complete, &second, &progress), 0);
        if (!complete) Sleep(10);
    }
    CHECK(complete && second != nullptr);
    KLIX_HANDLE again = nullptr;
    CHECK_EQ(KLIX_BGetInitProgress(1, &complete, &again, &progress), 0);
    CHECK(again == second);

    ClearJournal();
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_CloseDevice(second), 0);
    CHECK_EQ(JournalLines("IBSU_CloseDevice("), 2);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {
struct CountNotice {
    KLIX_HANDLE device;
    int count;
};
std::vector<CountNotice> g_notices;
void WINAPI OnCount(KLIX_HANDLE device, int count, void*) { g_notices.push_back({device, count}); }
}  // namespace

// One failing IBSU_GetDeviceCount, and once an unreadable record of the
// open scanner: the library's status comes back, the list and its device
// objects stay; an unplug afterwards still hands the object to the client.
SCENARIO(list_survives_one_off_failures) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE device = OpenAt(0);
    CHECK_EQ(Listed(), 2);
    char description[648];

    FailNextCalls("IBSU_GetDeviceCount", IBSIM_ERR_DEVICE_BUSY, 1);
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), IBSIM_ERR_DEVICE_BUSY);
    CHECK_EQ(count, 2);
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);
    CHECK_EQ(Listed(), 2);
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);

    // The first record read is the open scanner's.
    FailNextCalls("RESERVED_GetDeviceInfo", IBSIM_ERR_DEVICE_BUSY, 1);
    count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), IBSIM_ERR_DEVICE_BUSY);
    CHECK_EQ(count, 2);
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);

    // A scanner that is not open and cannot be read is left out, as ever.
    CHECK_EQ(Sim().IBSIM_SetDevice(1, "WATSON", "W1", FALSE), 0);
    CHECK_EQ(Listed(), 1);
    CHECK_EQ(Sim().IBSIM_SetDevice(1, "WATSON", "W1", TRUE), 0);
    CHECK_EQ(Listed(), 2);

    // The scanner leaves after all that: the client gets its object.
    FailNextCalls("IBSU_GetDeviceCount", IBSIM_ERR_DEVICE_BUSY, 1);
    CHECK_EQ(KLIX_GetDeviceCount(&count), IBSIM_ERR_DEVICE_BUSY);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_notices.size()), 2);
    if (g_notices.size() == 2) {
        CHECK(g_notices[0].device == device);
        CHECK(g_notices[1].device == nullptr);
    }
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {

// The event-0 client closes the scanner it is handed, after the client's
// other thread has had its chance to close it too.
std::atomic<KLIX_HANDLE> g_handed{nullptr};
std::atomic<int> g_clientClose{1};
HANDLE g_handedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE g_otherClosedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
DWORD g_clientWaitMs = 0;

void WINAPI OnVanished(KLIX_HANDLE device, int, void*) {
    if (!device) return;
    g_handed = device;
    SetEvent(g_handedEvent);
    if (g_clientWaitMs) WaitForSingleObject(g_otherClosedEvent, g_clientWaitMs);
    g_clientClose = KLIX_CloseDevice(device);
}

void ResetHandOver(DWORD clientWaitMs) {
    g_handed = nullptr;
    g_clientClose = 1;
    g_clientWaitMs = clientWaitMs;
    ResetEvent(g_handedEvent);
    ResetEvent(g_otherClosedEvent);
}

}  // namespace

// While the event-0 client holds the object of a scanner that left, the
// client's main thread closes it (KLIX_CloseDevice, or KLIX_CloseAllDevice
// with argument "all"): the close waits for the client to return, and the
// object is closed and destroyed once.
SCENARIO(hand_over_then_close) {
    const bool all = !args.empty() && args[0] == "all";
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnVanished), nullptr), 0);
    KLIX_HANDLE device = OpenAt(0);
    CHECK_EQ(Listed(), 1);
    ResetHandOver(1000);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(WaitForSingleObject(g_handedEvent, 10000), WAIT_OBJECT_0);
    CHECK(g_handed.load() == device);
    const int mainClose = all ? KLIX_CloseAllDevice() : KLIX_CloseDevice(device);
    SetEvent(g_otherClosedEvent);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    std::printf("main close %d, client close %d\n", mainClose, g_clientClose.load());
    // The client's close came first (the main thread waited for it).
    CHECK_EQ(g_clientClose.load(), 0);
    CHECK_EQ(mainClose, all ? 0 : KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Stress: the scanner leaves and the main thread closes its object at once,
// while the event-0 client closes it too; every round exactly one close
// succeeds and the library closes the scanner once.
SCENARIO(hand_over_race) {
    const int rounds = args.empty() ? 100 : std::atoi(args[0].c_str());
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnVanished), nullptr), 0);
    int mainWins = 0, clientWins = 0, bothOrNeither = 0;
    for (int round = 0; round < rounds; ++round) {
        KLIX_HANDLE device = OpenAt(0);
        if (!device) break;
        ResetHandOver(0);
        CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
        if (round & 1) Sleep(0);
        const int mainClose = (round % 3 == 2) ? KLIX_CloseAllDevice() : KLIX_CloseDevice(device);
        CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
        const bool clientClosed = g_clientClose.load() == 0;
        const bool mainClosed = mainClose == 0 && (round % 3 != 2 || !clientClosed);
        if (mainClosed && !clientClosed) ++mainWins;
        else if (clientClosed && !mainClosed) ++clientWins;
        else ++bothOrNeither;
        CHECK_EQ(Sim().IBSIM_Plug(0, TRUE), 0);
        CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    }
    std::printf("rounds=%d main_closed=%d client_closed=%d both_or_neither=%d\n", rounds, mainWins, clientWins,
                bothOrNeither);
    CHECK_EQ(bothOrNeither, 0);
    // Each scanner closed once by the library, each time with success.
    CHECK_EQ(JournalLines("IBSU_CloseDevice("), rounds);
    CHECK_EQ(static_cast<int>(LinesEndingWith("IBSU_CloseDevice(", ") = 0")), rounds);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {
std::atomic<int> g_countEvents{0};
void WINAPI OnProbeCount(KLIX_HANDLE, int, void*) { ++g_countEvents; }
}  // namespace

// Against the probe library: it reports event 0 from its own thread while
// holding its enumeration lock, just as this thread's KLIX_GetDeviceCount
// starts listing. Both finish.
SCENARIO(event_under_library_lock) {
    KLIX_HANDLE device = OpenAt(0);
    CHECK_EQ(Listed(), 1);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnProbeCount), nullptr), 0);
    HMODULE probe = GetModuleHandleA("IBScanUltimate.dll");
    using Trap = int(IBSU_CALL*)(void);
    Trap arm = ProcAs<Trap>(GetProcAddress(probe, "PROBE_ArmEnumerationTrap"));
    Trap join = ProcAs<Trap>(GetProcAddress(probe, "PROBE_JoinEnumerationTrap"));
    CHECK(arm && join);
    if (!arm || !join) return;
    CHECK_EQ(arm(), 0);
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 1);
    CHECK_EQ(join(), 0);
    CHECK_EQ(g_countEvents.load(), 1);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
}

// No memory for the registry (KLIX.env TEST / FAILALLOC=1): -2, and the
// next call, with memory, loads.
SCENARIO(no_memory_registry) {
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), KLIX_ERR_NO_MEMORY);
    CHECK_EQ(count, -1);
    CHECK_EQ(Listed(), 1);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// No memory for the device object (FAILALLOC=2; the registry is the first
// tracked block): -2, no handle, nothing opened; then an open works.
SCENARIO(no_memory_open) {
    CHECK_EQ(Listed(), 1);
    ClearJournal();
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), KLIX_ERR_NO_MEMORY);
    CHECK(device == nullptr);
    CHECK_EQ(JournalLines("IBSU_OpenDevice("), 0);
    device = OpenAt(0);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// No memory for the object of a scanner the library opened by itself
// (FAILALLOC=2): -2 and no handle once; asked again, the object comes.
SCENARIO(no_memory_init_progress) {
    CHECK_EQ(Listed(), 1);
    CHECK_EQ(AsyncOpen(0), 0);
    int noMemory = 0;
    KLIX_HANDLE device = nullptr;
    for (int i = 0; i < 500 && !device; ++i) {
        BOOL complete = 0;
        int progress = 0;
        const int status = KLIX_BGetInitProgress(0, &complete, &device, &progress);
        if (status == KLIX_ERR_NO_MEMORY) {
            ++noMemory;
            CHECK(device == nullptr);
        } else {
            CHECK_EQ(status, 0);
        }
        if (!device) Sleep(10);
    }
    CHECK_EQ(noMemory, 1);
    CHECK(device != nullptr);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// No memory for the version information (FAILALLOC=1, FAILALLOCCOUNT=n):
// -2 for n calls, then the version.
SCENARIO(no_memory_version) {
    const int failing = args.empty() ? 1 : std::atoi(args[0].c_str());
    char record[256];
    for (int i = 0; i < failing; ++i) CHECK_EQ(KLIX_GetSDKVersion(record), KLIX_ERR_NO_MEMORY);
    CHECK_EQ(KLIX_GetSDKVersion(record), 0);
    CHECK(record[0] != '\0');
    CHECK_EQ(KLIX_GetSDKVersion(nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
}

namespace {
std::atomic<int> g_throws{0};
void WINAPI ThrowingCount(KLIX_HANDLE, void*, int) {
    ++g_throws;
    throw std::runtime_error("client fault");
}
void WINAPI ThrowingDeviceCount(KLIX_HANDLE, int, void*) {
    ++g_throws;
    throw std::runtime_error("client fault");
}
}  // namespace

// A client callback that throws: the exception stops in KLIXu, the library's
// thread goes on delivering.
SCENARIO(client_throws) {
    KLIX_HANDLE device = OpenAt(0);
    CHECK_EQ(KLIX_RegisterCallbacks(device, 7, reinterpret_cast<void*>(&ThrowingCount), nullptr), 0);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&ThrowingDeviceCount), nullptr), 0);
    CHECK_EQ(Sim().IBSIM_FireFingerCount(0, 1), 0);
    CHECK_EQ(Sim().IBSIM_FireFingerCount(0, 2), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(g_throws.load(), 3);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Threads inside KLIX_ calls (log, tracker and registry busy) when the host
// ends the process: the process ends, with the exit code it asked for.
SCENARIO(exit_during_calls) {
    const int threads = args.empty() ? 4 : std::atoi(args[0].c_str());
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE device = OpenAt(0);
    std::atomic<long> calls{0};
    for (int t = 0; t < threads; ++t) {
        std::thread([device, &calls] {
            char record[256];
            char serial[142];
            for (;;) {
                int count = 0;
                KLIX_GetDeviceCount(&count);
                KLIX_GetSDKVersion(record);
                KLIX_IsDeviceOpened(device);
                KLIX_GetDeviceSerial(0, serial);
                calls.fetch_add(1);
            }
        }).detach();
    }
    while (calls.load() < 20L * threads) Sleep(1);
    std::printf("exiting after %ld calls\n", calls.load());
    std::fflush(stdout);
    ExitProcess(7);
}

// Nothing but attach and detach (the settings are read at attach).
SCENARIO(attach_only) {}
