// Scenarios of the module lifecycle: the scanner library file absent, junk
// or missing names; loading twice; the tracked-memory report at detach.
#define KLIX_SCENARIO_MAIN
#include <cstdlib>
#include <cstring>
#include "child_support.h"
#include "scale.h"

namespace {

IBSU_ScanImage NoImage() {
    IBSU_ScanImage image;
    std::memset(&image, 0, sizeof image);
    return image;
}

// Every library-wide function that needs the scanner library, called once.
struct LibraryCall {
    const char* name;
    int (*call)();
};
const LibraryCall kLibraryCalls[] = {
    {"KLIX_GetDevVersion", [] { char v[256]; return KLIX_GetDevVersion(v); }},
    {"KLIX_GetDeviceCount", [] { int n = -1; return KLIX_GetDeviceCount(&n); }},
    {"KLIX_GetDeviceDescription", [] { char d[648]; return KLIX_GetDeviceDescription(0, d); }},
    {"KLIX_GetDeviceSerial", [] { char s[142]; return KLIX_GetDeviceSerial(0, s); }},
    {"KLIX_RegisterCallbacks(8)", [] { return KLIX_RegisterCallbacks(nullptr, 8, nullptr, nullptr); }},
    {"KLIX_ReleaseCallbacks(0)", [] { return KLIX_ReleaseCallbacks(nullptr, 0); }},
    {"KLIX_OpenDevice", [] { KLIX_HANDLE h = nullptr; return KLIX_OpenDevice(0, &h); }},
    {"KLIX_OpenDeviceSerial", [] { KLIX_HANDLE h = nullptr; return KLIX_OpenDeviceSerial("Quillomark_KJ_1", &h); }},
    {"KLIX_BGetInitProgress", [] { BOOL c = 0; KLIX_HANDLE h = nullptr; int p = 0; return KLIX_BGetInitProgress(0, &c, &h, &p); }},
    {"KLIX_CloseAllDevice", [] { return KLIX_CloseAllDevice(); }},
    {"KLIX_GenerateZoomOutImage", [] { uint8_t o[4]; return KLIX_GenerateZoomOutImage(NoImage(), o, 2, 2, 255); }},
    {"KLIX_GenerateZoomOutImageEx", [] { uint8_t i[4] = {}, o[4]; return KLIX_GenerateZoomOutImageEx(i, 2, 2, o, 2, 2, 255); }},
    {"KLIX_SaveBitmapImage", [] { uint8_t p[4] = {}; return KLIX_SaveBitmapImage("x.bmp", p, 2, 2, 2, 500.0, 500.0); }},
    {"KLIX_SaveBitmapMem", [] { uint8_t p[4] = {}, o[2048]; return KLIX_SaveBitmapMem(p, 2, 2, 2, 500.0, 500.0, o, 0, 2, 2, 255); }},
    {"KLIX_WSQEncodeMem", [] { uint8_t p[4] = {}; uint8_t* o = nullptr; int n = 0; return KLIX_WSQEncodeMem(p, 2, 2, 2, 8, 500, 0.75, "", &o, &n); }},
    {"KLIX_WSQEncodeToFile", [] { uint8_t p[4] = {}; return KLIX_WSQEncodeToFile("x.wsq", p, 2, 2, 2, 8, 500, 0.75, ""); }},
    {"KLIX_WSQDecodeMem", [] { uint8_t d[4] = {}; uint8_t* p = nullptr; int w, h, pi, b, r; return KLIX_WSQDecodeMem(d, 4, &p, &w, &h, &pi, &b, &r); }},
    {"KLIX_WSQDecodeFromFile", [] { uint8_t* p = nullptr; int w, h, pi, b, r; return KLIX_WSQDecodeFromFile("x.wsq", &p, &w, &h, &pi, &b, &r); }},
    {"KLIX_FreeMemory", [] { return KLIX_FreeMemory(nullptr); }},
    {"KLIX_SavePngImage", [] { uint8_t p[4] = {}; return KLIX_SavePngImage("x.png", p, 2, 2, 2, 500.0, 500.0); }},
    {"KLIX_SaveJP2Image", [] { uint8_t p[4] = {}; return KLIX_SaveJP2Image("x.jp2", p, 2, 2, 2, 500.0, 500.0, 80); }},
    {"KLIX_CombineImage", [] { IBSU_ScanImage out; return KLIX_CombineImage(NoImage(), NoImage(), 0, &out); }},
};

void WINAPI NoInitProgress(int, void*, int) {}

void CheckOwnVersion() {
    char version[256];
    std::memset(version, 0x7F, sizeof version);
    CHECK_EQ(KLIX_GetSDKVersion(version), 0);
    CHECK(std::strcmp(version, KLIX_VERSION_TEXT) == 0);
    CHECK(std::strcmp(version + 128, KLIX_VERSION_TEXT) == 0);
    CHECK(version[127] == 0 && version[255] == 0);  // both fields zero-filled
    CHECK_EQ(KLIX_GetSDKVersion(nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
}

}  // namespace

// A scanner library that cannot be used (args: the status why): no
// IBScanUltimate.dll (-10), a file that is no DLL (-254), one lacking the
// entry points to list, open and close (-253), one of the other width
// (-252). LoadLibraryModule is false, and every library-wide call tries
// again and reports the same status; KLIXu's own version needs no scanner
// library.
SCENARIO(vendor_unusable) {
    const int why = std::atoi(args.at(0).c_str());
    CHECK(!LoadLibraryModule());
    for (const LibraryCall& c : kLibraryCalls) {
        const int status = c.call();
        if (status != why) std::printf("%s = %d\n", c.name, status);
        CHECK_EQ(status, why);
    }
    KLIX_HANDLE device = reinterpret_cast<KLIX_HANDLE>(0x1000);
    CHECK_EQ(KLIX_CloseDevice(device), why);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);  // never loads
    CheckOwnVersion();
    std::printf("library calls: %d\n", static_cast<int>(sizeof kLibraryCalls / sizeof kLibraryCalls[0]));
}

SCENARIO(load_twice) {
    CHECK(LoadLibraryModule());
    CHECK(LoadLibraryModule());
    UnloadLibraryModule();
    UnloadLibraryModule();
    // Loaded again on demand after the unload.
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 1);
    UnloadLibraryModule();
}

