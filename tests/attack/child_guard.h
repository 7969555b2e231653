// Safety net of the attack's child program: a crash or a hang of one cell
// prints one line naming the cell and the step, then ends the process at
// once, so that the parent can record it and go on with the next cell. A
// second thread presses OK on every guidance message box.
#pragma once
#include <string>

namespace attack {

// Installs the crash filter and starts the watchdog and the box closer.
void StartChildGuard();
// The unit of work under way ("cell 12", "cycle 40") and its time limit.
void BeginUnit(const std::string& name, unsigned limitMs);
void EndUnit();
// Ends the process at once (exit code 0 when no CHECK failed): its results
// are written, and the libraries' exit path is tested on its own
// (ProcessExit.*), not by every batch.
void EndChild();

// Message boxes closed since the start.
int BoxesClosed();

// Log lines of the libraries written since the last call ("log" folder
// beside the program).
std::string NewLogText();
// The tracked-block counts in the detach reports of `text`, in order.
std::string TrackerCounts(const std::string& text, int* reports, bool* allZero);

}  // namespace attack
