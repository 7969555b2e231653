/*
 * Keeps armed faults in one locked place: the Set functions arm or replace them, and each
 * successful Take uses one up.
 */
#include "sim_once_faults.h"

#include <map>

#include "sim_sync.h"

namespace sim {
namespace oncefaults {
namespace {

// An entry exists only while left is at least 1.
struct Counted {
    int status;
    int left;
};

Lock g_lock;
std::map<std::string, Counted> g_calls;
bool g_open = false;
int g_openStatus = 0;
int g_openHandle = -1;

}  // namespace

void SetCalls(const std::string& name, int status, int count) {
    Guard guard(g_lock);
    if (count <= 0 || status == 0) g_calls.erase(name);
    else g_calls[name] = Counted{status, count};
}

bool TakeCall(const char* name, int* status) {
    Guard guard(g_lock);
    auto it = g_calls.find(name);
    if (it == g_calls.end()) return false;
    *status = it->second.status;
    // The status is copied out before this, as erasing destroys the entry. A count of 2 answers
    // true twice, then false.
    if (--it->second.left <= 0) g_calls.erase(it);
    return true;
}

void SetOpen(int status, int handleWritten) {
    Guard guard(g_lock);
    // Status 0 disarms; the other two values count only while this flag is set.
    g_open = status != 0;
    g_openStatus = status;
    g_openHandle = handleWritten;
}

bool TakeOpen(int* status, int* handleWritten) {
    Guard guard(g_lock);
    if (!g_open) return false;
    g_open = false;
    *status = g_openStatus;
    *handleWritten = g_openHandle;
    return true;
}

void Clear() {
    Guard guard(g_lock);
    g_calls.clear();
    g_open = false;
}

}  // namespace oncefaults
}  // namespace sim
