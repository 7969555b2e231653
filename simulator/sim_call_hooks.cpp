#include "sim_call_hooks.h"

#include <atomic>
#include <vector>

#include "ibsim_control.h"
#include "sim_library.h"
#include "sim_sync.h"

namespace sim {
namespace callhooks {
namespace {

struct Armed {
    std::string name;
    int action;
    int slot;
    bool afterWork;
};

// How long a plug inside a call waits for its events to be handled.
const int kDeliveryWaitMs = 10000;

Lock g_lock;
CondVar g_changed;
std::vector<Armed> g_armed;
std::atomic<int> g_armedCount{0};  // lets calls with nothing armed pass without the lock
int g_held = 0;
unsigned g_releases = 0;

bool Take(const char* name, bool afterWork, Armed* out) {
    if (g_armedCount.load() == 0) return false;
    Guard guard(g_lock);
    for (auto it = g_armed.begin(); it != g_armed.end(); ++it) {
        if (it->afterWork == afterWork && it->name == name) {
            *out = *it;
            g_armed.erase(it);
            g_armedCount = static_cast<int>(g_armed.size());
            return true;
        }
    }
    return false;
}

void Plug(int slot, bool attached) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (slot < 0 || slot >= static_cast<int>(lib.slots.size())) return;
    PlugSlotLocked(lib, slot, attached);
    WaitDeliveredLocked(lib, guard, lib.nextSeq - 1, kDeliveryWaitMs);
}

void Hold() {
    Guard guard(g_lock);
    const unsigned releases = g_releases;
    ++g_held;
    g_changed.NotifyAll();
    while (g_releases == releases) g_changed.Wait(guard, INFINITE);
    --g_held;
}

}  // namespace

void Arm(const std::string& name, int action, int slot, bool afterWork) {
    Guard guard(g_lock);
    g_armed.push_back(Armed{name, action, slot, afterWork});
    g_armedCount = static_cast<int>(g_armed.size());
}

void AtCall(const char* name, bool afterWork) {
    Armed armed;
    if (!Take(name, afterWork, &armed)) return;
    switch (armed.action) {
    case IBSIM_AT_CALL_PLUG: Plug(armed.slot, true); break;
    case IBSIM_AT_CALL_UNPLUG: Plug(armed.slot, false); break;
    case IBSIM_AT_CALL_HOLD: Hold(); break;
    default: break;
    }
}

int WaitHeld(int timeoutMs) {
    Guard guard(g_lock);
    const DWORD start = GetTickCount();
    while (g_held == 0) {
        const DWORD spent = GetTickCount() - start;
        if (timeoutMs < 0 || spent >= static_cast<DWORD>(timeoutMs)) return -1;
        g_changed.Wait(guard, static_cast<DWORD>(timeoutMs) - spent);
    }
    return 0;
}

int ReleaseHeld() {
    Guard guard(g_lock);
    if (g_held == 0) return -1;
    ++g_releases;
    g_changed.NotifyAll();
    return 0;
}

void Clear() {
    Guard guard(g_lock);
    g_armed.clear();
    g_armedCount = 0;
    ++g_releases;
    g_changed.NotifyAll();
}

}  // namespace callhooks
}  // namespace sim
