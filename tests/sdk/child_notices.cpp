// Scenarios of the event-0 notice of an open scanner that leaves: its
// client is handed the scanner's handle exactly once, also when a read of
// the library's list fails during the unplug or another thread enumerates
// first.
#include <atomic>
#include <thread>
#include <vector>
#include "child_support.h"
#include "scale.h"

namespace {

std::vector<KLIX_HANDLE> g_handed;
void WINAPI OnCount(KLIX_HANDLE device, int, void*) {
    if (device) g_handed.push_back(device);
}

int TimesHanded(KLIX_HANDLE device) {
    int n = 0;
    for (KLIX_HANDLE h : g_handed) n += h == device;
    return n;
}

int WaitMs(int ms) { return ms * klixtest::TimeScale(); }

// What happens while slot `leaving` is pulled.
enum class During { Nothing, FailedRecordRead, FailedCountRead, EnumerationFirst };

struct NoticeCase {
    const char* what;
    int scanners;  // all open
    int leaving;
    During during;
};

const NoticeCase kNoticeCases[] = {
    {"plain unplug", 2, 1, During::Nothing},
    {"the record of the open scanner that stays cannot be read once", 2, 1, During::FailedRecordRead},
    {"the device count cannot be read once", 2, 1, During::FailedCountRead},
    {"another thread enumerates before event 0 is handled", 2, 1, During::EnumerationFirst},
    {"the last scanner leaves; another thread enumerates first", 1, 0, During::EnumerationFirst},
};

}  // namespace

