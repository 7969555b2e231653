// What every sequence must leave as it found: the process's kernel handles,
// GDI and USER objects and windows, and no block alive in the trackers of the
// unloaded libraries (their detach reports).
#pragma once
#include <stddef.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "layer.h"

namespace model {

// The process's objects. Kernel handles come from GetProcessHandleCount, or
// where that reports none (Wine) from probing handle values in runs of 256
// until four runs in a row hold none: Wine gives out the lowest free value,
// so the live ones lie close together, and a probe of the whole range
// would cost half a second.
struct Counters {
    unsigned long handles = 0, gdi = 0, user = 0, windows = 0;
    std::vector<uintptr_t> values;  // the probed handle values (Wine), for naming a leaked one
    static Counters Now();
    // "0x1c (Event)" for each handle value now that was not there before.
    std::string NewHandles(const Counters& later) const;
    // "handles 12 -> 13, ..." for every counter that differs; empty when equal.
    std::string DifferenceTo(const Counters& later) const;
};

class TProcessBaseline {
public:
    // Counters now; the detach reports written so far are skipped.
    void Take();
    // Fails the verdict ("leak") when the counters differ now, or when the
    // reports written since Take are not `reports` reports of 0 blocks.
    void Compare(int reports, Verdict& v) const;
private:
    Counters FBefore;
};

}  // namespace model
