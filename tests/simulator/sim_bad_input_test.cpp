// Bad input: null outputs, unknown handles and properties, negative sizes,
// texts without terminators. Each gives its documented status, never a
// crash or a write beyond the caller's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sim_lib.h"

namespace {

// One row of the table: the label printed on a mismatch, the call to make and the status it must
// return. The call is handed the handle of an open scanner; rows that test library-wide calls or
// bring a wrong handle of their own leave that parameter unnamed.
struct BadCall {
    const char* what;
    std::function<int(SimLib&, int)> call;  // (library, open handle)
    int status;
};

// A text with no terminator within 128, 100 or 32 bytes.
constexpr size_t BmpBytes = 1078 + 16 * 16;
// Cases() fills all 300 bytes, so there is no zero anywhere in the array. A search for the end of
// the text that had no limit would run past it into other memory.
char g_unterminated[300];

// Builds the table. The rows run after this function has returned, so the buffers they write to
// are static, and the locals u, image and noBuffer are captured by value. The rows run from top to
// bottom on one library and one scanner, so a new row must leave the state that later rows need: a
// row that started a capture would break "take without capture" and "image without capture", and
// one that closed the scanner would break the rows that use its handle.
std::vector<BadCall> Cases() {
    std::memset(g_unterminated, 'z', sizeof g_unterminated);
    // One byte for each pixel of a 64 x 64 image, 4096 in all. Rows use it as source, as target
    // and, in "free unknown", as a pointer that the library never handed out.
    static uint8_t pixels[64 * 64];
    static char info[IBSU_DEVICE_INFO_SIZE];
    static char text[IBSU_PROPERTY_VALUE_MAX];
    static int out;
    static uint32_t mask;
    const char* u = g_unterminated;
    // A consistent image: 64 rows at a pitch of 64 bytes cover exactly the 4096 bytes of pixels. A
    // row that passes it must therefore get its error from another argument. Copies of the struct
    // keep pointing at the static pixels, so they stay usable in the lambdas.
    IBSU_ScanImage image = {};
    image.buffer = pixels;
    image.width = 64;
    image.height = 64;
    image.pitch = 64;
    image.bits_per_pixel = 8;
    // Differs from image in the buffer alone, so the refusal in "zoom null buffer" can't come from
    // the size, pitch or depth.
    IBSU_ScanImage noBuffer = image;
    noBuffer.buffer = nullptr;
    // Apart from the value under test, a row should use arguments that would be accepted, or its
    // status proves nothing about that value. The unterminated text, for example, goes to property
    // 26, which can be written, and not to one that would be refused for its number. Limits are
    // tested one step outside: contrast 35 and mode 3 fail here, while the device tests set 34 and
    // 2. Event 0 belongs to the library-wide handle 0, so registering it with a scanner's handle
    // is reported as a bad handle and not as a bad event.
    return {
        {"count null", [](SimLib& l, int) { return l.IBSU_GetDeviceCount(nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"info null", [](SimLib& l, int) { return l.RESERVED_GetDeviceInfo(0, "", nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"info index", [](SimLib& l, int) { return l.RESERVED_GetDeviceInfo(-1, "", info); }, IBSIM_ERR_DEVICE_NOT_FOUND},
        {"info access unterminated", [u](SimLib& l, int) { return l.RESERVED_GetDeviceInfo(0, u, info); },
         IBSIM_ERR_INVALID_PARAM},
        {"version null", [](SimLib& l, int) { return l.IBSU_GetSDKVersion(nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"open null", [](SimLib& l, int) { return l.IBSU_OpenDevice(0, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"open index", [](SimLib& l, int) { return l.IBSU_OpenDevice(7, &out); }, IBSIM_ERR_DEVICE_NOT_FOUND},
        {"open ex folder unterminated",
         [](SimLib& l, int) {
             // MAX_PATH is 260, so these 268 characters leave no room for a terminator within the
             // longest path. The vector adds no zero of its own, unlike a std::string.
             static std::vector<char> folder(MAX_PATH + 8, 'f');
             // The scanner is already open at this point, yet the row expects the status for a bad
             // argument and not the one for a busy device.
             return l.IBSU_OpenDeviceEx(0, folder.data(), 0, &out);
         },
         IBSIM_ERR_INVALID_PARAM},
        {"description null", [](SimLib& l, int) { return l.IBSU_GetDeviceDescription(0, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"progress null", [](SimLib& l, int) { return l.IBSU_BGetInitProgress(0, nullptr, &out, &out); },
         IBSIM_ERR_INVALID_PARAM},
        {"close unknown", [](SimLib& l, int) { return l.IBSU_CloseDevice(12345); }, IBSIM_ERR_INVALID_HANDLE},
        {"close -1", [](SimLib& l, int) { return l.IBSU_CloseDevice(-1); }, IBSIM_ERR_INVALID_HANDLE},
        {"register event 10", [](SimLib& l, int h) { return l.IBSU_RegisterCallbacks(h, 10, &out, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"register event 14", [](SimLib& l, int h) { return l.IBSU_RegisterCallbacks(h, 14, &out, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"register unknown handle", [](SimLib& l, int) { return l.IBSU_RegisterCallbacks(99, 2, &out, nullptr); },
         IBSIM_ERR_INVALID_HANDLE},
        {"register wide with handle", [](SimLib& l, int h) { return l.IBSU_RegisterCallbacks(h, 0, &out, nullptr); },
         IBSIM_ERR_INVALID_HANDLE},
        {"release unknown handle", [](SimLib& l, int) { return l.IBSU_ReleaseCallbacks(99, 2); },
         IBSIM_ERR_INVALID_HANDLE},
        {"get property null", [](SimLib& l, int h) { return l.IBSU_GetProperty(h, 0, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"get property unknown", [](SimLib& l, int h) { return l.IBSU_GetProperty(h, 9999, text); },
         IBSIM_ERR_PROPERTY_UNKNOWN},
        {"set property null", [](SimLib& l, int h) { return l.IBSU_SetProperty(h, 26, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"set property unterminated", [u](SimLib& l, int h) { return l.IBSU_SetProperty(h, 26, u); },
         IBSIM_ERR_INVALID_PARAM},
        {"reserved access unterminated", [u](SimLib& l, int h) { return l.RESERVED_SetProperty(h, u, 200, "1"); },
         IBSIM_ERR_INVALID_PARAM},
        {"available null", [](SimLib& l, int h) { return l.IBSU_IsCaptureAvailable(h, 1, 500, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"begin type 3", [](SimLib& l, int h) { return l.IBSU_BeginCaptureImage(h, 3, 500, 4); },
         IBSIM_ERR_INVALID_PARAM},
        {"begin resolution", [](SimLib& l, int h) { return l.IBSU_BeginCaptureImage(h, 1, -500, 4); },
         IBSIM_ERR_INVALID_PARAM},
        {"begin options", [](SimLib& l, int h) { return l.IBSU_BeginCaptureImage(h, 1, 500, 0x100); },
         IBSIM_ERR_INVALID_PARAM},
        {"take without capture", [](SimLib& l, int h) { return l.IBSU_TakeResultImageManually(h); },
         IBSIM_ERR_CAPTURE_NOT_ACTIVE},
        {"active null", [](SimLib& l, int h) { return l.IBSU_IsCaptureActive(h, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"contrast negative", [](SimLib& l, int h) { return l.IBSU_SetContrast(h, -1); }, IBSIM_ERR_INVALID_PARAM},
        {"contrast 35", [](SimLib& l, int h) { return l.IBSU_SetContrast(h, 35); }, IBSIM_ERR_INVALID_PARAM},
        {"contrast null", [](SimLib& l, int h) { return l.IBSU_GetContrast(h, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"le mode 3", [](SimLib& l, int h) { return l.IBSU_SetLEOperationMode(h, 3); }, IBSIM_ERR_INVALID_PARAM},
        {"touched null", [](SimLib& l, int h) { return l.IBSU_IsTouchedFinger(h, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"leds null", [](SimLib& l, int h) { return l.IBSU_GetOperableLEDs(h, &out, nullptr, &mask); },
         IBSIM_ERR_INVALID_PARAM},
        {"get leds null", [](SimLib& l, int h) { return l.IBSU_GetLEDs(h, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"image without capture",
         [](SimLib& l, int h) {
             // All seven outputs are null here, and still the expected status is the one for the
             // missing capture. So the state of the capture has to be checked before the pointers.
             return l.IBSU_BGetImage(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         },
         IBSIM_ERR_CAPTURE_NOT_ACTIVE},
        {"platen null", [](SimLib& l, int h) { return l.IBSU_BGetClearPlatenAtCapture(h, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"rolling null", [](SimLib& l, int h) { return l.IBSU_BGetRollingInfo(h, nullptr, &out); },
         IBSIM_ERR_INVALID_PARAM},
        {"beeper pattern", [](SimLib& l, int h) { return l.IBSU_SetBeeper(h, 9, 2, 4, 0, 0); }, IBSIM_ERR_INVALID_PARAM},
        {"beeper null", [](SimLib& l, int h) { return l.IBSU_GetOperableBeeper(h, nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"window no parent", [](SimLib& l, int h) { return l.IBSU_CreateClientWindow(h, nullptr, 0, 0, 10, 10); },
         IBSIM_ERR_INVALID_PARAM},
        {"window not a window",
         [](SimLib& l, int h) { return l.IBSU_CreateClientWindow(h, reinterpret_cast<HWND>(0x1234), 0, 0, 10, 10); },
         IBSIM_ERR_INVALID_PARAM},
        {"window negative size",
         [](SimLib& l, int h) {
             // The desktop window is a real parent, which leaves the size as the reason for the
             // refusal. As uint32_t, -5 becomes 4294967291, so a test for zero would not catch it.
             // A sum kept in 32 bits would hide it as well: 10 + 4294967291 wraps round to 5.
             return l.IBSU_CreateClientWindow(h, GetDesktopWindow(), 10, 10, static_cast<uint32_t>(-5), 20);
         },
         IBSIM_ERR_INVALID_PARAM},
        {"window property null", [](SimLib& l, int h) { return l.IBSU_GetClientWindowProperty(h, 0, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"window property unknown", [](SimLib& l, int h) { return l.IBSU_GetClientWindowProperty(h, 3, text); },
         IBSIM_ERR_PROPERTY_UNKNOWN},
        {"display unterminated", [u](SimLib& l, int h) { return l.IBSU_SetClientDisplayProperty(h, 0, u); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay text font unterminated",
         [u](SimLib& l, int h) { return l.IBSU_AddOverlayText(h, &out, u, 10, 0, "t", 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay text unterminated",
         [u](SimLib& l, int h) { return l.IBSU_AddOverlayText(h, &out, "Arial", 10, 0, u, 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay text null out",
         [](SimLib& l, int h) { return l.IBSU_AddOverlayText(h, nullptr, "Arial", 10, 0, "t", 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay font size", [](SimLib& l, int h) { return l.IBSU_AddOverlayText(h, &out, "Arial", -3, 0, "t", 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"window text unterminated",
         [u](SimLib& l, int h) { return l.IBSU_SetClientWindowOverlayText(h, "Arial", 10, 0, u, 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay line width", [](SimLib& l, int h) { return l.IBSU_AddOverlayLine(h, &out, 0, 0, 1, 1, -2, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay colour top byte", [](SimLib& l, int h) { return l.IBSU_AddOverlayLine(h, &out, 0, 0, 1, 1, 1, 0xFF000000); },
         IBSIM_ERR_INVALID_PARAM},
        {"overlay shape kind",
         [](SimLib& l, int h) { return l.IBSU_AddOverlayShape(h, &out, 7, 0, 0, 1, 1, 1, 0, 0, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"show unknown overlay", [](SimLib& l, int h) { return l.IBSU_ShowOverlayObject(h, 555, TRUE); },
         IBSIM_ERR_INVALID_PARAM},
        {"remove unknown overlay", [](SimLib& l, int h) { return l.IBSU_RemoveOverlayObject(h, 555); },
         IBSIM_ERR_INVALID_PARAM},
        {"modify unknown overlay", [](SimLib& l, int h) { return l.IBSU_ModifyOverlayLine(h, 555, 0, 0, 1, 1, 1, 0); },
         IBSIM_ERR_INVALID_PARAM},
        {"zoom null buffer", [noBuffer](SimLib& l, int) { return l.IBSU_GenerateZoomOutImage(noBuffer, pixels, 8, 8, 255); },
         IBSIM_ERR_INVALID_PARAM},
        {"zoom negative size", [image](SimLib& l, int) { return l.IBSU_GenerateZoomOutImage(image, pixels, -8, 8, 255); },
         IBSIM_ERR_INVALID_PARAM},
        {"zoom ex negative width",
         [](SimLib& l, int) { return l.IBSU_GenerateZoomOutImageEx(pixels, -64, 64, pixels, 8, 8, 255); },
         IBSIM_ERR_INVALID_PARAM},
        {"bitmap pitch below width",
         [](SimLib& l, int) { return l.IBSU_SaveBitmapImage("x.bmp", pixels, 64, 64, 32, 500, 500); },
         IBSIM_ERR_INVALID_PARAM},
        {"bitmap huge width",
         [](SimLib& l, int) { return l.IBSU_SaveBitmapImage("x.bmp", pixels, static_cast<uint32_t>(-64), 64, 64, 500, 500); },
         IBSIM_ERR_INVALID_PARAM},
        {"bitmap path null", [](SimLib& l, int) { return l.IBSU_SaveBitmapImage(nullptr, pixels, 64, 64, 64, 500, 500); },
         IBSIM_ERR_INVALID_PARAM},
        {"png resolution 0", [](SimLib& l, int) { return l.IBSU_SavePngImage("x.png", pixels, 64, 64, 64, 0, 500); },
         IBSIM_ERR_INVALID_PARAM},
        {"bitmap mem format", [](SimLib& l, int) {
             // 1078 + 256 = 1334 bytes, in step with the 16 x 16 output size passed below; change
             // both together. This array hides the static int of the same name outside the lambda.
             static uint8_t out[BmpBytes];
             return l.IBSU_SaveBitmapMem(pixels, 64, 64, 64, 500, 500, out, 3, 16, 16, 255);
         },
         IBSIM_ERR_NOT_SUPPORTED},
        {"jpeg 2000", [](SimLib& l, int) { return l.IBSU_SaveJP2Image("x.jp2", pixels, 64, 64, 64, 500, 500, 80); },
         IBSIM_ERR_NOT_SUPPORTED},
        {"wsq encode",
         [](SimLib& l, int) {
             // Both outputs start with values that a cleared output can't have, so the check below
             // can tell "cleared" from "never touched". The pointer value 1 is a marker and must
             // not be dereferenced.
             uint8_t* o = reinterpret_cast<uint8_t*>(1);
             int size = 5;
             const int s = l.IBSU_WSQEncodeMem(pixels, 64, 64, 64, 8, 500, 0.75, "", &o, &size);
             // The row checks more than the status: the call must also have set the pointer to
             // null and the size to 0. If either is left as it was, the lambda returns 0, which
             // differs from the expected error and so fails the row.
             return (o == nullptr && size == 0) ? s : 0;
         },
         IBSIM_ERR_NOT_SUPPORTED},
        {"wsq file", [](SimLib& l, int) { return l.IBSU_WSQEncodeToFile("x.wsq", pixels, 64, 64, 64, 8, 500, 0.75, ""); },
         IBSIM_ERR_NOT_SUPPORTED},
        {"wsq decode", [](SimLib& l, int) { return l.IBSU_WSQDecodeMem(pixels, 10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         IBSIM_ERR_NOT_SUPPORTED},
        {"wsq decode file",
         [](SimLib& l, int) { return l.IBSU_WSQDecodeFromFile("x.wsq", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
         IBSIM_ERR_NOT_SUPPORTED},
        {"free unknown", [](SimLib& l, int) { return l.IBSU_FreeMemory(pixels); }, IBSIM_ERR_INVALID_PARAM},
        {"free null", [](SimLib& l, int) { return l.IBSU_FreeMemory(nullptr); }, IBSIM_ERR_INVALID_PARAM},
        {"combine null out", [image](SimLib& l, int) { return l.IBSU_CombineImage(image, image, 0, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"combine hand", [image](SimLib& l, int) {
             // Left uninitialised because the row looks at the status alone and never reads the
             // image.
             IBSU_ScanImage o;
             return l.IBSU_CombineImage(image, image, 2, &o);
         },
         IBSIM_ERR_INVALID_PARAM},
        {"nfiq bits", [](SimLib& l, int h) { return l.IBSU_GetNFIQScore(h, pixels, 64, 64, 16, &out); },
         IBSIM_ERR_INVALID_PARAM},
        {"nfiq null", [](SimLib& l, int h) { return l.IBSU_GetNFIQScore(h, pixels, 64, 64, 8, nullptr); },
         IBSIM_ERR_INVALID_PARAM},
        {"nfiq unknown handle", [](SimLib& l, int) { return l.IBSU_GetNFIQScore(77, pixels, 64, 64, 8, &out); },
         IBSIM_ERR_INVALID_HANDLE},
        {"ibsm null", [](SimLib& l, int h) { return l.IBSU_GetIBSM_ResultImageInfo(h, nullptr, &out); },
         IBSIM_ERR_INVALID_PARAM},
        {"sim device text too long",
         [u](SimLib& l, int) { return l.SetDevice(0, u, "s", TRUE); }, IBSIM_ERR_INVALID_PARAM},
        {"sim count negative", [](SimLib& l, int) { return l.SetDeviceCount(-1); }, IBSIM_ERR_INVALID_PARAM},
        {"sim qualities null", [](SimLib& l, int) { return l.FireFingerQuality(0, nullptr, 2); }, IBSIM_ERR_INVALID_PARAM},
        {"sim shape negative", [](SimLib& l, int) { return l.SetResultShape(0, -1, 5, 0, 0, 0, FALSE, -1); },
         IBSIM_ERR_INVALID_PARAM},
        {"sim slot", [](SimLib& l, int) { return l.Plug(40, TRUE); }, IBSIM_ERR_DEVICE_NOT_FOUND},
    };
}

// Runs the whole table against one library with one open scanner. EXPECT is used instead of
// ASSERT, so a wrong status is reported with its label and the remaining rows still run.
TEST(SimBadInput, EachBadCallGetsItsStatus) {
    SimLib lib;
    // The rows for unknown handles pass 12345, 99, 77 and -1, so they rely on this handle being
    // none of these.
    const int h = lib.Open();
    for (const BadCall& c : Cases()) EXPECT_EQ(c.call(lib, h), c.status) << c.what;
    // The library is still fine afterwards.
    int count = 0;
    // A row may return the right status and still do damage. The device count must still be
    // readable and the handle still open, which would fail if one of the close calls with a wrong
    // handle had hit the real scanner.
    EXPECT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), 0);
}

// Configures a product name and a serial of 128 characters each, the full width of their fields,
// and reads them through calls that take no buffer size. Each buffer is 16 bytes longer than the
// size the call may fill and is filled with 0x5A beforehand, so a changed byte in that tail
// reveals a write past the end.
TEST(SimBadInput, OutputsStayWithinTheirFields) {
    SimLib lib(std::string("Device0=") + std::string(128, 'P') + "|" + std::string(128, 'S') + "|1\r\n");
    const int h = lib.Open();
    char value[IBSU_PROPERTY_VALUE_MAX + 16];
    std::memset(value, 0x5A, sizeof value);
    // ASSERT, because after a failed read the buffer might hold nothing but the fill. With no zero
    // in it, strlen on the next line would run out of the array.
    ASSERT_EQ(lib.IBSU_GetProperty(h, 0, value), 0);
    EXPECT_EQ(std::strlen(value), 99u);  // at most 99 characters and a zero
    // 0x5A is below 0x80, so the comparison gives the same answer whether plain char is signed or
    // unsigned.
    for (size_t i = IBSU_PROPERTY_VALUE_MAX; i < sizeof value; ++i) EXPECT_EQ(value[i], 0x5A);
    char desc[IBSU_DEVICE_DESC_SIZE + 16];
    std::memset(desc, 0x5A, sizeof desc);
    // The description is built for the same scanner, so the long texts are at work here too. Only
    // the tail is checked, not how the texts are cut.
    ASSERT_EQ(lib.IBSU_GetDeviceDescription(0, desc), 0);
    for (size_t i = IBSU_DEVICE_DESC_SIZE; i < sizeof desc; ++i) EXPECT_EQ(desc[i], 0x5A);
    char version[IBSU_VERSION_SIZE + 16];
    std::memset(version, 0x5A, sizeof version);
    // The version doesn't depend on the configured device; this part checks the size limit alone.
    ASSERT_EQ(lib.IBSU_GetSDKVersion(version), 0);
    for (size_t i = IBSU_VERSION_SIZE; i < sizeof version; ++i) EXPECT_EQ(version[i], 0x5A);
}

}  // namespace
