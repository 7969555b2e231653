// Module lifecycle of KLIXu across attach and detach: the scanner library
// file absent, junk or incomplete; LoadLibraryModule twice; the tracked
// memory report; DRYMODE and OPENEX; the public header from C.
#include <gtest/gtest.h>
#include "KLIX_API.h"
#include "sdk_run.h"

using klixtest::CountOf;
using klixtest::Vendor;

namespace {

// Reads the number right after the first occurrence of the label: "library calls: 12" gives 12. A
// missing label gives -1, and a label without digits after it gives 0, so a lower bound on the
// result catches both.
int PrintedNumber(const std::string& output, const std::string& label) {
    const size_t at = output.find(label);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size());
}

}  // namespace

TEST(KlixuLifecycle, VendorFileAbsentGivesFalseAndMinus10Everywhere) {
    const ChildOutcome r = RunChild("vendor_unusable", ChildSetup().Vendor(Vendor::None).Args("-10"));
    ExpectPassed(r);
    const int calls = PrintedNumber(r.output, "library calls: ");
    ASSERT_GT(calls, 10);
    // LoadLibraryModule itself, each library-wide call, and KLIX_CloseDevice try again.
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() : DLL file not found !!!\r\n"), calls + 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() ---->> : 0\r\n"), calls + 2);
    EXPECT_EQ(CountOf(r.log, "new TIBScanDeviceInfo()"), 0);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_CloseDevice() : DLL file loading fail\r\n"), 1);
    // KLIX_UnloadLibrary never loads.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] KLIX_UnloadLibrary() ----<<", "[KLIX] UnloadLibraryModule() ----<<",
                                "[KLIX] UnloadLibraryModule() ---->>", "[KLIX] KLIX_UnloadLibrary() ---->>"}));
}

// A file that is there but cannot serve: no DLL, a library lacking the entry
// points to list, open and close scanners, a library of the other width.
// Each is its own status, LoadLibraryModule is false and no registry is
// kept (every call tries again, the file may have been replaced), and the
// log names the cause.
TEST(KlixuLifecycle, UnusableLibraryGivesFalseAndItsOwnStatusEverywhere) {
    struct Case {
        const char* name;
        ChildSetup setup;
        int status;
        std::string cause;  // in KLIXu's line of the load
    };
    const std::string otherWidth = sizeof(void*) == 8 ? "32-bit DLL, KLIXu.dll a 64-bit one" : "64-bit DLL, KLIXu.dll a 32-bit one";
    const Case cases[] = {
        {"junk", ChildSetup().Vendor(Vendor::Junk), KLIX_ERR_LIBRARY_NOT_LOADABLE,
         "cannot be loaded (no DLL of either width, system error "},
        {"missing names", ChildSetup().VendorDll("klixu_partial_vendor.dll"), KLIX_ERR_LIBRARY_INCOMPLETE,
         "IBScanUltimate.dll lacks IBSU_OpenDevice, IBSU_CloseDevice -> not used (-253)\r\n"},
        {"other width", ChildSetup().VendorDll(sizeof(void*) == 8 ? "..\\..\\i686\\bin\\IBScanUltimate.dll"
                                                                  : "..\\..\\x86_64\\bin\\IBScanUltimate.dll"),
         KLIX_ERR_LIBRARY_WRONG_WIDTH, "IBScanUltimate.dll is a " + otherWidth + " -> not loaded (-252)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildSetup setup = c.setup;
        const ChildOutcome r = RunChild("vendor_unusable", setup.Args(std::to_string(c.status)));
        ExpectPassed(r);
        const int calls = PrintedNumber(r.output, "library calls: ");
        ASSERT_GT(calls, 10);
        const std::string refused = "[KLIX] LoadLibraryModule() : the scanner library cannot be used (" +
                                    std::to_string(c.status) + ")\r\n";
        EXPECT_EQ(CountOf(r.log, refused), calls + 2) << r.log;
        EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() ---->> : 0\r\n"), calls + 2);
        EXPECT_EQ(CountOf(r.log, c.cause), calls + 2) << r.log;
        EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()"), 0);
        // Each refused registry was destroyed again: nothing is left.
        EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1) << r.log;
    }
}

TEST(KlixuLifecycle, LoadLibraryModuleTwiceMakesOneRegistry) {
    const ChildOutcome r = RunChild("load_twice");
    ExpectPassed(r);
    // The second load must find the first registry, and after an unload a new load must make a
    // fresh one. The order matters, since the counts below would also fit a registry replaced
    // while still in use.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()",
                                "[KLIX] LoadLibraryModule() : g_IBScanDeviceInfo is not NULL",
                                "[KLIX] UnloadLibraryModule() : delete g_IBScanDeviceInfo",
                                "[KLIX] UnloadLibraryModule() ----<<\r\n", "[KLIX] UnloadLibraryModule() ---->>\r\n",
                                "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()",
                                "[KLIX] UnloadLibraryModule() : delete g_IBScanDeviceInfo"}));
    EXPECT_EQ(CountOf(r.log, "new TIBScanDeviceInfo()"), 2);
    EXPECT_EQ(CountOf(r.log, "delete g_IBScanDeviceInfo"), 2);
    // The second UnloadLibraryModule finds no registry: its two lines only.
    const size_t second = Find(r.log, "[KLIX] UnloadLibraryModule() ----<<", Find(r.log, "delete g_IBScanDeviceInfo"));
    const std::string exitLine = "[KLIX] UnloadLibraryModule() ---->>";
    // The offset of 10 steps over the 7 characters of the tag at the position found, so the search
    // lands on the following log line and not on the same one again.
    const size_t next = Find(r.log, "[KLIX] ", second + 10);
    EXPECT_EQ(r.log.compare(next, exitLine.size(), exitLine), 0) << r.log;
}

