// The cells of the fault matrix: every scanner-library entry point that the
// client cycle reaches, failing with each status the library can give, and
// the entry points with outputs (and the events) handing back garbage.
#pragma once
#include <string>
#include <vector>

#include "cycle.h"

namespace attack {

struct Cell {
    enum Kind { Status, Garbage, EventGarbage };
    std::string group;  // cells of one group run in one test
    std::string entry;  // entry point, or "event N"
    Kind kind = Status;
    int status = 0;     // failing status (Status, and Garbage with a failing status)
    int mode = 0;       // IBSIM_GARBAGE_ mode
    int event = 0;
    Capabilities caps;
    bool otherScannerKept = false;  // scanner 2, opened as "another scanner", must survive MAIN_Init
    bool quick = true;              // no step waits for a give-up (used by the soak)
    bool window = false;            // the cycle shows the preview in the client's window

    std::string FaultText() const;  // "-12", "junk -1", "junk 7fffffff / -12", ...
    void Apply() const;             // sets it in the simulator
};

const std::vector<Cell>& MatrixCells();
std::vector<std::string> MatrixGroups();
// Which statuses the matrix has in this run (printed with it).
const char* MatrixExtent();

}  // namespace attack
