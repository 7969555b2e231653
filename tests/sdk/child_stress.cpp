// Stress: the simulator fires finger-quality and finger-count events at a
// high rate (and previews, which it renders, at a lower one) on its event
// thread while this thread registers, releases, opens and closes. No client
// callback may run for a device after KLIX_CloseDevice of it returned, or
// for an event after KLIX_ReleaseCallbacks of it returned, and no
// registration may be lost.
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>
#include "child_support.h"
#include "scale.h"

namespace {

// One open of a device; its address is the client context of its callbacks.
struct Session {
    std::atomic<bool> closed{false};
    std::atomic<bool> released[14] = {};  // per event: KLIX_ReleaseCallbacks returned
    std::atomic<int> calls{0};

    bool Over(int event) const {
        return closed.load(std::memory_order_acquire) || released[event].load(std::memory_order_acquire);
    }
};

std::atomic<int> g_lateCallbacks{0};
std::atomic<long long> g_callbacks{0};

void Visit(void* context, int event) {
    Session* session = static_cast<Session*>(context);
    if (session->Over(event)) ++g_lateCallbacks;
    session->calls.fetch_add(1, std::memory_order_relaxed);
    ++g_callbacks;
    // A little work widens the window in which a close could overtake us.
    volatile int spin = 0;
    for (int i = 0; i < 200; ++i) spin = spin + i;
    if (session->Over(event)) ++g_lateCallbacks;
}

void WINAPI OnQuality(KLIX_HANDLE, void* context, const int*, int) { Visit(context, 6); }
void WINAPI OnPreview(KLIX_HANDLE, void* context, IBSU_ScanImage) { Visit(context, 2); }
void WINAPI OnCount(KLIX_HANDLE, void* context, int) { Visit(context, 7); }

struct EventClient {
    int event;
    void* fn;
};
const EventClient kClients[] = {
    {6, reinterpret_cast<void*>(&OnQuality)},
    {2, reinterpret_cast<void*>(&OnPreview)},
    {7, reinterpret_cast<void*>(&OnCount)},
};

void RegisterAll(KLIX_HANDLE device, Session* session) {
    for (const EventClient& c : kClients) {
        session->released[c.event] = false;
        CHECK_EQ(KLIX_RegisterCallbacks(device, c.event, c.fn, session), 0);
    }
}

void ReleaseAll(KLIX_HANDLE device, Session* session) {
    for (const EventClient& c : kClients) {
        CHECK_EQ(KLIX_ReleaseCallbacks(device, c.event), 0);
        session->released[c.event].store(true, std::memory_order_release);
    }
}

}  // namespace

SCENARIO(stress) {
    const int seconds = args.empty() ? 10 : std::atoi(args[0].c_str());
    CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
    std::vector<std::unique_ptr<Session>> sessions;  // kept to the end: contexts stay valid

    KLIX_HANDLE steady = nullptr;
    CHECK_EQ(KLIX_OpenDevice(0, &steady), 0);
    sessions.emplace_back(new Session);
    Session* steadySession = sessions.back().get();
    RegisterAll(steady, steadySession);

    std::atomic<bool> stop{false};
    std::atomic<long long> fired{0};
    long long rounds = 0;
    DWORD idleMs = 0;
    std::thread firing([&] {
        const int qualities[4] = {1, 2, 3, 2};
        for (int i = 0; !stop.load(); ++i, ++rounds) {
            for (int slot = 0; slot < 2; ++slot) {
                fired += Sim().IBSIM_FireFingerQuality(slot, qualities, 4) == 0;
                fired += Sim().IBSIM_FireFingerCount(slot, i & 3) == 0;
                if ((i & 63) == 0) fired += Sim().IBSIM_FirePreview(slot) == 0;  // rendered: costly
            }
            if ((i & 31) == 31) {  // keep the queue short
                const DWORD t = GetTickCount();
                Sim().IBSIM_WaitIdle(2000);
                idleMs += GetTickCount() - t;
            }
        }
    });

    int cycles = 0, lostRegistrations = 0;
    DWORD longestCloseMs = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < static_cast<DWORD>(seconds) * 1000) {
        // The steady device: its callbacks go and come back while events fire.
        ReleaseAll(steady, steadySession);
        for (const EventClient& c : kClients) lostRegistrations += Sim().IBSIM_GetCallbackCount(0, c.event) != 0;
        RegisterAll(steady, steadySession);
        for (const EventClient& c : kClients) lostRegistrations += Sim().IBSIM_GetCallbackCount(0, c.event) != 1;
        CHECK_EQ(KLIX_SetLEDs(steady, (cycles & 1) ? 0x10u : 0x20u), 0);

        // The second device: opened, fired at, closed.
        KLIX_HANDLE device = nullptr;
        CHECK_EQ(KLIX_OpenDevice(1, &device), 0);
        if (!device) break;
        sessions.emplace_back(new Session);
        Session* session = sessions.back().get();
        RegisterAll(device, session);
        Sleep(cycles & 1);
        const DWORD before = GetTickCount();
        CHECK_EQ(KLIX_CloseDevice(device), 0);
        session->closed.store(true, std::memory_order_release);
        const DWORD took = GetTickCount() - before;
        if (took > longestCloseMs) longestCloseMs = took;
        ++cycles;
    }
    stop = true;
    firing.join();
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);

    // Still registered at the end: events arrive.
    const int before = steadySession->calls.load();
    const int q[1] = {3};
    CHECK_EQ(Sim().IBSIM_FireFingerQuality(0, q, 1), 0);
    CHECK_EQ(Sim().IBSIM_WaitIdle(5000 * klixtest::TimeScale()), 0);
    CHECK_EQ(steadySession->calls.load(), before + 1);
    CHECK_EQ(KLIX_CloseDevice(steady), 0);
    steadySession->closed = true;
    CHECK_EQ(KLIX_UnloadLibrary(), 0);

    std::printf("seconds=%d cycles=%d firing_rounds=%lld waiting_idle_ms=%lu fired=%lld callbacks=%lld late=%d lost=%d "
                "longest_close_ms=%lu\n",
                seconds, cycles, rounds, idleMs, fired.load(), g_callbacks.load(), g_lateCallbacks.load(),
                lostRegistrations, longestCloseMs);
    CHECK(cycles > 0);
    CHECK(g_callbacks.load() > 0);
    CHECK_EQ(g_lateCallbacks.load(), 0);
    CHECK_EQ(lostRegistrations, 0);
    CHECK(longestCloseMs < 2000);
}
