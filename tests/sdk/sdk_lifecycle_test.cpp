// Module lifecycle of KLIXu across attach and detach: the scanner library
// file absent, junk or incomplete; LoadLibraryModule twice; the tracked
// memory report; DRYMODE and OPENEX; the public header from C.
#include <gtest/gtest.h>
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
    const ChildOutcome r = RunChild("vendor_absent", ChildSetup().Vendor(Vendor::None));
    ExpectPassed(r);
    const int calls = PrintedNumber(r.output, "library calls: ");
    // This has to be an ASSERT, because the counts below are built from the number. With a missing
    // label, calls would be -1 and the expected count a meaningless 1.
    ASSERT_GT(calls, 10);
    // LoadLibraryModule itself, each library-wide call, and KLIX_CloseDevice try again.
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() : DLL file not found !!!\r\n"), calls + 2);
    // Each failed try must also reach its exit line with 0, so this count equals the one above: 12
    // library calls would give 14 of both.
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() ---->> : 0\r\n"), calls + 2);
    // The missing file is noticed before a registry is made, so no try may leave one behind.
    EXPECT_EQ(CountOf(r.log, "new TIBScanDeviceInfo()"), 0);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_CloseDevice() : DLL file loading fail\r\n"), 1);
    // KLIX_UnloadLibrary never loads.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] KLIX_UnloadLibrary() ----<<", "[KLIX] UnloadLibraryModule() ----<<",
                                "[KLIX] UnloadLibraryModule() ---->>", "[KLIX] KLIX_UnloadLibrary() ---->>"}));
}

TEST(KlixuLifecycle, JunkVendorFileBindsNothing) {
    const ChildOutcome r = RunChild("junk_vendor", ChildSetup().Vendor(Vendor::Junk));
    ExpectPassed(r);
    // A junk file still exists, so the registry is made, unlike with an absent file. The failure
    // shows only later, when the open finds its new device object invalid and deletes it.
    EXPECT_EQ(CountOf(r.log, "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\r\n"), 1);
    // Closing all devices still runs to its log line with nothing bound, and reports -3 instead of
    // calling into the library.
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : IBSU_CloseAllDevice() = -3\r\n"), 2);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
}

TEST(KlixuLifecycle, LibraryMissingNamesAnswersMinus3AndCannotOpen) {
    const ChildOutcome r = RunChild("partial_vendor", ChildSetup().VendorDll("klixu_partial_vendor.dll"));
    ExpectPassed(r);
    // Some names are present here, yet each of the two opens must be turned down by the validity
    // check before a device is used.
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\r\n"), 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_FreeMemory() ---->> : -3\r\n"), 1);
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

TEST(KlixuLifecycle, AttachLogsThePathAndDetachReportsLiveBlocks) {
    const ChildOutcome r = RunChild("leave_open");
    ExpectPassed(r);
    // The folder is joined to the file name without a separator, so r.folder must end with a
    // backslash.
    EXPECT_EQ(CountOf(r.log, "[KLIX] Init() ----<< Module name = " + r.folder + "KLIXu.dll\r\n"), 1);
    // The report has to appear between the entry and exit lines of Shutdown, while the log is
    // still being written.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] Shutdown() ----<<\r\n", "[KLIXu.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=2\r\n",
                                "[KLIX] Shutdown() ---->>\r\n"}));
    // The second opening bracket after PRINT selects the entries for single blocks; the summary
    // line with CurMemAllocationCount has a space there and is not counted.
    const auto entries = LinesWith(r.log, "[KLIXu.dll][DYN_MEM_MGR][PRINT][");
    ASSERT_EQ(entries.size(), 2u) << r.log;
    // Together with the next check this accounts for both blocks of the summary, one entry each.
    EXPECT_EQ(CountOf(r.log, "]uKLIX_API (67)=0x"), 1);
    EXPECT_EQ(CountOf(r.log, "]uKLIX_API (482)=0x"), 1);
    EXPECT_EQ(CountOf(r.log, "uKLIX_API (263)"), 0);  // the version block was released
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
