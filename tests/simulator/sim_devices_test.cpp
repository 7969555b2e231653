// Devices: listing and records, open and close, properties, plug and unplug.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

// Without any configuration the library shows one scanner. Its info record is two fixed fields,
// with the serial at offset 0 and the product at offset 128; the version record is also read as
// two texts 128 bytes apart. Access text "any" is accepted because none is configured.
TEST(SimDevices, DefaultIsOneKojakWithItsRecords) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    // Starts at a value the call can't report, so an output that was never written fails the
    // check.
    int count = -1;
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1);
    char info[IBSU_DEVICE_INFO_SIZE + 16];
    std::memset(info, 0x5A, sizeof info);
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(0, "any", info), 0);
    EXPECT_STREQ(info, "SIM1001");
    EXPECT_STREQ(info + 128, "KOJAK");
    for (size_t i = IBSU_DEVICE_INFO_SIZE; i < sizeof info; ++i) ASSERT_EQ(info[i], 0x5A) << "written past the record";
    char version[IBSU_VERSION_SIZE] = {};
    ASSERT_EQ(lib.IBSU_GetSDKVersion(version), 0);
    EXPECT_STREQ(version, "1.0.0.0");
    EXPECT_STREQ(version + 128, "1.0.0.0");
}

}  // namespace

namespace {

// What one product name must lead to. Width and height are texts because properties are read as
// texts. A ledType of 0 stands for a model without LEDs, whose LED calls must answer "not
// supported".
struct ModelCase {
    const char* product;
    const char* width;
    const char* height;
    bool fourFingers;
    int ledType;
    bool beeper;
};

class SimModels : public ::testing::TestWithParam<ModelCase> {};

// Puts the product into the second slot, so the info index, the open index and the slot passed to
// GetLEDs are all 1, and a mix-up with the default scanner in slot 0 would show. What the model
// reports as available must then agree with what the calls really accept.
TEST_P(SimModels, EachModelReportsItsSizeAndAbilities) {
    const ModelCase c = GetParam();
    SimLib lib(std::string("DeviceCount=2\r\nDevice1=") + c.product + "|77|1\r\n");
    int count = 0;
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    ASSERT_EQ(count, 2);
    char info[IBSU_DEVICE_INFO_SIZE] = {};
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(1, "", info), 0);
    EXPECT_STREQ(info, "77");
    EXPECT_STREQ(info + 128, c.product);
    const int h = lib.Open(1);
    char value[IBSU_PROPERTY_VALUE_MAX] = {};
    ASSERT_EQ(lib.IBSU_GetProperty(h, 0, value), 0);
    EXPECT_STREQ(value, c.product);
    ASSERT_EQ(lib.IBSU_GetProperty(h, 10, value), 0);
    EXPECT_STREQ(value, c.width);
    ASSERT_EQ(lib.IBSU_GetProperty(h, 11, value), 0);
    EXPECT_STREQ(value, c.height);
    // The question and its answer are separate: a type or resolution the model lacks still gives
    // status 0, with FALSE in the output. Resolution 1000 is refused in this way for each model in
    // the list.
    BOOL available = -1;
    ASSERT_EQ(lib.IBSU_IsCaptureAvailable(h, 4, 500, &available), 0);
    EXPECT_EQ(available != 0, c.fourFingers);
    ASSERT_EQ(lib.IBSU_IsCaptureAvailable(h, 1, 500, &available), 0);
    EXPECT_TRUE(available);
    ASSERT_EQ(lib.IBSU_IsCaptureAvailable(h, 1, 1000, &available), 0);
    EXPECT_FALSE(available);
    // On four-finger models this starts a capture that is never stopped, so the LED and beeper
    // calls below run during it. On the others the refusal must match the FALSE given above.
    EXPECT_EQ(lib.IBSU_BeginCaptureImage(h, 4, 500, 4), c.fourFingers ? 0 : IBSIM_ERR_CAPTURE_NOT_AVAILABLE);
    int ledType = -1, ledCount = -1;
    uint32_t operable = 0;
    ASSERT_EQ(lib.IBSU_GetOperableLEDs(h, &ledType, &ledCount, &operable), 0);
    EXPECT_EQ(ledType, c.ledType);
    // The rolled right thumb job of the capture layer (thumb's second bit and the rolled bit).
    EXPECT_EQ(lib.IBSU_SetLEDs(h, 0x00080010), c.ledType ? 0 : IBSIM_ERR_NOT_SUPPORTED);
    uint32_t mask = 0;
    // Without LEDs there is no mask to read back. With them, the mask is read once through the
    // handle and once through the simulator's own call, which takes the slot, and both must show
    // the same bits.
    if (c.ledType) {
        ASSERT_EQ(lib.IBSU_GetLEDs(h, &mask), 0);
        EXPECT_EQ(mask, 0x00080010u);
        ASSERT_EQ(lib.GetLEDs(1, &mask), 0);
        EXPECT_EQ(mask, 0x00080010u);
        EXPECT_EQ(lib.IBSU_SetLEDs(h, 0x00008000), IBSIM_ERR_INVALID_PARAM);  // not a finger's bit
        EXPECT_EQ(lib.IBSU_SetLEDs(h, 0x40002A80), 0);                         // right-hand slap
    }
    int beeper = 0;
    EXPECT_EQ(lib.IBSU_GetOperableBeeper(h, &beeper), c.beeper ? 0 : IBSIM_ERR_NOT_SUPPORTED);
    EXPECT_EQ(lib.IBSU_SetBeeper(h, 0, 2, 4, 0, 0), c.beeper ? 0 : IBSIM_ERR_NOT_SUPPORTED);
}

