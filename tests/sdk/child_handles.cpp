// Scenarios of device handles: a handle names one open scanner, once; an
// open reaches the scanner the client named while others are plugged in or
// pulled during the call; a scanner that leaves during its own open.
#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "child_support.h"
#include "scale.h"

namespace {

// The simulator's default scanners of slots 0, 1 and 2.
const char* const kSerials[] = {"SIM1001", "SIM1002", "SIM1003"};
const char* const kSerialTexts[] = {"Quillomark_KJ_SIM1001", "Quillomark_WS_SIM1002", "Quillomark_SL_SIM1003"};

void FreshScanners(int count) {
    CHECK_EQ(Sim().IBSIM_Reset(), 0);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(count), 0);
}

void Plug(int slot, bool attached) {
    CHECK_EQ(Sim().IBSIM_Plug(slot, attached ? TRUE : FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
}

// The serial of the scanner that the registry entry `index` describes.
std::string DescribedSerial(int index) {
    unsigned char record[648] = {};
    if (KLIX_GetDeviceDescription(index, record) != 0) return "";
    return std::string(reinterpret_cast<const char*>(record), strnlen(reinterpret_cast<const char*>(record), 128));
}

// Event 0's client: the handles it was handed.
std::vector<KLIX_HANDLE> g_handed;
std::atomic<bool> g_inOpen{false};
std::atomic<int> g_handedDuringOpen{0};
void WINAPI OnCount(KLIX_HANDLE device, int, void*) {
    if (!device) return;
    g_handed.push_back(device);
    if (g_inOpen.load()) ++g_handedDuringOpen;
}

int TimesHanded(KLIX_HANDLE device) {
    int n = 0;
    for (KLIX_HANDLE h : g_handed) n += h == device;
    return n;
}

}  // namespace

// A closed handle, one never opened, and one of an unloaded library reach
// no scanner: every per-device export answers -8, also after the next open
// (which may take the closed object's memory) and after the library was
// unloaded and loaded again.
SCENARIO(stale_handles) {
    FreshScanners(2);
    KLIX_HANDLE first = OpenAt(0);
    CHECK_EQ(KLIX_CloseDevice(first), 0);
    KLIX_HANDLE second = OpenAt(1);
    CHECK(second != first);
    int local = 0;
    const KLIX_HANDLE never[] = {reinterpret_cast<KLIX_HANDLE>(0x1234), &local};
    ClearJournal();
    auto allRefused = [](KLIX_HANDLE stale, const char* what) {
        for (int i = 0; i < kHandleCallCount; ++i) {
            const int status = kHandleCalls[i].call(stale);
            if (status != KLIX_ERR_INVALID_ACCESS_POINTER) std::printf("%s: %s = %d\n", what, kHandleCalls[i].name, status);
            CHECK_EQ(status, KLIX_ERR_INVALID_ACCESS_POINTER);
        }
    };
    allRefused(first, "closed");
    CHECK(Journal().empty());
    CHECK(SerialBehind(second) == kSerials[1]);
    for (KLIX_HANDLE h : never) allRefused(h, "never opened");

    // Unloaded: the handle ends with the library, also once it is loaded again.
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
    allRefused(second, "unloaded");
    CHECK_EQ(Listed(), 2);
    KLIX_HANDLE third = OpenAt(1);
    ClearJournal();
    allRefused(second, "unloaded and loaded again");
    CHECK(Journal().empty());

    // UnloadLibraryModule alone: the handle ends too, and its scanner is
    // closed, so that the next load opens it again.
    const int libraryHandle = Sim().IBSIM_GetOpenHandle(1);
    UnloadLibraryModule();
    CHECK_EQ(KLIX_IsDeviceOpened(third), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(JournalLines("IBSU_CloseDevice(" + std::to_string(libraryHandle) + ") = 0"), 1);
    KLIX_HANDLE again = OpenAt(1);
    CHECK(again != third);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Handle values are never handed out twice in the process: not by opens
// (closing and unloading in between), not by the event-0 notice of a
// scanner that left (it hands out the handle of the open).
SCENARIO(handles_never_reused) {
    FreshScanners(1);
    const int rounds = klixtest::ScaledRounds("opens", 200, 40);
    std::set<KLIX_HANDLE> seen;
    int repeated = 0;
    for (int round = 0; round < rounds; ++round) {
        KLIX_HANDLE device = OpenAt(0);
        repeated += seen.insert(device).second ? 0 : 1;
        if (round % 20 == 19) CHECK_EQ(KLIX_UnloadLibrary(), 0);
        else CHECK_EQ(KLIX_CloseDevice(device), 0);
    }
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    for (int round = 0; round < 10; ++round) {
        g_handed.clear();
        KLIX_HANDLE device = OpenAt(0);
        repeated += seen.insert(device).second ? 0 : 1;
        Plug(0, false);
        CHECK_EQ(static_cast<int>(g_handed.size()), 1);
        if (!g_handed.empty()) CHECK(g_handed[0] == device);
        CHECK_EQ(KLIX_CloseDevice(device), 0);
        Plug(0, true);
    }
    std::printf("handles=%d repeated=%d\n", static_cast<int>(seen.size()), repeated);
    CHECK_EQ(repeated, 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// A per-device call is inside the scanner library while another thread
// closes that device: the close waits until the call has returned, so the
// call works on the open scanner and its object is destroyed afterwards.
SCENARIO(close_waits_for_calls) {
    FreshScanners(1);
    KLIX_HANDLE device = OpenAt(0);
    const int libraryHandle = Sim().IBSIM_GetOpenHandle(0);
    ClearJournal();
    CHECK_EQ(Sim().IBSIM_AtNextCall("IBSU_GetLEDs", IBSIM_AT_CALL_HOLD, 0, FALSE), 0);
    std::atomic<int> callStatus{1}, closeStatus{1};
    std::thread call([&] {
        uint32_t mask = 0;
        callStatus = KLIX_GetLEDs(device, &mask);
    });
    CHECK_EQ(Sim().IBSIM_WaitHeldCall(10000 * klixtest::TimeScale()), 0);
    HANDLE closing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread close([&] {
        closeStatus = KLIX_CloseDevice(device);
        SetEvent(closing);
    });
    // A close that does not wait ends at once; one that waits is still
    // under way after this (any time the machine takes).
    const DWORD early = WaitForSingleObject(closing, 300);
    CHECK(early == WAIT_TIMEOUT);
    CHECK_EQ(Sim().IBSIM_ReleaseHeldCall(), 0);
    call.join();
    close.join();
    CloseHandle(closing);
    CHECK_EQ(callStatus.load(), 0);
    CHECK_EQ(closeStatus.load(), 0);
    const std::string journal = Journal();
    const size_t leds = journal.find("IBSU_GetLEDs(" + std::to_string(libraryHandle) + ", out) = 0");
    const size_t closed = journal.find("IBSU_CloseDevice(" + std::to_string(libraryHandle) + ") = 0");
    CHECK(leds != std::string::npos && closed != std::string::npos && leds < closed);
    if (!(leds < closed)) std::printf("%s", journal.c_str());
    CHECK_EQ(KLIX_IsDeviceOpened(device), KLIX_ERR_INVALID_ACCESS_POINTER);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {

// An open of slot 2's scanner (by its index in the list at the call, or by
// its serial text), while slot 0 is plugged in or pulled inside the library
// call `entry`.
struct RenumberCase {
    const char* what;
    int action;         // IBSIM_AT_CALL_PLUG or _UNPLUG of slot 0
    bool bySerial;
    const char* entry;  // the library call inside which it happens
};

const RenumberCase kRenumberCases[] = {
    {"plug-in, by index", IBSIM_AT_CALL_PLUG, false, "IBSU_OpenDevice"},
    {"plug-in, by serial", IBSIM_AT_CALL_PLUG, true, "IBSU_OpenDevice"},
    {"pull, by index", IBSIM_AT_CALL_UNPLUG, false, "IBSU_OpenDevice"},
    {"pull, by serial", IBSIM_AT_CALL_UNPLUG, true, "IBSU_OpenDevice"},
};

// Index of slot `slot` in the library's list while slot 0 is `slot0Attached`.
int IndexOf(int slot, bool slot0Attached) { return slot0Attached ? slot : slot - 1; }

}  // namespace

// Slot 2 is named; slot 0 comes or goes during the call, which renumbers
// the library's list under it. The handle drives slot 2, is recorded on its
// entry (its description), and slot 2's unplug hands it to the client.
SCENARIO(open_while_renumbered) {
    int failed = 0;
    for (const RenumberCase& c : kRenumberCases) {
        FreshScanners(3);
        const bool plugIn = c.action == IBSIM_AT_CALL_PLUG;
        if (plugIn) Plug(0, false);
        CHECK_EQ(Listed(), plugIn ? 2 : 3);
        CHECK_EQ(Sim().IBSIM_AtNextCall(c.entry, c.action, 0, FALSE), 0);
        KLIX_HANDLE device = nullptr;
        const int status = c.bySerial ? KLIX_OpenDeviceSerial(kSerialTexts[2], &device)
                                      : KLIX_OpenDevice(IndexOf(2, !plugIn), &device);
        const std::string serial = status == 0 ? SerialBehind(device) : "";
        const int entry = IndexOf(2, plugIn);  // slot 0 is attached after a plug-in
        const std::string described = DescribedSerial(entry);
        g_handed.clear();
        CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
        Plug(2, false);
        const int handed = status == 0 ? TimesHanded(device) : 0;
        const bool ok = status == 0 && serial == kSerials[2] && described == kSerials[2] && handed == 1 &&
                        Sim().IBSIM_GetOpenHandle(1) == -1;
        std::printf("%s: open %d, drives %s, entry %d describes %s, handed on its unplug %d time(s)%s\n", c.what,
                    status, serial.c_str(), entry, described.c_str(), handed, ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
        if (status == 0) CHECK_EQ(KLIX_CloseDevice(device), 0);
        CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
    CHECK_EQ(failed, 0);
}

// KLIX_BGetInitProgress for the scanner of index 1 (slot 2) while slot 0 is
// plugged in inside the library's call: the handle it reports drives slot 2.
SCENARIO(init_progress_while_renumbered) {
    FreshScanners(3);
    Plug(0, false);
    CHECK_EQ(Listed(), 2);
    // Both remaining scanners are being opened by the library itself.
    CHECK_EQ(AsyncOpen(0), 0);
    CHECK_EQ(AsyncOpen(1), 0);
    using InitProgress = int(WINAPI*)(int, BOOL*, int*, int*);
    InitProgress progressOf = ProcAs<InitProgress>(VendorEntry("IBSU_BGetInitProgress"));
    for (int slotIndex : {0, 1}) {
        BOOL complete = FALSE;
        int handle = -1, progress = 0;
        for (int i = 0; i < 1000 && !complete; ++i) {
            CHECK_EQ(progressOf(slotIndex, &complete, &handle, &progress), 0);
            if (!complete) Sleep(5);
        }
        CHECK(complete);
    }
    CHECK_EQ(Sim().IBSIM_AtNextCall("IBSU_BGetInitProgress", IBSIM_AT_CALL_PLUG, 0, FALSE), 0);
    BOOL complete = FALSE;
    int progress = 0;
    KLIX_HANDLE device = nullptr;
    const int status = KLIX_BGetInitProgress(1, &complete, &device, &progress);
    const std::string serial = device ? SerialBehind(device) : "";
    std::printf("init progress %d, complete %d, drives %s, entry 2 describes %s\n", status, complete, serial.c_str(),
                DescribedSerial(2).c_str());
    CHECK_EQ(status, 0);
    CHECK(complete);
    CHECK(serial == kSerials[2]);
    CHECK(DescribedSerial(2) == kSerials[2]);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

namespace {

// A scanner pulled at a moment inside its own open: after the library's open
// did its work, or after the device object was recorded (the dry-mode
// property the open sends then).
struct LeaveCase {
    const char* what;
    const char* entry;
    int slot;          // the slot pulled (1 is the one opened)
    int wantStatus;
};

const LeaveCase kLeaveCases[] = {
    {"the scanner opened leaves after the library's open", "IBSU_OpenDevice", 1, KLIX_ERR_DEVICE_OPEN_FAILED},
    {"the scanner opened leaves once its object is recorded", "IBSU_SetProperty", 1, KLIX_ERR_DEVICE_OPEN_FAILED},
    {"another scanner leaves during the open", "IBSU_OpenDevice", 0, 0},
};

}  // namespace

// No event reports a handle before its open returned it: the event-0
// client is never handed a handle while the open is under way; an open
// whose scanner left meanwhile fails and closes what it opened.
SCENARIO(scanner_leaves_during_open) {
    for (const LeaveCase& c : kLeaveCases) {
        FreshScanners(2);
        g_handed.clear();
        g_handedDuringOpen = 0;
        CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
        CHECK_EQ(Listed(), 2);
        ClearJournal();
        CHECK_EQ(Sim().IBSIM_AtNextCall(c.entry, IBSIM_AT_CALL_UNPLUG, c.slot, TRUE), 0);
        KLIX_HANDLE device = nullptr;
        g_inOpen = true;
        const int status = KLIX_OpenDevice(1, &device);
        g_inOpen = false;
        CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
        std::printf("%s: open %d, handles handed during the open %d, library closes %d\n", c.what, status,
                    g_handedDuringOpen.load(), JournalLines("IBSU_CloseDevice("));
        CHECK_EQ(status, c.wantStatus);
        CHECK_EQ(g_handedDuringOpen.load(), 0);
        if (c.wantStatus == 0) {
            // Its index changed after the open: KLIXu cannot tell which
            // scanner the library opened, so it may have closed that one and
            // opened the named one again.
            CHECK(device != nullptr);
            CHECK(SerialBehind(device) == kSerials[1]);
            CHECK(Sim().IBSIM_GetOpenHandle(1) != -1);
        } else {
            CHECK(device == nullptr);
            CHECK(g_handed.empty());
            CHECK_EQ(JournalLines("IBSU_CloseDevice("), 1);  // what the open had opened
        }
        CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
}

namespace {

// An open of slot 1's scanner by its index while the library's list changes
// around the library's open.
struct IdentityCase {
    const char* what;
    bool pulledUnseen;  // slot 0 pulled before, while nobody enumerated
    const char* entry;  // the library call after whose work slot 0 comes or goes
    int action;
    int index;          // slot 1's index in KLIXu's list at the call
    int wrongOpens;     // scanners the library opened that were not the one named
};

const IdentityCase kIdentityCases[] = {
    {"a pull nobody saw, then a plug-in right after the library's open", true, "IBSU_OpenDevice",
     IBSIM_AT_CALL_PLUG, 1, 0},
    {"a pull after the check before the library's open (it opens the next scanner)", false,
     "RESERVED_GetDeviceInfo", IBSIM_AT_CALL_UNPLUG, 1, 1},
};

}  // namespace

// The handle reaches the scanner named, never the one that took its index;
// a scanner opened by mistake is closed again; the entry of the scanner
// describes it.
SCENARIO(open_reaches_the_scanner_named) {
    int failed = 0;
    for (const IdentityCase& c : kIdentityCases) {
        FreshScanners(3);
        CHECK_EQ(Listed(), 3);
        if (c.pulledUnseen) Plug(0, false);
        ClearJournal();
        CHECK_EQ(Sim().IBSIM_AtNextCall(c.entry, c.action, 0, TRUE), 0);
        KLIX_HANDLE device = nullptr;
        const int status = KLIX_OpenDevice(c.index, &device);
        CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
        const std::string serial = status == 0 ? SerialBehind(device) : "";
        const int closes = JournalLines("IBSU_CloseDevice(");
        // Slot 1's entry in KLIXu's list now: the list the open looked up.
        int entry = -1;
        for (int i = 0; i < 3 && entry < 0; ++i) {
            char text[160] = {};
            if (KLIX_GetDeviceSerial(i, text) == 0 && std::string(text) == kSerialTexts[1]) entry = i;
        }
        const std::string described = DescribedSerial(entry);
        const bool ok = status == 0 && serial == kSerials[1] && described == kSerials[1] && closes == c.wrongOpens &&
                        Sim().IBSIM_GetOpenHandle(2) == -1;
        std::printf("%s: open %d, drives %s, entry %d describes %s, library closes %d%s\n", c.what, status,
                    serial.c_str(), entry, described.c_str(), closes, ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
    CHECK_EQ(failed, 0);
}

// A scanner plugged in or pulled while nobody enumerates renumbers the
// library's indices under KLIXu's list: the entry of an open scanner still
// describes that scanner, and keeps its place in the list.
SCENARIO(description_follows_its_scanner) {
    FreshScanners(3);
    KLIX_HANDLE device = OpenAt(1);
    CHECK_EQ(Listed(), 3);
    int failed = 0;
    for (bool attached : {false, true}) {
        Plug(0, attached);
        const std::string described = DescribedSerial(1);
        char text[160] = {};
        CHECK_EQ(KLIX_GetDeviceSerial(1, text), 0);
        const bool ok = described == kSerials[1] && std::string(text) == kSerialTexts[1];
        std::printf("slot 0 %s: entry 1 is %s, describes %s%s\n", attached ? "plugged in" : "pulled", text,
                    described.c_str(), ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
    }
    CHECK(SerialBehind(device) == kSerials[1]);
    CHECK_EQ(failed, 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}
