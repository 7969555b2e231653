// Device handles and events of KLIXu told truthfully: a handle names one
// open scanner, once; opens reach the scanner named while others come and
// go; no event reports a handle before its open returned; the client learns
// of each open scanner that leaves exactly once; callbacks may call back,
// and may hand their events to the window thread with SendMessage.
#include <gtest/gtest.h>
#include "sdk_run.h"

using klixtest::CountOf;

TEST(KlixuHandles, StaleHandlesReachNoScanner) {
    const ChildOutcome r = RunChild("stale_handles");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_CloseDevice() : handle not known (closed already)\r\n"), 5);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuHandles, HandleValuesAreNeverHandedOutTwice) {
    const ChildOutcome r = RunChild("handles_never_reused", ChildSetup().NoLog());
    ExpectPassed(r);
}

TEST(KlixuHandles, CloseWaitsForACallInsideTheLibrary) {
    const ChildOutcome r = RunChild("close_waits_for_calls");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 1);
}

TEST(KlixuHandles, OpenReachesTheScannerNamedWhileAnotherComesOrGoes) {
    const ChildOutcome r = RunChild("open_while_renumbered");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuHandles, InitProgressReportsTheScannerNamed) {
    const ChildOutcome r = RunChild("init_progress_while_renumbered", ChildSetup().SimIni("OpenDelayMs=0\r\n"));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuHandles, NoEventReportsAHandleBeforeItsOpenReturned) {
    const ChildOutcome r = RunChild("scanner_leaves_during_open");
    ExpectPassed(r);
    // Left after the library's open: its index names no scanner any more.
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : the scanner named is not listed -> device open fail\r\n"), 1);
    // Left once its object was recorded: the rebuild of event 0 saw it go.
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : the scanner left during the open -> delete device\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuHandles, OpenReachesTheScannerNamedWhenItsIndexChangesAroundTheLibrarysOpen) {
    const ChildOutcome r = RunChild("open_reaches_the_scanner_named");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : library index 1 was not the scanner named (open 0) -> delete "
                             "device, look it up again\r\n"),
              1);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuHandles, AnOpenScannersEntryDescribesItAfterARenumbering) {
    const ChildOutcome r = RunChild("description_follows_its_scanner");
    ExpectPassed(r);
}

TEST(KlixuNotices, AScannerWhoseRecordReadFailsOnceWhileAnotherLeavesStays) {
    const ChildOutcome r = RunChild("stays_when_its_record_read_fails");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : open device 1 not readable, list kept\r\n"), 1);
}

TEST(KlixuNotices, AnUnplugSeenBeforeTheClientRegisteredIsStillHandedOverOnce) {
    const ChildOutcome r = RunChild("notice_owed_from_before_the_client");
    ExpectPassed(r);
}

TEST(KlixuNotices, APlugInWhileTheListIsReadMakesNoOpenScannerLeave) {
    const ChildOutcome r = RunChild("plug_in_during_the_list_read");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : the list changed while it was read -> read again\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "left the list"), 0);
}

TEST(KlixuNotices, EveryOpenScannerThatLeavesIsHandedOverOnce) {
    const ChildOutcome r = RunChild("unplug_notice_once");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuStress, UnplugNoticesWhileAnotherThreadEnumerates) {
    const ChildOutcome r = RunChild("unplug_notice_race", ChildSetup().NoLog().Timeout(120000));
    ExpectPassed(r);
    std::printf("%s", r.output.c_str());
}

TEST(KlixuCallbacks, UnloadInsideACallbackIsRefusedAndTheLibraryStays) {
    const ChildOutcome r = RunChild("calls_inside_callbacks");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "() : called from inside a callback or a wait of KLIXu -> refused\r\n"), 8);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}

TEST(KlixuCallbacks, CallbacksThatSendToTheWindowThreadNeverDeadlock) {
    const ChildOutcome r = RunChild("callbacks_that_send", ChildSetup().Timeout(240000));
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
}
