// Scenarios of the device registry: index mapping, serial texts, device
// descriptions, the library-wide events 0 and 8 and the statuses KLIXu
// makes itself.
#include <cstring>
#include <string>
#include <vector>
#include "child_support.h"
#include "scale.h"

namespace {

// One simulated scanner for SetScanners to describe. product is only a borrowed pointer, so a text
// built at run time has to stay alive until SetScanners returns; serial is held as a copy.
struct ScannerSetup {
    const char* product;
    std::string serial;
    // False keeps the scanner in the vendor library's count but out of KLIXu's list, which is how
    // a scenario makes device and vendor indices differ.
    bool readable;
};

// Sets the count first, so every index passed to IBSIM_SetDevice is already below it. The
// scenarios here call this before any KLIX call, so the first list KLIXu builds already shows this
// set.
void SetScanners(const std::vector<ScannerSetup>& scanners) {
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(static_cast<int>(scanners.size())), 0);
    for (size_t i = 0; i < scanners.size(); ++i)
        CHECK_EQ(Sim().IBSIM_SetDevice(static_cast<int>(i), scanners[i].product, scanners[i].serial.c_str(),
                                       scanners[i].readable),
                 0);
}

// Returns the serial text, or the status in angle brackets when the call fails, so one string
// comparison covers both outcomes: status -1 comes back as "<-1>".
std::string SerialOf(int index) {
    // The buffer is larger than the 142 bytes a client provides and is filled with 0x7F, so a
    // write past the terminator shows up instead of damaging the stack.
    char text[200];
    std::memset(text, 0x7F, sizeof text);
    const int status = KLIX_GetDeviceSerial(index, text);
    if (status != 0) return "<" + std::to_string(status) + ">";
    // Exactly the text and its NUL are written.
    const size_t n = std::strlen(text);
    // 141 characters and the NUL make up the 142 bytes that other callers set aside for a serial.
    CHECK(n <= 141);
    // The byte after the NUL must still hold the fill value; padding the rest of the field with
    // zeros would change it.
    CHECK(static_cast<unsigned char>(text[n + 1]) == 0x7F);
    return text;
}

}  // namespace

// Vendor indices 0, 1, 2 with index 1 unreadable: device index 1 is vendor
// index 2; indices not listed are -1 / -203 and leave the slot null.
SCENARIO(index_mapping) {
    // The middle scanner is unreadable, so the list closes up: device 0 is vendor 0 and device 1
    // is vendor 2.
    SetScanners({{"KOJAK", "K0", true}, {"WATSON", "W1", false}, {"SHERLOCK", "S2", true}});
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 2);
    CHECK(SerialOf(0) == "Quillomark_KJ_K0");
    CHECK(SerialOf(1) == "Quillomark_SL_S2");
    // Index 2 is a real vendor index but lies past the two listed devices, so it must be refused
    // and not passed through unmapped.
    CHECK(SerialOf(2) == "<-1>");
    CHECK(SerialOf(-1) == "<-1>");
    ClearJournal();
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(1, &device), 0);
    // The journal shows what the vendor library received: the client asked for 1 and the call
    // carries 2.
    CHECK_EQ(JournalLines("IBSU_OpenDevice(2, out) = 0"), 1);
    for (int index : {2, -1, 1000}) {
        KLIX_HANDLE other = nullptr;
        CHECK_EQ(KLIX_OpenDevice(index, &other), KLIX_ERR_DEVICE_OPEN_FAILED);
        CHECK(other == nullptr);
    }
    // Still the single line from the successful open, so the three bad indices were turned away
    // before the vendor library was called.
    CHECK_EQ(JournalLines("IBSU_OpenDevice("), 1);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Model codes from the product name (upper-cased, first match), serial
