// Scenarios of the device objects: forwarding with the device handle,
// per-device callbacks, destruction, and scanners that are unplugged.
#include <atomic>
#include <cstring>
#include <vector>
#include "child_support.h"
#include "scale.h"
#include "probe_pattern.h"

namespace {

KLIX_HANDLE OpenFirst() {
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK(device != nullptr);
    return device;
}

}  // namespace

// Per-device calls reach the scanner the handle names, with the caller's
// words; values written by the library come back.
SCENARIO(forwarding) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    CHECK_EQ(Sim().IBSIM_SetDevice(1, "KOJAK 2", "K2", TRUE), 0);  // a model with LEDs
    KLIX_HANDLE first = OpenFirst();
    KLIX_HANDLE second = nullptr;
    CHECK_EQ(KLIX_OpenDevice(1, &second), 0);
    CHECK_EQ(KLIX_SetLEDs(first, 0x10), 0);
    CHECK_EQ(KLIX_SetLEDs(second, 0x30), 0);
    uint32_t leds = 0;
    CHECK_EQ(Sim().IBSIM_GetLEDs(0, &leds), 0);
    CHECK_EQ(leds, 0x10u);
    CHECK_EQ(KLIX_GetLEDs(second, &leds), 0);
    CHECK_EQ(leds, 0x30u);
    char value[100] = {};
    CHECK_EQ(KLIX_GetProperty(second, IBSU_PROPERTY_PRODUCT_ID, value), 0);
    CHECK(std::strcmp(value, "KOJAK 2") == 0);
    CHECK_EQ(KLIX_SetContrast(first, 7), 0);
    int contrast = 0;
    CHECK_EQ(KLIX_GetContrast(first, &contrast), 0);
    CHECK_EQ(contrast, 7);
    CHECK_EQ(Sim().IBSIM_SetRoll(1, 2), 0);
    int other = -1, roll = -1;
    CHECK_EQ(KLIX_BGetRollingInfo(second, &other, &roll), 0);
    CHECK_EQ(roll, 2);
    CHECK_EQ(KLIX_IsDeviceOpened(first), 0);
    BOOL active = 1;
    CHECK_EQ(KLIX_IsCaptureActive(first, &active), 0);
    CHECK_EQ(active, 0);
    int overlay = -1;
    CHECK_EQ(KLIX_AddOverlayLine(first, &overlay, 1, 2, 3, 4, 1, 0xFF), 0);
    CHECK(overlay >= 0);
    CHECK_EQ(KLIX_ModifyOverlayLine(first, overlay, 5, 6, 7, 8, 2, 0xFF00), 0);
    CHECK_EQ(KLIX_RemoveOverlayObject(first, overlay), 0);
    // A library status is passed on unchanged.
    CHECK_EQ(Sim().IBSIM_SetFault("IBSU_SetBeeper", -4242), 0);
    CHECK_EQ(KLIX_SetBeeper(first, 0, 2, 3, 0, 0), -4242);
    CHECK_EQ(KLIX_CloseDevice(first), 0);
    CHECK_EQ(KLIX_CloseDevice(second), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {

// What the client callbacks saw, per event number (context = its slot).
struct Seen {
    int calls = 0;
    KLIX_HANDLE device = nullptr;
    void* context = nullptr;
    int words[8] = {};
    intptr_t wideWords[4] = {};  // event 5's pointer-sized words
    const void* pointers[4] = {};
    IBSU_ScanImage images[2] = {};
    std::vector<int> qualities;
    int firstPixel = -1;
};
Seen g_seen[14];
// The probe library passes made-up pointers: they are compared, never read.
bool g_readPointers = true;

Seen& Record(KLIX_HANDLE device, void* context) {
    Seen& s = *static_cast<Seen*>(context);
    ++s.calls;
    s.device = device;
    s.context = context;
    return s;
}

void WINAPI OnBare(KLIX_HANDLE d, void* c) { Record(d, c); }
void WINAPI OnValue(KLIX_HANDLE d, void* c, int v) { Record(d, c).words[0] = v; }
void WINAPI OnPreview(KLIX_HANDLE d, void* c, IBSU_ScanImage image) {
    Seen& s = Record(d, c);
    s.images[0] = image;
    if (g_readPointers && image.buffer) s.firstPixel = static_cast<const uint8_t*>(image.buffer)[0];
}
void WINAPI OnResult(KLIX_HANDLE d, void* c, IBSU_ScanImage image, intptr_t w1, intptr_t w2, intptr_t w3) {
    Seen& s = Record(d, c);
    s.images[0] = image;
    s.wideWords[1] = w1;
    s.wideWords[2] = w2;
    s.wideWords[3] = w3;
}
void WINAPI OnQuality(KLIX_HANDLE d, void* c, const int* qualities, int count) {
    Seen& s = Record(d, c);
    s.pointers[0] = qualities;
    s.words[1] = count;
    // Valid only until the callback returns: copied now.
    if (g_readPointers && qualities && count > 0 && count < 16) s.qualities.assign(qualities, qualities + count);
}
void WINAPI OnResultEx(KLIX_HANDLE d, void* c, int status, IBSU_ScanImage image, int type, int fingers, int segments,
                       const IBSU_ScanImage* segmentImages, void* extra) {
    Seen& s = Record(d, c);
    s.words[0] = status;
    s.images[0] = image;
    s.words[2] = type;
    s.words[3] = fingers;
    s.words[4] = segments;
    s.pointers[0] = segmentImages;
    s.pointers[1] = extra;
    if (g_readPointers && segmentImages && segments > 0) s.images[1] = segmentImages[0];
    if (g_readPointers && image.buffer) s.firstPixel = static_cast<const uint8_t*>(image.buffer)[0];
}

// The client function of each per-device event.
void* ClientFunction(int event) {
    switch (event) {
    case 1: return reinterpret_cast<void*>(&OnBare);
    case 2: return reinterpret_cast<void*>(&OnPreview);
    case 5: return reinterpret_cast<void*>(&OnResult);
    case 6: return reinterpret_cast<void*>(&OnQuality);
    case 12: return reinterpret_cast<void*>(&OnResultEx);
    default: return reinterpret_cast<void*>(&OnValue);
    }
}

const int kDeviceEvents[] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13};

void RegisterAll(KLIX_HANDLE device) {
    for (int e : kDeviceEvents) {
        g_seen[e] = Seen();
        CHECK_EQ(KLIX_RegisterCallbacks(device, e, ClientFunction(e), &g_seen[e]), 0);
    }
}

}  // namespace

