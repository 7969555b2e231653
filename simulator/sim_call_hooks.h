// Moments inside a call: an action armed for the next call of an entry point
// (IBSIM_AtNextCall) happens before its work or after it, while the caller
// is still inside the call. Cleared with the faults.
#pragma once
#include <string>

namespace sim {
namespace callhooks {

void Arm(const std::string& name, int action, int slot, bool afterWork);
// Runs, once, what is armed for this call of `name` at this moment.
void AtCall(const char* name, bool afterWork);
// 0 once a call is held; -1 when the time ran out.
int WaitHeld(int timeoutMs);
// Lets the held calls go on; -1 when none is held.
int ReleaseHeld();
// Removes everything armed and lets held calls go on.
void Clear();

}  // namespace callhooks
}  // namespace sim
