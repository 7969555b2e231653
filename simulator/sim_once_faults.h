// Faults that strike a given number of times and then go away: an entry
// point failing for its next few calls, and an open that fails after
// writing a handle value into its output. Cleared with the other faults.
#pragma once
#include <string>

namespace sim {
namespace oncefaults {

void SetCalls(const std::string& name, int status, int count);
// True (and the status) while `name` still has failing calls left; each
// true answer uses one.
bool TakeCall(const char* name, int* status);

void SetOpen(int status, int handleWritten);
// True once after SetOpen: the status to fail with and the value to write.
bool TakeOpen(int* status, int* handleWritten);

void Clear();

}  // namespace oncefaults
}  // namespace sim