// The process ends with the registry and a device object still alive.
SCENARIO(leave_open) {
    CHECK(LoadLibraryModule());
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK(device != nullptr);
    char version[256];
    CHECK_EQ(KLIX_GetSDKVersion(version), 0);  // its block is released at once
}

// The scanner library has the names to list, open and close, not the others.
SCENARIO(missing_other_names) {
    (void)args;
    CHECK(LoadLibraryModule());
    char version[256] = {};
    CHECK_EQ(KLIX_GetDevVersion(version), KLIX_ERR_NOT_BOUND);
    CHECK_EQ(KLIX_FreeMemory(nullptr), KLIX_ERR_NOT_BOUND);
    uint8_t pixels[4] = {};
    CHECK_EQ(KLIX_SavePngImage("x.png", pixels, 2, 2, 2, 500.0, 500.0), KLIX_ERR_NOT_BOUND);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// The sequence KLIX_PD uses, ending with nothing alive at detach.
SCENARIO(clean_exit) {
    CHECK(LoadLibraryModule());
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 8, reinterpret_cast<void*>(&NoInitProgress), nullptr), 0);
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK_EQ(KLIX_SetLEDs(device, 0x10), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 8), 0);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
    UnloadLibraryModule();
}

// DRYMODE (1 at attach) is sent after the open, and read again before each
// capture start and each result taken by hand; a missing file keeps the
// last value.
SCENARIO(dry_mode) {
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    WriteEnvOptions("[OPTION]\r\nDRYMODE=0\r\n");
    CHECK_EQ(KLIX_BeginCaptureImage(device, IBSU_IMAGE_FLAT_SINGLE_FINGER, 500, 0), 0);
    WriteEnvOptions("[OPTION]\r\nDRYMODE=1\r\n");
    CHECK_EQ(KLIX_TakeResultImageManually(device), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    DeleteFileA((ProgramFolder() + "KLIX.env").c_str());
    CHECK_EQ(KLIX_BeginCaptureImage(device, IBSU_IMAGE_FLAT_SINGLE_FINGER, 500, 0), 0);
    CHECK_EQ(KLIX_BeginCaptureImage(nullptr, IBSU_IMAGE_FLAT_SINGLE_FINGER, 500, 0), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_TakeResultImageManually(nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// OPENEX is read at attach only: changing the file afterwards has no effect.
SCENARIO(open_device) {
    WriteEnvOptions(std::string("[OPTION]\r\nOPENEX=") + (args.at(0) == "1" ? "0" : "1") + "\r\n");
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK(device != nullptr);
    std::printf("folder=%s\n", ProgramFolder().c_str());
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}