// The host ends with the scanner still open (as the tool does without
// MAIN_Exit): the system frees the registry and the device object with the
// process, so the report counts them in one line instead of listing them as
// if they leaked.
TEST(KlixuLifecycle, AttachLogsThePathAndProcessExitCountsTheBlocksLeft) {
    const ChildOutcome r = RunChild("leave_open");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] Init() ----<< Module name = " + r.folder + "KLIXu.dll\r\n"), 1);
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] Shutdown() ----<<\r\n", "[KLIXu.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=2\r\n",
                                "[KLIXu.dll][DYN_MEM_MGR][PRINT] process exit: 2 block(s) still in use, freed by the "
                                "system with the process\r\n",
                                "[KLIX] Shutdown() ---->>\r\n"}));
    EXPECT_EQ(LinesWith(r.log, "[KLIXu.dll][DYN_MEM_MGR][PRINT][").size(), 0u) << r.log;
    EXPECT_EQ(CountOf(r.log, "uKLIX_API (263)"), 0);  // the version block was released
}

// A library lacking only names it does not need to list, open and close is
// used; a call through a missing name gives -3.
TEST(KlixuLifecycle, MissingOtherNamesAnswerMinus3) {
    const ChildOutcome r = RunChild("missing_other_names", ChildSetup().VendorDll("klixu_probe_vendor.dll"));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_FreeMemory() ---->> : -3\r\n"), 1) << r.log;
}

TEST(KlixuLifecycle, CleanSequenceLeavesNothingAlive) {
    const ChildOutcome r = RunChild("clean_exit");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
    EXPECT_EQ(LinesWith(r.log, "[KLIXu.dll][DYN_MEM_MGR][PRINT][").size(), 0u);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.journal, kScannerClosed), 1);
    EXPECT_EQ(CountOf(r.journal, "IBSU_UnloadLibrary() = 0"), 1);
    // Devices are closed while the scanner library is still loaded, and the registry is deleted
    // last, before the exit line.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] KLIX_UnloadLibrary() ----<<", "[KLIX] KLIX_UnloadLibrary : CloseAllDevice()",
                                "[KLIX] KLIX_UnloadLibrary : IBSU_UnloadLibrary()",
                                "[KLIX] UnloadLibraryModule() : delete g_IBScanDeviceInfo",
                                "[KLIX] KLIX_UnloadLibrary() ---->>"}));
}

TEST(KlixuLifecycle, DryModeIsSentAfterOpenAndReadAgainBeforeEachCapture) {
    const ChildOutcome r = RunChild("dry_mode", ChildSetup().Options("[OPTION]\r\nDRYMODE=1\r\n"));
    ExpectPassed(r);
    // The value goes from TRUE to FALSE and back to TRUE, each time ahead of the capture call it
    // applies to. A value remembered from the open would fail at the FALSE.
    EXPECT_TRUE(InOrder(r.journal, {"IBSU_OpenDevice(0, out) = 0", ", 26, \"TRUE\") = 0",
                                    ", 26, \"FALSE\") = 0", "IBSU_BeginCaptureImage(",
                                    ", 26, \"TRUE\") = 0", "IBSU_TakeResultImageManually(",
                                    ", 26, \"TRUE\") = 0", "IBSU_BeginCaptureImage("}))
        << r.journal;
    // One after the open and one before each of the three captures; InOrder alone would let extra
    // calls pass.
    EXPECT_EQ(CountOf(r.journal, "IBSU_SetProperty("), 4);
}

TEST(KlixuLifecycle, OpenExIsReadAtAttachOnly) {
    for (const char* openEx : {"0", "1"}) {
        // The value goes in twice: as the setting KLIXu reads, and as an argument that tells the
        // scenario which case it is in.
        const ChildOutcome r =
            RunChild("open_device", ChildSetup().Options(std::string("[OPTION]\r\nOPENEX=") + openEx + "\r\n").Args(openEx));
        ExpectPassed(r);
        std::string folder = r.folder;  // as the journal quotes it
        std::string quoted;
        for (char c : folder) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
        if (openEx[0] == '1') {
            EXPECT_EQ(CountOf(r.journal, "IBSU_OpenDeviceEx(0, \"" + quoted + "\", 0, out) = 0"), 1) << r.journal;
            // The other open function must stay unused, which rules out a second attempt through
            // it.
            EXPECT_EQ(CountOf(r.journal, "IBSU_OpenDevice("), 0);
            EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDeviceEx()\r\n"), 1);
        } else {
            EXPECT_EQ(CountOf(r.journal, "IBSU_OpenDevice(0, out) = 0"), 1) << r.journal;
            EXPECT_EQ(CountOf(r.journal, "IBSU_OpenDeviceEx("), 0);
            EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDevice()\r\n"), 1);
        }
    }
}

TEST(KlixuLifecycle, PublicHeaderWorksFromC) {
    // The calls from C happen inside the scenario, so its result is all there is to check here.
    const ChildOutcome r = RunChild("c_header");
    ExpectPassed(r);
}
