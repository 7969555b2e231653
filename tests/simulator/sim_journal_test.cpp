// The journal of calls (memory and file) and injected faults.
#include <gtest/gtest.h>

#include "sim_lib.h"

namespace {

// Serves only as a valid address to register; no test here fires its event.
void WINAPI Ignore(int, void*, int) {}

// Makes accepted and refused calls in a fixed order, then compares the whole journal as one text.
// A new call added here needs its line at the same place in the expected text.
TEST(SimJournal, OneLinePerCallWithArgumentsAndStatusInMemoryAndFile) {
    SimLib lib;
    int count = 0;
    char info[IBSU_DEVICE_INFO_SIZE];
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    // The quotes inside the key check the escaping: each one is written with a backslash before
    // it.
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(0, "key \"1\"", info), 0);
    const int h = lib.Open();
    // The expected text contains the handle as a plain 1, so any other value would make the
    // comparison below meaningless.
    ASSERT_EQ(h, 1);
    ASSERT_EQ(lib.IBSU_SetLEDs(h, 0x00080010), 0);
    ASSERT_EQ(lib.IBSU_SetProperty(h, 26, "TRUE"), 0);
    // Only its address is used. The journal writes "ctx" and "fn" instead of addresses, so the
    // text is the same on each run.
    int x = 7;
    ASSERT_EQ(lib.IBSU_RegisterCallbacks(h, 7, reinterpret_cast<void*>(&Ignore), &x), 0);
    EXPECT_EQ(lib.IBSU_RegisterCallbacks(h, 6, nullptr, nullptr), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.IBSU_GetProperty(h, 0, nullptr), IBSIM_ERR_INVALID_PARAM);
    // Covers how decimals are written: 500.0 appears as 500, while 500.5 keeps its fraction.
    ASSERT_EQ(lib.IBSU_SaveBitmapMem(nullptr, 1, 1, 1, 500.0, 500.5, nullptr, 0, 10, 10, 255), IBSIM_ERR_INVALID_PARAM);
    ASSERT_EQ(lib.SetRoll(0, 2), 0);  // test controls are not journalled
    ASSERT_EQ(lib.IBSU_CloseDevice(h), 0);
    const std::string expected =
        "IBSU_GetDeviceCount(out) = 0\n"
        "RESERVED_GetDeviceInfo(0, \"key \\\"1\\\"\", out) = 0\n"
        "IBSU_OpenDevice(0, out) = 0\n"
        "IBSU_SetLEDs(1, 0x00080010) = 0\n"
        "IBSU_SetProperty(1, 26, \"TRUE\") = 0\n"
        "IBSU_RegisterCallbacks(1, 7, fn, ctx) = 0\n"
        "IBSU_RegisterCallbacks(1, 6, NULL, NULL) = -1\n"
        "IBSU_GetProperty(1, 0, NULL) = -1\n"
        "IBSU_SaveBitmapMem(NULL, 1, 1, 1, 500, 500.5, NULL, 0, 10, 10, 255) = -1\n"
        "IBSU_CloseDevice(1) = 0\n";
    EXPECT_EQ(lib.Journal(), expected);
    // Written through to the file before each call returned.
    EXPECT_EQ(lib.JournalFile(), expected);
    ASSERT_EQ(lib.ClearJournal(), 0);
    EXPECT_EQ(lib.Journal(), "");
    EXPECT_EQ(lib.JournalFile(), "");
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(lib.JournalFile(), "IBSU_GetDeviceCount(out) = 0\n");
    // GetJournal copies at most size - 1 bytes and reports the whole length.
    char small[8];
    // The one remaining line has 28 characters and a line feed, so 29 is reported although only 7
    // characters fit beside the terminator.
    EXPECT_EQ(lib.GetJournal(small, sizeof small), 29);
    EXPECT_STREQ(small, "IBSU_Ge");
    // A size of 0 is refused with a real buffer, while SimLib::Journal uses a null buffer with
    // size 0 to ask for the length.
    EXPECT_EQ(lib.GetJournal(small, 0), IBSIM_ERR_INVALID_PARAM);
}

TEST(SimJournal, AFirstCallRefusedAtOnceIsInTheFileToo) {
    SimLib lib;
    // Nothing was called through the library before this, so the file has to receive its line even
    // when the very first call fails on its argument.
    EXPECT_EQ(lib.IBSU_GetDeviceCount(nullptr), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.JournalFile(), "IBSU_GetDeviceCount(NULL) = -1\n");
}