// Events from the simulator reach the client with the device handle first,
// the client's context second and the event's words.
SCENARIO(events) {
    KLIX_HANDLE device = OpenFirst();
    RegisterAll(device);
    const int qualities[4] = {1, 2, 3, 4};
    CHECK_EQ(Sim().IBSIM_FireFingerQuality(0, qualities, 4), 0);
    CHECK_EQ(Sim().IBSIM_FireFingerCount(0, 3), 0);
    CHECK_EQ(Sim().IBSIM_FirePreview(0), 0);
    CHECK_EQ(Sim().IBSIM_SetResultShape(0, 320, 200, 2, 100, 80, FALSE, 7), 0);
    CHECK_EQ(Sim().IBSIM_DeliverResult(0, 5), 0);
    for (int e : {3, 4, 9, 11, 13}) {
        const int word = 4200 + e;
        CHECK_EQ(Sim().IBSIM_FireEvent(0, e, &word, 1), 0);
    }
    const int values[3] = {11, 22, 33};
    CHECK_EQ(Sim().IBSIM_FireEvent(0, 5, values, 3), 0);
    CHECK_EQ(Sim().IBSIM_FireEvent(0, 1, nullptr, 0), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);

    for (int e : kDeviceEvents) {
        if (g_seen[e].calls != 1) std::printf("event %d: %d calls\n", e, g_seen[e].calls);
        CHECK_EQ(g_seen[e].calls, 1);
        CHECK(g_seen[e].device == device);
        CHECK(g_seen[e].context == &g_seen[e]);
    }
    CHECK(g_seen[6].qualities == (std::vector<int>{1, 2, 3, 4}));
    CHECK_EQ(g_seen[6].words[1], 4);
    CHECK_EQ(g_seen[7].words[0], 3);
    for (int e : {3, 4, 9, 11, 13}) CHECK_EQ(g_seen[e].words[0], 4200 + e);
    CHECK_EQ(g_seen[5].wideWords[1], 11);
    CHECK_EQ(g_seen[5].wideWords[2], 22);
    CHECK_EQ(g_seen[5].wideWords[3], 33);
    CHECK(g_seen[2].images[0].width > 0 && g_seen[2].images[0].height > 0);
    CHECK_EQ(g_seen[2].images[0].bits_per_pixel, 8);
    const Seen& result = g_seen[12];
    CHECK_EQ(result.words[0], 5);
    CHECK_EQ(result.images[0].width, 320u);
    CHECK_EQ(result.images[0].height, 200u);
    CHECK_EQ(result.images[0].bits_per_pixel, 8);
    CHECK_EQ(result.firstPixel, 7);
    CHECK_EQ(result.words[4], 2);
    CHECK(result.pointers[0] != nullptr);
    CHECK_EQ(result.images[1].width, 100u);
    CHECK_EQ(result.images[1].height, 80u);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Against the probe library: every word of every per-device event arrives
// unchanged (pointers in their full width, image records byte for byte).
SCENARIO(probe_words) {
    g_readPointers = false;
    KLIX_HANDLE device = OpenFirst();
    RegisterAll(device);
    using Fire = int(IBSU_CALL*)(int);
    Fire fire = ProcAs<Fire>(GetProcAddress(GetModuleHandleA("IBScanUltimate.dll"), "PROBE_Fire"));
    CHECK(fire != nullptr);
    if (!fire) return;
    for (int e : kDeviceEvents) CHECK_EQ(fire(e), 0);
    for (int e : kDeviceEvents) {
        const Seen& s = g_seen[e];
        CHECK_EQ(s.calls, 1);
        CHECK(s.device == device);
        CHECK(s.context == &g_seen[e]);
    }
    for (int e : {3, 4, 7, 9, 11, 13}) CHECK_EQ(g_seen[e].words[0], ProbeWord(e, 0));
    CHECK(SameImage(g_seen[2].images[0], ProbeImage(2, 0)));
    CHECK(SameImage(g_seen[5].images[0], ProbeImage(5, 0)));
    // Event 5's words in their full width (the upper half too on 64 bits).
    for (int k = 1; k <= 3; ++k)
        CHECK(g_seen[5].wideWords[k] == reinterpret_cast<intptr_t>(ProbePointer(5, k)));
    CHECK(g_seen[6].pointers[0] == ProbePointer(6, 0));
    CHECK_EQ(g_seen[6].words[1], ProbeWord(6, 1));
    const Seen& r = g_seen[12];
    CHECK_EQ(r.words[0], ProbeWord(12, 0));
    CHECK(SameImage(r.images[0], ProbeImage(12, 1)));
    for (int k = 2; k <= 4; ++k) CHECK_EQ(r.words[k], ProbeWord(12, k));
    CHECK(r.pointers[0] == ProbePointer(12, 5));
    CHECK(r.pointers[1] == ProbePointer(12, 6));
    // Released: the probe has nothing to call any more.
    for (int e : kDeviceEvents) CHECK_EQ(KLIX_ReleaseCallbacks(device, e), 0);
    for (int e : kDeviceEvents) CHECK_EQ(fire(e), -1);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
}

namespace {
int g_firstCalls = 0, g_secondCalls = 0;
void WINAPI FirstQuality(KLIX_HANDLE, void*, const int*, int) { ++g_firstCalls; }
void WINAPI SecondQuality(KLIX_HANDLE, void*, const int*, int) { ++g_secondCalls; }
}  // namespace

// Registering an event twice keeps one entry with the second function (the
// library is asked twice); an event the library has no per-device function
// for is only stored; releasing an event never registered still asks the
// library and returns its status.
SCENARIO(registration) {
    KLIX_HANDLE device = OpenFirst();
    ClearJournal();
    CHECK_EQ(KLIX_RegisterCallbacks(device, 6, reinterpret_cast<void*>(&FirstQuality), nullptr), 0);
    CHECK_EQ(KLIX_RegisterCallbacks(device, 6, reinterpret_cast<void*>(&SecondQuality), nullptr), 0);
    CHECK_EQ(JournalLines("IBSU_RegisterCallbacks("), 2);
    CHECK_EQ(Sim().IBSIM_GetCallbackCount(0, 6), 1);
    const int q[2] = {50, 60};
    CHECK_EQ(Sim().IBSIM_FireFingerQuality(0, q, 2), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(g_firstCalls, 0);
    CHECK_EQ(g_secondCalls, 1);

    for (int e : {10, -1, 14, 100}) CHECK_EQ(KLIX_RegisterCallbacks(device, e, reinterpret_cast<void*>(&OnValue), nullptr), 0);
    CHECK_EQ(JournalLines("IBSU_RegisterCallbacks("), 2);

    ClearJournal();
    CHECK_EQ(KLIX_ReleaseCallbacks(device, 7), 0);  // never registered: the library is still asked
    CHECK_EQ(JournalLines("IBSU_ReleaseCallbacks("), 1);
    CHECK_EQ(KLIX_ReleaseCallbacks(device, 10), IBSIM_ERR_INVALID_PARAM);  // the library's status
    CHECK_EQ(KLIX_ReleaseCallbacks(device, 6), 0);
    CHECK_EQ(Sim().IBSIM_GetCallbackCount(0, 6), 0);
    CHECK_EQ(Sim().IBSIM_FireFingerQuality(0, q, 2), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(g_secondCalls, 1);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Destroying a device object with three registered events (and one stored
// only): the library's release for each in registration order, then its
// close; closing first and unloading after destroys the object once.
SCENARIO(destruction) {
    KLIX_HANDLE device = OpenFirst();
    for (int e : {6, 10, 7, 2})
        CHECK_EQ(KLIX_RegisterCallbacks(device, e, ClientFunction(e), &g_seen[e]), 0);
    ClearJournal();
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    std::printf("journal:\n%s", Journal().c_str());
    CHECK_EQ(Sim().IBSIM_GetCallbackCount(0, 6), 0);

    KLIX_HANDLE second = OpenFirst();
    CHECK_EQ(KLIX_CloseDevice(second), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
    UnloadLibraryModule();
}

namespace {
struct CountNotice {
    KLIX_HANDLE device;
    int count;
    void* context;
};
std::vector<CountNotice> g_notices;
int g_noticeContext;
void WINAPI OnCount(KLIX_HANDLE device, int count, void* context) { g_notices.push_back({device, count, context}); }

}  // namespace

// KLIX_PD's case: no event-0 client; the list is rebuilt by
// KLIX_GetDeviceCount after the scanner left. The handle stays valid (calls
// get the library's status) until the client closes it.
SCENARIO(unplug_rebuild) {
    KLIX_HANDLE device = OpenFirst();
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(Listed(), 0);
    CHECK_EQ(KLIX_SetLEDs(device, 1), IBSIM_ERR_DEVICE_GONE);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
    UnloadLibraryModule();
}

// Event 0 registered without a client function: the registry handles the
// change itself and keeps the vanished scanner's object until
// KLIX_CloseAllDevice destroys it.
SCENARIO(unplug_no_client) {
    KLIX_HANDLE device = OpenFirst();
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, nullptr, nullptr), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(KLIX_SetLEDs(device, 1), IBSIM_ERR_DEVICE_GONE);
    char description[648];
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
    UnloadLibraryModule();
}

// With a client: one notice per previous entry, the vanished scanner's
// object in its place; the client closes that handle itself.
SCENARIO(unplug_client) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(3), 0);
    KLIX_HANDLE first = OpenFirst();
    KLIX_HANDLE second = nullptr;
    CHECK_EQ(KLIX_OpenDevice(1, &second), 0);
    CHECK_EQ(Listed(), 3);
    CHECK_EQ(KLIX_RegisterCallbacks(first, 0, reinterpret_cast<void*>(&OnCount), &g_noticeContext), 0);
    CHECK_EQ(Sim().IBSIM_Plug(1, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_notices.size()), 3);
    if (g_notices.size() == 3) {
        CHECK(g_notices[0].device == nullptr);
        CHECK(g_notices[1].device == second);
        CHECK(g_notices[2].device == nullptr);
        for (const CountNotice& n : g_notices) {
            CHECK_EQ(n.count, 2);
            CHECK(n.context == &g_noticeContext);
        }
    }
    // The first scanner kept its object; the vanished one is still usable.
    char description[648];
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);
    CHECK_EQ(KLIX_SetLEDs(second, 1), IBSIM_ERR_DEVICE_GONE);
    CHECK_EQ(KLIX_CloseDevice(second), 0);
    // Plugged in again: more scanners than before, one notice without object.
    g_notices.clear();
    CHECK_EQ(Sim().IBSIM_Plug(1, TRUE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_notices.size()), 1);
    if (g_notices.size() == 1) CHECK(g_notices[0].device == nullptr && g_notices[0].count == 3);
    // The last scanner leaves: the client gets its object.
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(1), 0);
    CHECK_EQ(Listed(), 1);
    g_notices.clear();
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_notices.size()), 1);
    if (g_notices.size() == 1) CHECK(g_notices[0].device == first && g_notices[0].count == 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);  // destroys the object the client did not close
    UnloadLibraryModule();
}