SCENARIO(unplug_notice_once) {
    int failed = 0;
    for (const NoticeCase& c : kNoticeCases) {
        CHECK_EQ(Sim().IBSIM_Reset(), 0);
        CHECK_EQ(Sim().IBSIM_SetDeviceCount(c.scanners), 0);
        std::vector<KLIX_HANDLE> devices;
        for (int i = 0; i < c.scanners; ++i) devices.push_back(OpenAt(i));
        CHECK_EQ(Listed(), c.scanners);
        g_handed.clear();
        CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
        if (c.during == During::FailedRecordRead)
            CHECK_EQ(Sim().IBSIM_FailNextCalls("RESERVED_GetDeviceInfo", IBSIM_ERR_DEVICE_BUSY, 1), 0);
        if (c.during == During::FailedCountRead)
            CHECK_EQ(Sim().IBSIM_FailNextCalls("IBSU_GetDeviceCount", IBSIM_ERR_DEVICE_BUSY, 1), 0);
        if (c.during == During::EnumerationFirst) CHECK_EQ(Sim().IBSIM_HoldEvents(TRUE), 0);
        CHECK_EQ(Sim().IBSIM_Plug(c.leaving, FALSE), 0);
        if (c.during == During::EnumerationFirst) {
            CHECK_EQ(Listed(), c.scanners - 1);
            CHECK_EQ(Sim().IBSIM_HoldEvents(FALSE), 0);
        }
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        // Enumerations afterwards tell nothing more.
        CHECK_EQ(Listed(), c.scanners - 1);
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        const KLIX_HANDLE left = devices[c.leaving];
        const int handed = TimesHanded(left);
        const bool ok = handed == 1 && static_cast<int>(g_handed.size()) == 1;
        std::printf("%s: handed %d time(s), %d handle(s) in all%s\n", c.what, handed,
                    static_cast<int>(g_handed.size()), ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
        CHECK_EQ(KLIX_CloseDevice(left), 0);
        CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
    CHECK_EQ(failed, 0);
}

// An open scanner whose record cannot be read once while a scanner before
// it in the library's list leaves (which renumbers it) has not left: it is
// handed to nobody and keeps working; its own unplug later is told once.
SCENARIO(stays_when_its_record_read_fails) {
    CHECK_EQ(Sim().IBSIM_Reset(), 0);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE stays = OpenAt(1);
    CHECK_EQ(Listed(), 2);
    g_handed.clear();
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    CHECK_EQ(Sim().IBSIM_FailNextCalls("RESERVED_GetDeviceInfo", IBSIM_ERR_DEVICE_BUSY, 1), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    const int handedEarly = static_cast<int>(g_handed.size());
    const std::string serial = SerialBehind(stays);
    CHECK_EQ(Sim().IBSIM_Plug(1, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    std::printf("handed while the other left %d, drives %s, handed on its own unplug %d\n", handedEarly, serial.c_str(),
                TimesHanded(stays));
    CHECK_EQ(handedEarly, 0);
    CHECK(serial == "SIM1002");
    CHECK_EQ(TimesHanded(stays), 1);
    CHECK_EQ(static_cast<int>(g_handed.size()), 1);
    CHECK_EQ(KLIX_CloseDevice(stays), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// An open scanner seen to leave by an enumeration while no event-0 client
// was registered is still owed its notice: the client registered later is
// handed it once, at the next event 0.
SCENARIO(notice_owed_from_before_the_client) {
    CHECK_EQ(Sim().IBSIM_Reset(), 0);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(3), 0);
    KLIX_HANDLE left = OpenAt(2);
    CHECK_EQ(Listed(), 3);
    CHECK_EQ(Sim().IBSIM_Plug(2, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    CHECK_EQ(Listed(), 2);
    g_handed.clear();
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    for (int slot : {0, 1}) {
        CHECK_EQ(Sim().IBSIM_Plug(slot, FALSE), 0);
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    }
    std::printf("handed %d time(s), %d handle(s) in all\n", TimesHanded(left), static_cast<int>(g_handed.size()));
    CHECK_EQ(TimesHanded(left), 1);
    CHECK_EQ(static_cast<int>(g_handed.size()), 1);
    CHECK_EQ(KLIX_CloseDevice(left), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// A scanner plugged in while KLIXu walks the library's records renumbers
// them under the walk (the scanner named is read twice): the list is read
// again, so the open scanner keeps its entry and a later unplug of another
// scanner hands nobody over.
SCENARIO(plug_in_during_the_list_read) {
    CHECK_EQ(Sim().IBSIM_Reset(), 0);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(3), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    CHECK_EQ(Sim().IBSIM_AtNextCall("RESERVED_GetDeviceInfo", IBSIM_AT_CALL_PLUG, 0, TRUE), 0);
    KLIX_HANDLE device = OpenAt(1);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    g_handed.clear();
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    CHECK_EQ(Sim().IBSIM_Plug(0, FALSE), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
    const std::string serial = SerialBehind(device);
    std::printf("drives %s, handed %d handle(s) when another left\n", serial.c_str(), static_cast<int>(g_handed.size()));
    CHECK(serial == "SIM1002" || serial == "SIM1003");
    CHECK_EQ(static_cast<int>(g_handed.size()), 0);
    CHECK_EQ(KLIX_CloseDevice(device), 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}

// Stress: while another thread enumerates without pause, an open scanner
// leaves, round after round; each time the client is handed it once.
SCENARIO(unplug_notice_race) {
    const int rounds = klixtest::ScaledRounds("unplugs", 100, 20);
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    KLIX_HANDLE stays = OpenAt(0);
    CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&OnCount), nullptr), 0);
    std::atomic<bool> stop{false};
    std::atomic<long> enumerations{0};
    std::thread enumerating([&] {
        while (!stop.load()) {
            int count = -1;
            KLIX_GetDeviceCount(&count);
            ++enumerations;
        }
    });
    int lost = 0, doubled = 0;
    for (int round = 0; round < rounds; ++round) {
        KLIX_HANDLE leaving = OpenAt(1);
        g_handed.clear();
        CHECK_EQ(Sim().IBSIM_Plug(1, FALSE), 0);
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        CHECK_EQ(Sim().IBSIM_Plug(1, TRUE), 0);
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        const int handed = TimesHanded(leaving);
        lost += handed == 0;
        doubled += handed > 1;
        CHECK_EQ(TimesHanded(stays), 0);
        CHECK_EQ(KLIX_CloseDevice(leaving), 0);
    }
    stop = true;
    enumerating.join();
    std::printf("rounds=%d enumerations=%ld lost=%d doubled=%d\n", rounds, enumerations.load(), lost, doubled);
    CHECK_EQ(lost, 0);
    CHECK_EQ(doubled, 0);
    CHECK_EQ(KLIX_ReleaseCallbacks(nullptr, 0), 0);
    CHECK_EQ(KLIX_UnloadLibrary(), 0);
}
