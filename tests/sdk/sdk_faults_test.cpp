// Faults KLIXu must survive soundly: a failing or careless scanner library,
// no memory, the event-0 hand-over racing a close, a library reporting
// event 0 under its own lock, client callbacks that throw, and the host's
// exit while threads are inside KLIX_ calls.
#include <gtest/gtest.h>
#include "../common/debugger_capture.h"
#include "sdk_run.h"

using klixtest::CountOf;

namespace {

const std::string kFailOnPurpose = "[DYN_MEM_MGR][TEST] FAILALLOC: tracked allocation ";
const std::string kHeapExhausted = "[DYN_MEM_MGR][CRITICAL] I have no more HEAP. PROGRAM HALTED. - size:";

std::string FailAlloc(int first, int count = 1) {
    return "[TEST]\r\nFAILALLOC=" + std::to_string(first) + "\r\nFAILALLOCCOUNT=" + std::to_string(count) + "\r\n";
}

}  // namespace

// A failed open never closes the scanner whose handle the library left in
// the output (plain and extended open).
TEST(KlixuFaults, FailedOpenKeepsTheOtherScannerOpen) {
    for (const char* openEx : {"0", "1"}) {
        const ChildOutcome r = RunChild("open_fail_leaves_handle",
                                        ChildSetup().Options(std::string("[OPTION]\r\nOPENEX=") + openEx + "\r\n"));
        ExpectPassed(r);
        EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : device open fail -> delete device\r\n"), 1) << openEx;
        EXPECT_EQ(CountOf(r.log, "deviceIndex=1, FDevHandle=-1 \r\n"), 1) << openEx << r.log;
        EXPECT_EQ(CountOf(r.journal, kScannerClosed), 1) << openEx;
        EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1) << openEx;
    }
}

TEST(KlixuFaults, InitProgressHandsOutTheExistingObject) {
    const ChildOutcome r = RunChild("init_progress_one_owner");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_BGetInitProgress() : device object of handle "), 2);
    EXPECT_EQ(CountOf(r.log, "left the list"), 0);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 2);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuFaults, OneOffLibraryFailuresKeepTheListAndItsObjects) {
    const ChildOutcome r = RunChild("list_survives_one_off_failures");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : IBSU_GetDeviceCount failed (-12)\r\n"), 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : list kept (-12)\r\n"), 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : open device 0 not readable, list kept\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetDeviceCount() ---->> : -12\r\n"), 3);
    // Only the unplug takes the object out of the list.
    EXPECT_EQ(CountOf(r.log, "left the list"), 1);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

// The event-0 client holds the object of a scanner that left while the
// main thread closes it: one close, one destruction, no use after it.
TEST(KlixuFaults, HandOverAndCloseAreExclusive) {
    for (const char* how : {"one", "all"}) {
        const ChildOutcome r = RunChild("hand_over_then_close", ChildSetup().Args(how));
        ExpectPassed(r);
        EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1) << how;
        EXPECT_EQ(CountOf(r.journal, kScannerClosed), 1) << how;
        EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1) << how;
        if (std::string(how) == "one") {
            EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_CloseDevice() : handle not known (closed already)\r\n"), 1);
        }
    }
}

TEST(KlixuStress, HandOverRacesCloses) {
    const int rounds = 150;
    const ChildOutcome r = RunChild("hand_over_race", ChildSetup().Args(std::to_string(rounds)).Timeout(240000));
    ExpectPassed(r);
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), rounds);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

// The library reports event 0 while holding its enumeration lock, as this
// thread starts listing: KLIXu never asks the library with its own lock
// held, so neither waits for the other.
TEST(KlixuFaults, EventZeroUnderTheLibrarysLockDoesNotDeadlock) {
    const ChildOutcome r =
        RunChild("event_under_library_lock", ChildSetup().VendorDll("klixu_probe_vendor.dll").Timeout(30000));
    ExpectPassed(r);
}

TEST(KlixuFaults, NoMemoryForTheRegistryIsMinus2) {
    const ChildOutcome r = RunChild("no_memory_registry", ChildSetup().Options(FailAlloc(1)));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kFailOnPurpose + "1 fails on purpose\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kHeapExhausted), 1);
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo() failed, no memory\r\n",
                                "[KLIX] LoadLibraryModule() ---->> : 0\r\n",
                                "[KLIX] KLIX_GetDeviceCount() ---->> : -2\r\n",
                                "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()\r\n"}))
        << r.log;
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuFaults, NoMemoryForADeviceObjectIsMinus2) {
    const ChildOutcome r = RunChild("no_memory_open", ChildSetup().Options(FailAlloc(2)));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kFailOnPurpose + "2 fails on purpose\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : new TIBScanIF failed, no memory\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuFaults, NoMemoryForAnInitProgressObjectIsMinus2Once) {
    const ChildOutcome r = RunChild("no_memory_init_progress", ChildSetup().Options(FailAlloc(2)));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_BGetInitProgress() : new TIBScanIF failed, no memory\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

// KLIX_GetSDKVersion's failures end with the exit line and their status.
TEST(KlixuFaults, NoMemoryForTheVersionIsMinus2WithItsExitLine) {
    const ChildOutcome r = RunChild("no_memory_version", ChildSetup().Options(FailAlloc(1, 3)).Args("3"));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kFailOnPurpose), 3);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetSDKVersion() : no memory for the version information\r\n"), 3);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetSDKVersion() ---->> : -2\r\n"), 3);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetSDKVersion() ---->> : 0\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetSDKVersion() ---->> : -8\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_GetSDKVersion() ----<<\r\n"), 5);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