// The last entry is a made-up name: a product that isn't recognised must behave like the small
// two-finger models instead of failing.
INSTANTIATE_TEST_SUITE_P(Products, SimModels,
                         ::testing::Values(ModelCase{"KOJAK", "1600", "1500", true, 1, true},
                                           ModelCase{"FIVE-0", "1600", "1500", true, 0, false},
                                           ModelCase{"WATSON MINI", "800", "750", false, 0, false},
                                           ModelCase{"SHERLOCK", "800", "750", false, 0, false},
                                           ModelCase{"DANNO", "800", "750", false, 0, false},
                                           ModelCase{"COLUMBO", "800", "750", false, 0, false},
                                           ModelCase{"UNKNOWN SCANNER", "800", "750", false, 0, false}),
                         [](const ::testing::TestParamInfo<ModelCase>& i) {
                             // Test names may hold letters, digits and underscores, so "FIVE-0"
                             // becomes "FIVE_0". The names must also stay unique, so two products
                             // that differ only in punctuation would clash. The cast is needed
                             // because isalnum is undefined for negative char values.
                             std::string n = i.param.product;
                             for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

// The last field of a device line tells whether its record can be read: the 0 for Device1 turns
// the info call into "busy", though the scanner still counts as attached. Device2 has a serial of
// exactly 128 characters, the edge case for the fixed field.
TEST(SimDevices, UnreadableScannerAndFullWidthSerial) {
    const std::string serial128(128, 'S');
    SimLib lib("DeviceCount=3\r\nDevice0=WATSON|A|1\r\nDevice1=DANNO|B|0\r\nDevice2=FIVE|" + serial128 + "|1\r\n");
    char info[IBSU_DEVICE_INFO_SIZE + 8];
    EXPECT_EQ(lib.RESERVED_GetDeviceInfo(1, "", info), IBSIM_ERR_DEVICE_BUSY);
    std::memset(info, 0x5A, sizeof info);
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(2, "", info), 0);
    // A serial that fills its field has no terminator; the product follows at 128.
    EXPECT_EQ(std::string(info, 128), serial128);
    EXPECT_STREQ(info + 128, "FIVE");
    // The first byte behind the record must keep its fill, even with a serial that takes up its
    // whole field.
    EXPECT_EQ(info[IBSU_DEVICE_INFO_SIZE], 0x5A);
    EXPECT_EQ(lib.RESERVED_GetDeviceInfo(3, "", info), IBSIM_ERR_DEVICE_NOT_FOUND);
    // The unreadable one can still be opened (it is attached).
    int h = -1;
    EXPECT_EQ(lib.IBSU_OpenDevice(1, &h), 0);
}

// Each of the two access texts guards its own call, and a wrong one is answered with "access
// denied". A property stored the reserved way can then be read back by the ordinary call, which
// takes no access text.
TEST(SimDevices, AccessTextsWhenConfigured) {
    SimLib lib("DeviceInfoAccessText=info-key\r\nPropertyAccessText=prop-key\r\n");
    char info[IBSU_DEVICE_INFO_SIZE];
    EXPECT_EQ(lib.RESERVED_GetDeviceInfo(0, "wrong", info), IBSIM_ERR_ACCESS_DENIED);
    EXPECT_EQ(lib.RESERVED_GetDeviceInfo(0, "info-key", info), 0);
    const int h = lib.Open();
    EXPECT_EQ(lib.RESERVED_SetProperty(h, "wrong", 200, "x"), IBSIM_ERR_ACCESS_DENIED);
    EXPECT_EQ(lib.RESERVED_SetProperty(h, "prop-key", 200, "x"), 0);
    char value[IBSU_PROPERTY_VALUE_MAX] = {};
    ASSERT_EQ(lib.IBSU_GetProperty(h, 200, value), 0);
    EXPECT_STREQ(value, "x");
    EXPECT_EQ(lib.IBSU_SetProperty(h, 200, "y"), IBSIM_ERR_PROPERTY_UNKNOWN);  // reserved numbers only the reserved way
}

// Follows handles through their life: a second open of the same scanner is refused, a closed
// handle is dead at once, and reopening gives a different number, so stale handles can't reach the
// new session.
TEST(SimDevices, OpenAndCloseHandles) {
    SimLib lib("DeviceCount=2\r\n");
    int h = -1, h2 = -1, busy = -1;
    ASSERT_EQ(lib.IBSU_OpenDevice(0, &h), 0);
    EXPECT_GT(h, 0);  // 0 is the library-wide registrations' handle
    EXPECT_EQ(lib.IBSU_OpenDevice(0, &busy), IBSIM_ERR_DEVICE_BUSY);
    // A refused open must leave the caller's variable alone.
    EXPECT_EQ(busy, -1);
    ASSERT_EQ(lib.IBSU_OpenDeviceEx(1, "C:\\some\\folder\\", 0, &h2), 0);
    EXPECT_NE(h, h2);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), 0);
    char desc[IBSU_DEVICE_DESC_SIZE];
    ASSERT_EQ(lib.IBSU_GetDeviceDescription(1, desc), 0);
    EXPECT_STREQ(desc + 128, "WATSON MINI");
    ASSERT_EQ(lib.IBSU_CloseDevice(h), 0);
    EXPECT_EQ(lib.IBSU_CloseDevice(h), IBSIM_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), IBSIM_ERR_INVALID_HANDLE);
    int again = -1;
    ASSERT_EQ(lib.IBSU_OpenDeviceEx(0, nullptr, 0, &again), 0);
    EXPECT_NE(again, h);  // a new handle, the old one stays dead
    // Two scanners are open here, slot 0 as again and slot 1 as h2; both handles must be dead
    // afterwards.
    ASSERT_EQ(lib.IBSU_CloseAllDevice(), 0);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(again), IBSIM_ERR_INVALID_HANDLE);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h2), IBSIM_ERR_INVALID_HANDLE);
}

