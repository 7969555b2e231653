// Safety net of the random test's child: a crash or a hang of a step prints
// one line naming it ("CRASH <unit> ..." / "HANG <unit>") and ends the
// process at once, so that the parent can replay and shrink it. Nothing
// here takes a lock: a lock that meets its first contention keeps an event
// for good, and that event would be counted against the sequence under way.
#pragma once

namespace model {

// Installs the crash filter and starts the watchdog.
void StartGuard();
// The step under way (its name is copied) and its time limit.
void BeginUnit(const char* name, unsigned limitMs);
void EndUnit();
// Ends the process at once; exit code 0 when no CHECK failed.
void EndChild();

}  // namespace model
