#include "child_support.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

SimControl& Sim() {
    static SimControl sim;
    if (!sim.module) {
        sim.module = LoadLibraryA((ProgramFolder() + "IBScanUltimate.dll").c_str());
        CHECK(sim.module != nullptr);
        // Without the module there is nothing to bind, so the process ends here with code 3.
        if (!sim.module) std::exit(3);
#define KLIX_SIM_BIND(name)                                                                 \
    sim.name = ProcAs<decltype(sim.name)>(GetProcAddress(sim.module, #name));     \
    CHECK(sim.name != nullptr);
        KLIX_SIM_CONTROLS(KLIX_SIM_BIND)
#undef KLIX_SIM_BIND
    }
    return sim;
}

FARPROC VendorEntry(const char* name) { return GetProcAddress(Sim().module, name); }

int AsyncOpen(int index) {
    using AsyncOpenFn = int(WINAPI*)(int);
    AsyncOpenFn open = ProcAs<AsyncOpenFn>(VendorEntry("IBSU_AsyncOpenDevice"));
    CHECK(open != nullptr);
    return open ? open(index) : -1;
}

std::string Journal() {
    const int size = Sim().IBSIM_GetJournal(nullptr, 0);
    // The extra zeroed byte leaves room for the terminator, even when the journal is empty.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    Sim().IBSIM_GetJournal(text.data(), size + 1);
    return std::string(text.data());
}

void ClearJournal() { Sim().IBSIM_ClearJournal(); }

int JournalLines(const std::string& prefix) {
    // The added newline lets the first line match too: with prefix "A", "A1\nB\nA2" counts 2, and
    // an "A" inside a line is not counted.
    const std::string journal = "\n" + Journal();
    int n = 0;
    for (size_t pos = journal.find("\n" + prefix); pos != std::string::npos; pos = journal.find("\n" + prefix, pos + 1))
        ++n;
    return n;
}

void WriteEnvOptions(const std::string& options) {
    const std::string path = ProgramFolder() + "KLIX.env";
    // Read once per process, so each later call replaces the previous options instead of adding to
    // them.
    static const std::string original = [&path] {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        }
        // Without a section, find gives npos and the whole text is kept.
        return text.substr(0, text.find("[OPTION]"));
    }();
    const std::string contents = original + "\r\n" + options;
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f != nullptr);
    if (!f) return;
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

namespace {
int g_int;
}  // namespace

const HandleCall kHandleCalls[] = {
    {"KLIX_IsDeviceOpened", [](KLIX_HANDLE h) { return KLIX_IsDeviceOpened(h); }},
    {"KLIX_GetProperty", [](KLIX_HANDLE h) { char v[100]; return KLIX_GetProperty(h, 0, v); }},
    {"KLIX_SetProperty(199)", [](KLIX_HANDLE h) { return KLIX_SetProperty(h, 199, "1"); }},
    {"KLIX_SetProperty(200)", [](KLIX_HANDLE h) { return KLIX_SetProperty(h, 200, "1"); }},
    {"KLIX_IsCaptureAvailable", [](KLIX_HANDLE h) { BOOL a; return KLIX_IsCaptureAvailable(h, 1, 500, &a); }},
    {"KLIX_BeginCaptureImage", [](KLIX_HANDLE h) { return KLIX_BeginCaptureImage(h, 1, 500, 5); }},
    {"KLIX_CancelCaptureImage", [](KLIX_HANDLE h) { return KLIX_CancelCaptureImage(h); }},
    {"KLIX_IsCaptureActive", [](KLIX_HANDLE h) { BOOL a; return KLIX_IsCaptureActive(h, &a); }},
    {"KLIX_TakeResultImageManually", [](KLIX_HANDLE h) { return KLIX_TakeResultImageManually(h); }},
    {"KLIX_GetContrast", [](KLIX_HANDLE h) { return KLIX_GetContrast(h, &g_int); }},
    {"KLIX_SetContrast", [](KLIX_HANDLE h) { return KLIX_SetContrast(h, 3); }},
    {"KLIX_SetLEOperationMode", [](KLIX_HANDLE h) { return KLIX_SetLEOperationMode(h, 1); }},
    {"KLIX_GetLEOperationMode", [](KLIX_HANDLE h) { return KLIX_GetLEOperationMode(h, &g_int); }},
    {"KLIX_IsTouchedFinger", [](KLIX_HANDLE h) { return KLIX_IsTouchedFinger(h, &g_int); }},
    {"KLIX_GetOperableLEDs", [](KLIX_HANDLE h) { uint32_t m; return KLIX_GetOperableLEDs(h, &g_int, &g_int, &m); }},
    {"KLIX_GetLEDs", [](KLIX_HANDLE h) { uint32_t m; return KLIX_GetLEDs(h, &m); }},
    {"KLIX_SetLEDs", [](KLIX_HANDLE h) { return KLIX_SetLEDs(h, 1); }},
    {"KLIX_BGetImage", [](KLIX_HANDLE h) { void* p[7] = {}; return KLIX_BGetImage(h, p[0], p[1], p[2], p[3], p[4], p[5], p[6]); }},
    {"KLIX_BGetImageEx", [](KLIX_HANDLE h) { void* p[10] = {}; return KLIX_BGetImageEx(h, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]); }},
    {"KLIX_BGetClearPlatenAtCapture", [](KLIX_HANDLE h) { return KLIX_BGetClearPlatenAtCapture(h, &g_int); }},
    {"KLIX_BGetRollingInfo", [](KLIX_HANDLE h) { return KLIX_BGetRollingInfo(h, &g_int, &g_int); }},
    {"KLIX_CreateClientWindow", [](KLIX_HANDLE h) { return KLIX_CreateClientWindow(h, nullptr, 0, 0, 10, 10); }},
    {"KLIX_DestroyClientWindow", [](KLIX_HANDLE h) { return KLIX_DestroyClientWindow(h, 1); }},
    {"KLIX_GetClientWindowProperty", [](KLIX_HANDLE h) { char v[100]; return KLIX_GetClientWindowProperty(h, 0, v); }},
    {"KLIX_SetClientDisplayProperty", [](KLIX_HANDLE h) { return KLIX_SetClientDisplayProperty(h, 0, "0"); }},
    {"KLIX_SetClientWindowOverlayText", [](KLIX_HANDLE h) { return KLIX_SetClientWindowOverlayText(h, "Arial", 10, 0, "t", 1, 1, 0); }},
    {"KLIX_GetNFIQScore", [](KLIX_HANDLE h) { uint8_t p[4] = {}; return KLIX_GetNFIQScore(h, p, 2, 2, 8, &g_int); }},
    {"KLIX_ShowOverlayObject", [](KLIX_HANDLE h) { return KLIX_ShowOverlayObject(h, 1, 1); }},
    {"KLIX_ShowAllOverlayObject", [](KLIX_HANDLE h) { return KLIX_ShowAllOverlayObject(h, 1); }},
    {"KLIX_RemoveOverlayObject", [](KLIX_HANDLE h) { return KLIX_RemoveOverlayObject(h, 1); }},
    {"KLIX_RemoveAllOverlayObject", [](KLIX_HANDLE h) { return KLIX_RemoveAllOverlayObject(h); }},
    {"KLIX_AddOverlayText", [](KLIX_HANDLE h) { return KLIX_AddOverlayText(h, &g_int, "Arial", 10, 0, "t", 1, 1, 0); }},
    {"KLIX_ModifyOverlayText", [](KLIX_HANDLE h) { return KLIX_ModifyOverlayText(h, 1, "Arial", 10, 0, "t", 1, 1, 0); }},
    {"KLIX_AddOverlayLine", [](KLIX_HANDLE h) { return KLIX_AddOverlayLine(h, &g_int, 1, 2, 3, 4, 1, 0); }},
    {"KLIX_ModifyOverlayLine", [](KLIX_HANDLE h) { return KLIX_ModifyOverlayLine(h, 1, 1, 2, 3, 4, 1, 0); }},
    {"KLIX_AddOverlayQuadrangle", [](KLIX_HANDLE h) { return KLIX_AddOverlayQuadrangle(h, &g_int, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0); }},
    {"KLIX_ModifyOverlayQuadrangle", [](KLIX_HANDLE h) { return KLIX_ModifyOverlayQuadrangle(h, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0); }},
    {"KLIX_AddOverlayShape", [](KLIX_HANDLE h) { return KLIX_AddOverlayShape(h, &g_int, 0, 1, 2, 3, 4, 1, 0, 0, 0); }},
    {"KLIX_ModifyOverlayShape", [](KLIX_HANDLE h) { return KLIX_ModifyOverlayShape(h, 1, 0, 1, 2, 3, 4, 1, 0, 0, 0); }},
    {"KLIX_RedrawClientWindow", [](KLIX_HANDLE h) { return KLIX_RedrawClientWindow(h); }},
    {"KLIX_GetOperableBeeper", [](KLIX_HANDLE h) { return KLIX_GetOperableBeeper(h, &g_int); }},
    {"KLIX_SetBeeper", [](KLIX_HANDLE h) { return KLIX_SetBeeper(h, 0, 1, 1, 0, 0); }},
    {"KLIX_RegisterCallbacks(6)", [](KLIX_HANDLE h) { return KLIX_RegisterCallbacks(h, 6, nullptr, nullptr); }},
    {"KLIX_ReleaseCallbacks(6)", [](KLIX_HANDLE h) { return KLIX_ReleaseCallbacks(h, 6); }},
    {"KLIX_CloseDevice", [](KLIX_HANDLE h) { return KLIX_CloseDevice(h); }},
};
const int kHandleCallCount = static_cast<int>(sizeof kHandleCalls / sizeof kHandleCalls[0]);

KLIX_HANDLE OpenAt(int index) {
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(index, &device), 0);
    CHECK(device != nullptr);
    return device;
}

int Listed() {
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    return count;
}

std::string SerialBehind(KLIX_HANDLE device) {
    char value[IBSU_PROPERTY_VALUE_MAX + 1] = {};
    return KLIX_GetProperty(device, 1, value) == 0 ? std::string(value) : std::string();
}