// Opens in the background and polls until the handle is there, while the progress events are
// recorded. Event 8 is registered on handle 0 and before the open starts, because the scanner has
// no handle of its own yet.
TEST(SimDevices, AsyncOpenReportsProgressThenTheHandle) {
    SimLib lib("Mode=automatic\r\nOpenDelayMs=300\r\n");
    Recorder rec;
    rec.Register(lib, 0, {8});
    ASSERT_EQ(lib.IBSU_AsyncOpenDevice(0), 0);
    BOOL complete = TRUE;
    // Together with complete = TRUE these are wrong on purpose: the first poll must overwrite them
    // with FALSE, -1 and a progress below 100. That poll has to happen within the 300 ms open
    // delay.
    int handle = 5, progress = -1;
    ASSERT_EQ(lib.IBSU_BGetInitProgress(0, &complete, &handle, &progress), 0);
    EXPECT_FALSE(complete);
    EXPECT_EQ(handle, -1);
    EXPECT_LT(progress, 100);
    // Up to 300 rounds of 10 ms, about 3 s, or ten times the configured delay.
    for (int i = 0; i < 300 && !complete; ++i) {
        Sleep(10);
        ASSERT_EQ(lib.IBSU_BGetInitProgress(0, &complete, &handle, &progress), 0);
    }
    ASSERT_TRUE(complete);
    EXPECT_EQ(progress, 100);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(handle), 0);
    ASSERT_TRUE(rec.WaitFor(8, 1, 5000));
    // Waits until the library has no more events to deliver; otherwise the last one recorded might
    // not yet be the 100.
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    const auto events = rec.Of(8);
    EXPECT_EQ(events.back().words[0], 100);
    // Progress must rise with every event, so a repeated value fails as well.
    for (size_t i = 1; i < events.size(); ++i) EXPECT_GT(events[i].words[0], events[i - 1].words[0]);
}

struct PropertyCase {
    int property;
    const char* value;
    int status;
};

