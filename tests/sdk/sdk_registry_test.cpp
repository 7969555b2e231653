// The device registry of KLIXu against the simulator: index mapping,
// serial texts, descriptions, the library-wide events, the access texts
// and the statuses KLIXu makes itself.
#include <gtest/gtest.h>
#include "sdk_run.h"

using klixtest::CountOf;

// An index that maps to no scanner of the library must fail before the library's open, and the
// device object already made for it is deleted again; the log shows three such opens.
TEST(KlixuRegistry, UnreadableScannerShiftsTheDeviceIndices) {
    const ChildOutcome r = RunChild("index_mapping");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : realDeviceIndex is -1 -> delete device\r\n"), 3);
    // The text stops at the handle because its value is not fixed; what counts is that exactly one
    // open went to library index 2.
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanIF::IBSU_OpenDevice() : deviceIndex=2, FDevHandle="), 1);
}

TEST(KlixuRegistry, SerialTextsModelCodesAndExactLookup) {
    const ChildOutcome r = RunChild("serial_texts");
    ExpectPassed(r);
    // Texts of the scanner library never act as format strings in the log.
    EXPECT_EQ(CountOf(r.log, "%n"), 0);
}

// Lookup by serial alone would mix up the two scanners. Both objects must last until
// CloseAllDevice, which deletes index 0 and index 1 once each, and neither may be logged as having
// left the list.
TEST(KlixuRegistry, ScannersWithTheSameSerialKeepTheirObjects) {
    const ChildOutcome r = RunChild("same_serial");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = 0\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = 1\r\n"), 1);
    EXPECT_EQ(CountOf(r.log, "left the list"), 0);
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 2);
}

TEST(KlixuRegistry, DescriptionOnlyOfOpenScannersAndOnly648Bytes) {
    const ChildOutcome r = RunChild("description");
    ExpectPassed(r);
}

TEST(KlixuRegistry, InitProgressMapsTheIndexAndReleaseWithoutEntryAsksNobody) {
    const ChildOutcome r = RunChild("init_progress");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.journal, "IBSU_RegisterCallbacks(0, 8, fn, ctx) = 0"), 1);
}

TEST(KlixuRegistry, InitProgressOpenMakesAListedDeviceObject) {
    const ChildOutcome r = RunChild("init_progress_open");
    ExpectPassed(r);
    EXPECT_EQ(CountOf(r.log, kNoLiveBlocks), 1);
    EXPECT_EQ(CountOf(r.log, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = 0\r\n"), 1);
    // The detach report lists a block still in use with the place that allocated it, so no such
    // line means this one was released.
    EXPECT_EQ(CountOf(r.log, "]uKLIX_API (612)=0x"), 0);
    EXPECT_EQ(CountOf(r.journal, kScannerClosed), 1);
}

TEST(KlixuRegistry, NullHandlesAndOccupiedOutputsAreMinus8) {
    const ChildOutcome r = RunChild("null_handles");
    ExpectPassed(r);
    // The blank before the line end is part of the logged text; without it the count would be 0.
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_OpenDevice() : IBSU_ERR_INVALID_ACCESS_POINTER \r\n"), 2);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_CloseDevice() : Invalid handle\r\n"), 1);
}

TEST(KlixuRegistry, FailedOpenLeavesNoDeviceObject) {
    const ChildOutcome r = RunChild("open_fails");
    ExpectPassed(r);
    EXPECT_TRUE(InOrder(r.log, {"[KLIX] KLIX_OpenDevice() : call IBSU_OpenDevice()",
                                "[KLIX] KLIX_OpenDevice() : device open fail -> delete device",
                                kObjectDestroyed, "[KLIX] KLIX_OpenDevice() ---->>"}));
    // InOrder follows just one failed open; this count covers the whole run, in which two objects
    // are destroyed.
    EXPECT_EQ(CountOf(r.log, kObjectDestroyed), 2);
}

TEST(KlixuRegistry, PropertiesFrom200GoThroughTheReservedCallWithTheAccessText) {
    // The %s%n would be consumed or crash if a text were ever used as a format, so finding it
    // unchanged in the journal shows it was passed on as plain data.
    const std::string options =
        "[VENDOR]\r\nDEVICEINFOACCESS=info-%s%n-key\r\nPROPERTYACCESS=prop-%s%n-key\r\n";
    // The simulator has to expect the same texts, since it answers a different one with -17.
    const std::string sim = "DeviceInfoAccessText=info-%s%n-key\r\nPropertyAccessText=prop-%s%n-key\r\n";
    const ChildOutcome r = RunChild("property_routing", ChildSetup().Options(options).SimIni(sim));
    ExpectPassed(r);
    EXPECT_NE(r.output.find("reserved=0"), std::string::npos) << r.output;
    // Both sides of the limit: 199 and -1 are answered with -14, while 200 carries the access text
    // and gives 0.
    EXPECT_EQ(CountOf(r.journal, ", 199, \"a\") = -14"), 1) << r.journal;
    EXPECT_EQ(CountOf(r.journal, ", \"prop-%s%n-key\", 200, \"b\") = 0"), 1);
    EXPECT_EQ(CountOf(r.journal, ", -1, \"c\") = -14"), 1);
    // Read for the list, and before and after the open: the scanner opened is the one named.
    EXPECT_EQ(CountOf(r.journal, "RESERVED_GetDeviceInfo(0, \"info-%s%n-key\", out) = 0"), 3);
    // The access texts never reach the log.
    EXPECT_EQ(CountOf(r.log, "-key"), 0);
    EXPECT_EQ(CountOf(r.log, "[KLIX] KLIX_SetProperty() ---->> : 0\r\n"), 2);
}

TEST(KlixuRegistry, AccessTextsComeFromTheSettingsWithDefaults) {
    // No [VENDOR] settings are written here, so KLIXu sends its default text; the simulator
    // expects "other" and refuses with -17, which leaves the default readable in the journal.
    const ChildOutcome info = RunChild("access_texts", ChildSetup().SimIni("DeviceInfoAccessText=other\r\n").Args("info"));
    ExpectPassed(info);
    // Asked by the count, and again by the open, which finds the list empty.
    EXPECT_EQ(CountOf(info.journal, "RESERVED_GetDeviceInfo(0, \"KLIX-DEVICE-INFO\", out) = -17"), 2) << info.journal;
    const ChildOutcome property =
        RunChild("access_texts", ChildSetup().SimIni("PropertyAccessText=other\r\n").Args("property"));
    ExpectPassed(property);
    EXPECT_EQ(CountOf(property.journal, ", \"KLIX-RESERVED-PROPERTY\", 200, \"b\") = -17"), 1) << property.journal;
    // The default text is kept out of the log just like a configured one, even when the call
    // fails.
    EXPECT_EQ(CountOf(property.log, "KLIX-RESERVED-PROPERTY"), 0);
}
