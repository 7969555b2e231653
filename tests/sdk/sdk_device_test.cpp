// Device objects of KLIXu: forwarding, event forwarding word by word,
// callback registration, destruction, unplugged scanners, and the stress
// run with events firing while devices open and close.
#include <gtest/gtest.h>
#include <regex>
#include "sdk_run.h"

using klixtest::CountOf;

TEST(KlixuDevice, CallsReachTheScannerOfTheHandle) {
    const ChildOutcome r = RunChild("forwarding");
    ExpectPassed(r);
    // The trailing line break pins the whole value, so a longer number that merely starts with
    // -4242 would not match.
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_SetBeeper() ---->> : -4242\r\n"), 1);
}

TEST(KlixuDevice, EventsReachTheClientWithTheDeviceHandle) {
    const ChildOutcome r = RunChild("events");
    // ExpectPassed covers the delivery of the events inside the scenario; the journal count below
    // adds that no event was registered twice or left out.
    ExpectPassed(r);
    // One registration with the library per per-device event.
    for (int e : {1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13})
        EXPECT_EQ(CountOf(r.journal, ", " + std::to_string(e) + ", fn, ctx) = 0"), 1) << e;
}

TEST(KlixuDevice, EveryEventWordArrivesUnchanged) {
    // The probe library takes the scanner library's place here, and the comparison of the words is
    // left to the scenario, so its result is the whole verdict.
    const ChildOutcome r = RunChild("probe_words", ChildSetup().VendorDll("klixu_probe_vendor.dll"));
    ExpectPassed(r);
}

TEST(KlixuDevice, RegistrationTwiceReleaseUnregisteredAndStoredOnlyEvents) {
    const ChildOutcome r = RunChild("registration");
    ExpectPassed(r);
    // The total must be exactly five, so an erase too many fails as surely as a missing one.
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks -- found callback, Erase \r\n"), 1 + 4);
}

TEST(KlixuDevice, DestructionReleasesEachEventThenClosesThenUnloads) {
    const ChildOutcome r = RunChild("destruction");
    ExpectPassed(r);
    // The release of event 10 answers -1, yet the releases of 7 and 2 and the close must still
    // follow: a failed release may not cut the destruction short. The fragments leave out the
    // handle, whose value is not fixed here.
    EXPECT_TRUE(InOrder(r.output, {"IBSU_ReleaseCallbacks(", ", 6) = 0", "IBSU_ReleaseCallbacks(", ", 10) = -1",
                                   "IBSU_ReleaseCallbacks(", ", 7) = 0", "IBSU_ReleaseCallbacks(", ", 2) = 0",
                                   "IBSU_CloseDevice(", "IBSU_CloseAllDevice() = 0"}))
        << r.output;
    // The same destruction as KLIXu logs it. The destroyed line comes before the first release, so
    // it marks the start of the destructor and not its end; the registry's own close follows only
    // after the destructor's exit line.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = 0",
                                kObjectDestroyed,
                                "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ----<< event=6",
                                "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ----<< event=10",
                                "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ----<< event=7",
                                "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ----<< event=2",
                                "[KLIX] TIBScanIF::~TIBScanIF : IBSU_CloseDevice()",
                                "[KLIX] TIBScanIF::unload() ----<<", "[KLIX] TIBScanIF::~TIBScanIF() ---->>",
                                "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : IBSU_CloseAllDevice() = 0"}));
    // The second object: closed by KLIX_CloseDevice, then destroyed once;
    // the unload that follows finds nothing to destroy.
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 2);
    // The scanner is closed first, then its handle leaves the list, then the object dies, all
    // before KLIX_CloseDevice logs its exit.
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] KLIX_CloseDevice() ---<<", "[KLIX] TIBScanIF::IBSU_CloseDevice ----<<",
                                "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() : DEV_INST index = 0<<",
                                kObjectDestroyed, "[KLIX] KLIX_CloseDevice() --->>",
                                "[KLIX] KLIX_UnloadLibrary() ----<<"}));
    // One close for each of the two objects. The destructor has a close step of its own, so a
    // repeated close after KLIX_CloseDevice would show up as a third.
    EXPECT_EQ(CountOf(r.journal, kScannerClosed), 2);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuDevice, UnpluggedScannerWithoutClientKeepsTheHandleUntilClosed) {
    const ChildOutcome r = RunChild("unplug_rebuild");
    ExpectPassed(r);
    // Leaving the list is not the end of the object: the single destruction and the single close
    // below must still happen, and neither may happen twice.
    EXPECT_EQ(CountOf(r.log, "left the list"), 1);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.journal, kScannerClosed), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

// The scanner's identity at open and its leaving, each on one plain line;
// the scanner's own texts are written so that none can end the line, forge
// another or read as a format directive ('%', '"' and '\' as "\xNN").
TEST(KlixuDevice, OpenedAndLeftLinesNameTheScannerWithItsTextsMadeSafe) {
    const ChildOutcome r =
        RunChild("unplug_rebuild", ChildSetup().SimIni("DeviceCount=1\r\nDevice0=KOJAK|S%n\"q\\1|1\r\n"));
    ExpectPassed(r);
    const std::string safe = "S\\x25n\\x22q\\x5C1";
    const std::vector<std::string> opened = LinesWith(r.log, "scanner opened");
    ASSERT_EQ(opened.size(), 1u) << r.log;
    EXPECT_TRUE(std::regex_match(opened[0], std::regex(R"(\[\d\d:\d\d:\d\d:\d\d\d\] \[KLIX\] KLIX_OpenDevice\(\) : )"
                                                       R"(scanner opened : handle \w+, model "KOJAK", serial ")" +
                                                       std::regex_replace(safe, std::regex(R"(\\)"), R"(\\)") +
                                                       R"(" \(Quillomark_KJ_)" +
                                                       std::regex_replace(safe, std::regex(R"(\\)"), R"(\\)") +
                                                       R"(\), description ("[^"]*" ?)+\r?)")))
        << opened[0];
    EXPECT_EQ(CountOf(r.log, "] [KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner Quillomark_KJ_" + safe +
                                 " attached (model \"KOJAK\")\r\n"),
              1);
    EXPECT_EQ(CountOf(r.log, "] [KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner Quillomark_KJ_" + safe +
                                 " left (model \"KOJAK\", open)\r\n"),
              1);
    EXPECT_EQ(CountOf(r.log, "%n"), 0);
}

TEST(KlixuDevice, UnpluggedScannerWithoutEventClientIsDestroyedByCloseAll) {
    const ChildOutcome r = RunChild("unplug_no_client");
    ExpectPassed(r);
    // An object that has left the list has no index any more, so it goes through the detached
    // branch and not through "delete device index".
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete detached device\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuDevice, UnpluggedScannerIsHandedToTheEventClient) {
    const ChildOutcome r = RunChild("unplug_client");
    ExpectPassed(r);
    // Two objects die, but only one of them through the detached branch counted next; the other
    // must be destroyed on another path.
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete detached device\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuStress, EventsWhileRegisteringOpeningAndClosing) {
    // With no log there are no destructions or live blocks to count, so the verdict rests on the
    // scenario's own result and on its ending in time.
    const ChildOutcome r = RunChild("stress", ChildSetup().NoLog().Args("10").Timeout(120000));
    ExpectPassed(r);
    std::printf("%s", r.output.c_str());
}