// Reads the fixed properties, then tries writes and checks which are kept. A property can be
// readable and still refuse a write with "unknown", as 0 and 10 do.
TEST(SimDevices, PropertiesAsTexts) {
    SimLib lib;
    const int h = lib.Open();
    char value[IBSU_PROPERTY_VALUE_MAX];
    const struct { int property; const char* expected; } kReads[] = {
        {0, "KOJAK"}, {1, "SIM1001"}, {10, "1600"}, {11, "1500"}, {12, "500"}, {19, "1"}, {20, "1"}, {26, "FALSE"}};
    for (const auto& r : kReads) {
        ASSERT_EQ(lib.IBSU_GetProperty(h, r.property, value), 0) << r.property;
        EXPECT_STREQ(value, r.expected) << r.property;
    }
    // The order matters: property 20 is set to "2" and then refused "3", and the read after the
    // loop must still find "2". Texts are compared exactly, so "true" is refused where "TRUE" is
    // accepted.
    const PropertyCase kWrites[] = {
        {26, "TRUE", 0},  {26, "FALSE", 0}, {26, "true", IBSIM_ERR_INVALID_PARAM}, {19, "0", 0},
        {19, "2", IBSIM_ERR_INVALID_PARAM}, {20, "2", 0}, {20, "3", IBSIM_ERR_INVALID_PARAM},
        {0, "X", IBSIM_ERR_PROPERTY_UNKNOWN}, {10, "9", IBSIM_ERR_PROPERTY_UNKNOWN},
        {199, "a", IBSIM_ERR_PROPERTY_UNKNOWN}, {-1, "c", IBSIM_ERR_PROPERTY_UNKNOWN}};
    for (const PropertyCase& c : kWrites)
        EXPECT_EQ(lib.IBSU_SetProperty(h, c.property, c.value), c.status) << c.property << " " << c.value;
    ASSERT_EQ(lib.IBSU_GetProperty(h, 20, value), 0);
    EXPECT_STREQ(value, "2");
    // Contrast: set by the caller, or picked by the scanner under automatic contrast (option 1).
    int contrast = -1;
    ASSERT_EQ(lib.IBSU_SetContrast(h, 34), 0);
    ASSERT_EQ(lib.IBSU_GetContrast(h, &contrast), 0);
    EXPECT_EQ(contrast, 34);
    // Options 5 is 4 + 1, and the 1 asks for automatic contrast, so the 34 set above must give way
    // to the scanner's own 21.
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 5), 0);
    ASSERT_EQ(lib.IBSU_GetContrast(h, &contrast), 0);
    EXPECT_EQ(contrast, 21);
    int mode = -1;
    ASSERT_EQ(lib.IBSU_SetLEOperationMode(h, 2), 0);
    ASSERT_EQ(lib.IBSU_GetLEOperationMode(h, &mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(lib.IBSU_GetProperty(h, 77, value), IBSIM_ERR_PROPERTY_UNKNOWN);
}

// Pulls the plug during a running capture and follows both sides: the device list closes up, while
// the open handle stays known but answers "gone" until it is closed. After replugging, the slot
// can be opened again.
TEST(SimDevices, UnplugAndReplug) {
    SimLib lib("DeviceCount=2\r\n");
    Recorder rec;
    rec.Register(lib, 0, {0});
    const int h = lib.Open(0);
    rec.Register(lib, h, {1, 12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.Plug(0, FALSE), 0);
    // Events are delivered asynchronously, so the counts below are reliable only once the library
    // is idle.
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    ASSERT_EQ(rec.Count(0), 1);
    EXPECT_EQ(rec.Of(0)[0].handle, 1);  // one scanner left
    EXPECT_EQ(rec.Count(1), 1);          // the open one heard its line break
    int count = 0;
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1);
    char info[IBSU_DEVICE_INFO_SIZE];
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(0, "", info), 0);
    EXPECT_STREQ(info + 128, "WATSON MINI");  // index 0 is now the second slot
    // Every call on the gone scanner says so; the capture stopped; closing still works.
    BOOL active = TRUE;
    EXPECT_EQ(lib.IBSU_IsCaptureActive(h, &active), IBSIM_ERR_DEVICE_GONE);
    EXPECT_EQ(lib.IBSU_SetLEDs(h, 0), IBSIM_ERR_DEVICE_GONE);
    EXPECT_EQ(lib.IBSU_TakeResultImageManually(h), IBSIM_ERR_DEVICE_GONE);
    EXPECT_EQ(lib.IsCaptureRunning(0, &active), IBSIM_ERR_INVALID_HANDLE);  // the slot has no open handle now
    // Releasing and closing are the two calls that must still succeed on a gone scanner, so a
    // caller can always clean up.
    EXPECT_EQ(lib.IBSU_ReleaseCallbacks(h, 12), 0);
    EXPECT_EQ(lib.IBSU_CloseDevice(h), 0);
    EXPECT_EQ(rec.Count(12), 0);
    ASSERT_EQ(lib.Plug(0, TRUE), 0);
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    ASSERT_EQ(rec.Count(0), 2);
    EXPECT_EQ(rec.Of(0)[1].handle, 2);
    const int again = lib.Open(0);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(again), 0);
}

}  // namespace