// Without the test key the hook is off.
TEST(KlixuFaults, AllocationHookIsOffWithoutItsKey) {
    const ChildOutcome r = RunChild("no_memory_version", ChildSetup().Args("0"));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kFailOnPurpose), 0);
    EXPECT_EQ(CountOf(r.log, kHeapExhausted), 0);
}

// KLIXu's heap fails at every allocation of each export in turn (its
// containers and strings throw std::bad_alloc): always a status, -2 or the
// normal one, nothing left half made, and all tracked blocks released.
TEST(KlixuFaults, NoHeapAtAnyAllocationGivesMinus2) {
    const ChildOutcome r = RunChild("no_heap_sweep", ChildSetup().Timeout(240000));
    ExpectPassed(r);
    std::printf("%s", r.output.c_str());
    EXPECT_GT(CountOf(r.log, "() : no memory\r\n"), 0);
    EXPECT_EQ(CountOf(r.log, "unexpected exception"), 0);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuFaults, ClientCallbackExceptionsStayInKlixu) {
    const ChildOutcome r = RunChild("client_throws");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "the client callback threw an exception, ignored\r\n"), 3) << r.log;
}

// A DEBUGPATH that is refused is reported with the library's tag (to the
// debugger output: there is no log folder then).
TEST(KlixuFaults, RefusedDebugPathLineCarriesTheTag) {
    klixtest::ScenarioSetup s;
    s.files = {"KLIXu.dll", "klixu_scenarios.exe"};
    s.env = "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=C:\\" + std::string(297, 'p') + "\r\n";
    klixtest::ScenarioDir dir(s);
    const DebugCapture cap = RunUnderDebugger(dir.Path(), "\"" + dir.Path() + "klixu_scenarios.exe\" attach_only", 60000);
    ASSERT_TRUE(cap.started);
    EXPECT_FALSE(cap.timedOut);
    int refused = 0;
    for (const std::string& line : cap.strings)
        if (line.find("] [KLIX] ReadDebugSettings() : DEBUGPATH refused, 300 characters (at most 255)\n") == 13)
            ++refused;
    EXPECT_EQ(refused, 1);
}

// Threads inside KLIX_ calls when the host calls ExitProcess: the process
// ends with its exit code, log on (with and without a folder) or off.
TEST(KlixuFaults, ExitDuringCallsEndsTheProcess) {
    struct Case {
        const char* name;
        ChildSetup setup;
    };
    const Case cases[] = {
        {"log with a folder", ChildSetup()},
        {"log without a folder", ChildSetup().NoLog().Options("[DEBUG]\r\nDEBUGPRINT=1\r\n")},
        {"log off", ChildSetup().NoLog()},
    };
    const int runs = 5;
    for (const Case& c : cases) {
        int ended = 0;
        for (int i = 0; i < runs; ++i) {
            ChildSetup setup = c.setup;
            const ChildOutcome r = RunChild("exit_during_calls", setup.Args("4").Timeout(30000));
            EXPECT_FALSE(r.timedOut) << c.name << ", run " << i;
            // Wine itself sometimes aborts the teardown of a process whose
            // threads it ended inside file calls (an assertion of its file
            // descriptor cache): the process did end, not in KLIXu. Any other
            // end than exit code 7 is a failure. Wine prints the assertion
            // to its own error output, which is mostly not the child's
            // captured output (the C library words it in the locale Wine
            // runs in: "Assertion ... failed", "assertion ... 실패"), and the
            // process then ends with status 0x80000101 (seen with that line
            // in every such run).
            const int kWineAbortStatus = static_cast<int>(0x80000101u);
            const bool wineAbort = r.exitCode == kWineAbortStatus ||
                                   r.output.find("server_get_unix_fd: Assertion") != std::string::npos ||
                                   r.output.find("server_get_unix_fd: assertion") != std::string::npos;
            EXPECT_TRUE(r.exitCode == 7 || wineAbort) << c.name << ", run " << i << ": " << r.exitCode << " "
                                                      << r.output;
            if (wineAbort) std::printf("%s, run %d: Wine aborted the teardown\n", c.name, i);
            ended += !r.timedOut && (r.exitCode == 7 || wineAbort);
        }
        std::printf("%s: %d of %d runs ended\n", c.name, ended, runs);
    }
}