// texts, lookups that respect letter case, and fields without terminator.
SCENARIO(serial_texts) {
    const std::string longSerial(128, 'A');  // fills its field: no terminator
    // 120 + 8 = 128 characters, so the product fills its field as well, and the model name sits at
    // its very end: the search has to cover the whole text and not just its start.
    const std::string longProduct = std::string(120, 'x') + "SHERLOCK";
    // Upper and mixed case must give the same model code while the serial keeps its own case.
    // "KOJAK FIVE" contains two model names and must come out as FV, which fixes the order in
    // which they are tried. The last serial holds printf directives and must come through as plain
    // text.
    SetScanners({{"WATSON MINI", "1234", true},
                 {"Watson Mini", "w2", true},
                 {"FIVE-0", "", true},
                 {"KOJAK FIVE", "KF", true},
                 {"Columbo", "C5", true},
                 {"danno", "D6", true},
                 {"KOJAK", longSerial, true},
                 {longProduct.c_str(), "L8", true},
                 {"KOJAK", "%s%n%x%s", true}});
    int count = -1;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 9);
    // Indexed by device; every scanner is readable, so device and vendor indices agree here. The
    // null entry skips index 6, whose long serial is checked separately after the loop.
    const char* expected[] = {"Quillomark_WS_1234", "Quillomark_WS_w2", "Quillomark_FV_", "Quillomark_FV_KF",
                              "Quillomark_CB_C5", "Quillomark_DN_D6", nullptr, "Quillomark_SL_L8",
                              "Quillomark_KJ_%s%n%x%s"};
    for (int i = 0; i < 9; ++i)
        if (expected[i]) {
            const std::string got = SerialOf(i);
            if (got != expected[i]) std::printf("index %d: %s\n", i, got.c_str());
            CHECK(got == expected[i]);
        }
    // One of the 128 characters is dropped: the 14-character prefix plus 127 gives 141, the
    // longest text that still fits a 142-byte buffer with its NUL.
    CHECK(SerialOf(6) == "Quillomark_KJ_" + std::string(127, 'A'));

    KLIX_HANDLE device = nullptr;
    // Case counts in the prefix and, in the next call, in the serial itself, where W2 is not w2. A
    // null text is answered as a serial that was not found, not as a bad pointer.
    CHECK_EQ(KLIX_OpenDeviceSerial("quillomark_ws_1234", &device), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_OpenDeviceSerial("Quillomark_WS_W2", &device), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_OpenDeviceSerial(nullptr, &device), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK(device == nullptr);
    ClearJournal();
    CHECK_EQ(KLIX_OpenDeviceSerial("Quillomark_WS_w2", &device), 0);
    // The serial was resolved to its position in the list, and the open went out with that index.
    CHECK_EQ(JournalLines("IBSU_OpenDevice(1, out) = 0"), 1);
    KLIX_HANDLE second = nullptr;
    CHECK_EQ(KLIX_OpenDeviceSerial("Quillomark_KJ_%s%n%x%s", &second), 0);
    CHECK_EQ(JournalLines("IBSU_OpenDevice(8, out) = 0"), 1);
    // device still holds the handle from the open above. An output slot that is not null is
    // refused, so a live handle is never overwritten; a null slot address gets the same status.
    CHECK_EQ(KLIX_OpenDeviceSerial("Quillomark_WS_w2", &device), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_OpenDeviceSerial("Quillomark_WS_w2", nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Two scanners with the same serial keep one device object each across a
// rebuild of the list.
SCENARIO(same_serial) {
    // With equal serials, the text alone cannot tell which open device belongs to which list
    // entry, so matching by serial could give both entries the same object.
    SetScanners({{"KOJAK", "DUP", true}, {"KOJAK", "DUP", true}});
    KLIX_HANDLE first = nullptr, second = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &first), 0);
    CHECK_EQ(KLIX_OpenDevice(1, &second), 0);
    int count = -1;
    // Counting lists the scanners again while both are open, and the open device objects have to
    // be carried over into the new list.
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(count, 2);
    char description[648];
    // A description is given only for an open device, so success at both indices shows that
    // neither entry lost its object in the rebuild.
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);
    CHECK_EQ(KLIX_GetDeviceDescription(1, description), 0);
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// The description of an open scanner: its first 648 bytes, nothing beyond.
SCENARIO(description) {
    SetScanners({{"WATSON MINI", "D1", true}, {"KOJAK", "D2", true}});
    // The 52 bytes beyond the 648-byte record act as a guard area and are checked at the end.
    unsigned char record[700];
    std::memset(record, 0x7F, sizeof record);
    CHECK_EQ(KLIX_GetDeviceDescription(0, record), KLIX_ERR_DEVICE_NOT_FOUND);  // listed but not open
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(1, &device), 0);
    // Opening device 1 must not make device 0 count as open; each index is judged by its own
    // state.
    CHECK_EQ(KLIX_GetDeviceDescription(0, record), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_GetDeviceDescription(2, record), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_GetDeviceDescription(-1, record), KLIX_ERR_DEVICE_NOT_FOUND);
    CHECK_EQ(KLIX_GetDeviceDescription(1, nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    ClearJournal();
    CHECK_EQ(KLIX_GetDeviceDescription(1, record), 0);
    CHECK_EQ(JournalLines("IBSU_GetDeviceDescription(1, out) = 0"), 1);
    // The record starts with the serial, and the product follows at offset 128.
    CHECK(std::strcmp(reinterpret_cast<char*>(record), "D2") == 0);
    CHECK(std::strcmp(reinterpret_cast<char*>(record) + 128, "KOJAK") == 0);
    BOOL opened = 0;
    // Copied out because a byte array is not guaranteed to be aligned for a BOOL. It is the last
    // field: 644 + 4 = 648.
    std::memcpy(&opened, record + 644, sizeof opened);
    CHECK_EQ(opened, 1);
    for (size_t i = 648; i < sizeof record; ++i) CHECK(record[i] == 0x7F);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {

// One entry per event: device index, progress, and 1 if the registered context came back. The
// vector has no lock, so the scenario reads it only after IBSIM_WaitIdle.
std::vector<std::vector<int>> g_progress;
int g_context = 0;

void WINAPI OnInitProgress(int index, void* context, int progress) {
    g_progress.push_back({index, progress, context == &g_context ? 1 : 0});
}

}  // namespace

// Event 8 reaches the client as (device index, context, progress), with the
// vendor index mapped; an index not listed is dropped.
SCENARIO(init_progress) {
    SetScanners({{"KOJAK", "I0", true}, {"WATSON", "I1", false}, {"DANNO", "I2", true}});
    ClearJournal();
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 8), 0);  // nothing registered: the library is not asked
    CHECK_EQ(JournalLines("IBSU_ReleaseCallbacks("), 0);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 8, reinterpret_cast<void*>(&OnInitProgress), &g_context), 0);
    int count = 0;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(Sim().IBSIM_FireInitProgress(0, 40), 0);
    CHECK_EQ(Sim().IBSIM_FireInitProgress(2, 70), 0);
    CHECK_EQ(Sim().IBSIM_FireInitProgress(1, 90), 0);  // not listed: dropped
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_progress.size()), 2);
    if (g_progress.size() == 2) {
        CHECK(g_progress[0] == (std::vector<int>{0, 40, 1}));
        CHECK(g_progress[1] == (std::vector<int>{1, 70, 1}));
    }
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 8), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 8), 0);
    CHECK_EQ(JournalLines("IBSU_ReleaseCallbacks(0, 8) = 0"), 1);
    CHECK_EQ(Sim().IBSIM_FireInitProgress(0, 50), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(static_cast<int>(g_progress.size()), 2);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// A scanner that the library finishes opening by itself gets a device
// object from KLIX_BGetInitProgress; it is listed and closed with the rest.
SCENARIO(init_progress_open) {
    SetScanners({{"KOJAK", "A0", true}});
    int count = 0;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    CHECK_EQ(AsyncOpen(0), 0);
    KLIX_HANDLE device = nullptr;
    BOOL complete = 0;
    int progress = 0;
    for (int i = 0; i < 500 && !complete; ++i) {
        CHECK_EQ(KLIX_BGetInitProgress(0, &complete, &device, &progress), 0);
        if (!complete) {
            CHECK(device == nullptr);
            Sleep(10);
        }
    }
    CHECK(complete);
    CHECK(device != nullptr);
    CHECK_EQ(KLIX_SetLEDs(device, 0x40), 0);
    uint32_t leds = 0;
    CHECK_EQ(Sim().IBSIM_GetLEDs(0, &leds), 0);
    CHECK_EQ(leds, 0x40u);
    char description[648];
    CHECK_EQ(KLIX_GetDeviceDescription(0, description), 0);  // recorded in the registry
    CHECK_EQ(KLIX_CloseAllDevice(), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// A null device handle is -8 for every per-device export, and nothing
// reaches the scanner library.
SCENARIO(null_handles) {
    int count = 0;
    CHECK_EQ(KLIX_GetDeviceCount(&count), 0);
    ClearJournal();
    for (int i = 0; i < kHandleCallCount; ++i) {
        const HandleCall& c = kHandleCalls[i];
        const int status = c.call(nullptr);
        if (status != KLIX_ERR_INVALID_ACCESS_POINTER) std::printf("%s = %d\n", c.name, status);
        CHECK_EQ(status, KLIX_ERR_INVALID_ACCESS_POINTER);
    }
    CHECK(Journal().empty());
    // Outputs KLIXu writes itself.
    CHECK_EQ(KLIX_GetDeviceCount(nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_GetDeviceSerial(0, nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    KLIX_HANDLE taken = reinterpret_cast<KLIX_HANDLE>(0x1234);
    CHECK_EQ(KLIX_OpenDevice(0, &taken), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_OpenDevice(0, nullptr), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK(taken == reinterpret_cast<KLIX_HANDLE>(0x1234));
    CHECK_EQ(JournalLines("IBSU_OpenDevice("), 0);
    // The library-wide events need no handle.
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 8, reinterpret_cast<void*>(&OnInitProgress), nullptr), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 8), 0);
    std::printf("null calls: %d\n", kHandleCallCount);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// The library's open fails: -203, no device object survives.
SCENARIO(open_fails) {
    // The vendor library now reports a busy device. The client gets KLIXu's own open status, not
    // the vendor's code.
    CHECK_EQ(Sim().IBSIM_SetFault("IBSU_OpenDevice", IBSIM_ERR_DEVICE_BUSY), 0);
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), KLIX_ERR_DEVICE_OPEN_FAILED);
    CHECK(device == nullptr);
    CHECK_EQ(Sim().IBSIM_ClearFaults(), 0);
    // The same slot can be used again because the failed attempt left it null; a leftover value
    // would make this open fail with -8.
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    CHECK(device != nullptr);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Property numbers below 200 go to IBSU_SetProperty, from 200 up to
// RESERVED_SetProperty with the configured access text.
SCENARIO(property_routing) {
    KLIX_HANDLE device = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
    // 199 is the last number on the ordinary route. The negative number below also counts as less
    // than 200 and gets the same vendor status.
    CHECK_EQ(KLIX_SetProperty(device, 199, "a"), IBSIM_ERR_PROPERTY_UNKNOWN);
    const int reserved = KLIX_SetProperty(device, 200, "b");
    std::printf("reserved=%d\n", reserved);
    CHECK_EQ(KLIX_SetProperty(device, -1, "c"), IBSIM_ERR_PROPERTY_UNKNOWN);
    CHECK_EQ(KLIX_SetProperty(device, 26, "TRUE"), 0);
    // Three calls come from this scenario (199, -1 and 26) and one from the open, which makes 4;
    // number 200 appears only in the other count.
    CHECK_EQ(JournalLines("IBSU_SetProperty("), 4);  // with the dry-mode property after the open
    CHECK_EQ(JournalLines("RESERVED_SetProperty("), 1);
    char value[100] = {};
    CHECK_EQ(KLIX_GetProperty(device, 200, value), 0);  // stored as a reserved property
    CHECK(std::strcmp(value, "b") == 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// The library refuses an access text: for device information nothing is
// listed; for a reserved property its status comes back.
SCENARIO(access_texts) {
    if (args.at(0) == "info") {
        // The scanner is there, but its information is refused: no empty list.
        int count = -1;
        CHECK_EQ(KLIX_GetDeviceCount(&count), KLIX_ERR_DEVICE_INFO_REFUSED);
        CHECK_EQ(count, 0);
        KLIX_HANDLE device = nullptr;
        CHECK_EQ(KLIX_OpenDevice(0, &device), KLIX_ERR_DEVICE_INFO_REFUSED);
        CHECK(device == nullptr);
    } else {
        KLIX_HANDLE device = nullptr;
        CHECK_EQ(KLIX_OpenDevice(0, &device), 0);
        CHECK_EQ(KLIX_SetProperty(device, 200, "b"), IBSIM_ERR_ACCESS_DENIED);
    }
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}