TEST(SimJournal, TextsWithoutTerminatorAreCutInTheJournal) {
    SimLib lib;
    const int h = lib.Open();
    char value[IBSU_PROPERTY_VALUE_MAX];
    // Fills the whole array and leaves no zero byte, so the library must stop at its own limit.
    std::fill(value, value + sizeof value, 'A');
    EXPECT_EQ(lib.IBSU_SetProperty(h, 26, value), IBSIM_ERR_INVALID_PARAM);
    // The journal shows 100 characters, closes the quote and adds three dots to mark the cut.
    EXPECT_NE(lib.Journal().find("IBSU_SetProperty(1, 26, \"" + std::string(100, 'A') + "\"...) = -1\n"),
              std::string::npos)
        << lib.Journal();
}

TEST(SimFaults, AnEntryPointAnswersWithTheChosenStatusAndDoesNothing) {
    SimLib lib;
    const int h = lib.Open();
    ASSERT_EQ(lib.IBSU_SetLEDs(h, 0x10), 0);
    // The fault is set by the entry point's name and replaces its work; the call is still
    // journalled, with the chosen status.
    ASSERT_EQ(lib.SetFault("IBSU_SetLEDs", -4242), 0);
    EXPECT_EQ(lib.IBSU_SetLEDs(h, 0x20), -4242);
    uint32_t mask = 0;
    // Reads the mask through a test control, which takes the device index and not the handle.
    ASSERT_EQ(lib.GetLEDs(0, &mask), 0);
    EXPECT_EQ(mask, 0x10u);  // not applied
    EXPECT_NE(lib.Journal().find("IBSU_SetLEDs(1, 0x00000020) = -4242\n"), std::string::npos);
    // Status 0 removes the fault, so the next call does its real work again.
    ASSERT_EQ(lib.SetFault("IBSU_SetLEDs", 0), 0);
    EXPECT_EQ(lib.IBSU_SetLEDs(h, 0x20), 0);

    // An open that fails writes no handle; a close that fails leaves the device open.
    ASSERT_EQ(lib.SetFault("IBSU_OpenDevice", IBSIM_ERR_DEVICE_BUSY), 0);
    ASSERT_EQ(lib.SetFault("IBSU_CloseDevice", -99), 0);
    // Starts at -1, which shows afterwards that the failed open did not write to it.
    int other = -1;
    EXPECT_EQ(lib.IBSU_OpenDevice(0, &other), IBSIM_ERR_DEVICE_BUSY);
    EXPECT_EQ(other, -1);
    EXPECT_EQ(lib.IBSU_CloseDevice(h), -99);
    // Status 0 here means that the device is still open.
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), 0);
    ASSERT_EQ(lib.ClearFaults(), 0);
    EXPECT_EQ(lib.IBSU_CloseDevice(h), 0);
    EXPECT_EQ(lib.SetFault(nullptr, -1), IBSIM_ERR_INVALID_PARAM);
}

// Changes the count, a fault and the mode, then checks that Reset undoes each of them. The handle
// opened before it must be refused afterwards.
TEST(SimFaults, ResetReturnsToTheSettingsFile) {
    SimLib lib("DeviceCount=2\r\n");
    const int h = lib.Open();
    ASSERT_EQ(lib.SetDeviceCount(5), 0);
    ASSERT_EQ(lib.SetFault("IBSU_GetDeviceCount", -3), 0);
    ASSERT_EQ(lib.SetMode(IBSIM_MODE_AUTOMATIC), 0);
    ASSERT_EQ(lib.Reset(), 0);
    int count = 0;
    EXPECT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), IBSIM_ERR_INVALID_HANDLE);
    // The journal holds just the two calls made since Reset, so Reset empties it as well.
    EXPECT_EQ(lib.Journal(), "IBSU_GetDeviceCount(out) = 0\nIBSU_IsDeviceOpened(1) = -5\n");
    // Scripted again: a capture brings no event by itself.
    const int h2 = lib.Open();
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h2, 1, 500, 4), 0);
    Sleep(200);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int other = -1, roll = -1;
    ASSERT_EQ(lib.IBSU_BGetRollingInfo(h2, &other, &roll), 0);
    EXPECT_EQ(roll, 0);
}

}  // namespace
