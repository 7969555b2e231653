// One unit of the attack (a matrix cell, an unplug, a re-entrant call): a
// fresh load of KLIX_PD, the unit's own calls, a clean client cycle after
// them (nothing may be lost), the unload with the libraries' detach
// reports, then the process's object counts compared with those before.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "cycle.h"
#include "pd_api.h"
#include "message_pump.h"
#include "timer_actions.h"

namespace attack {

struct UnitOutcome {
    std::string results, recovery, tracker, objects, why;
    bool ok = true;
    void Fail(const std::string& reason);
};

using UnitBody = std::function<void(PdApi& pd, HWND parent, UnitOutcome& out)>;

// `body` null: a clean warm-up unit.
// previewInRecovery: the clean cycle after the body shows the preview in the
// client's window (the costly part of a cycle under Wine).
// A difference of the process's counters fails the unit.
UnitOutcome RunUnit(const UnitBody& body, bool previewInRecovery = true);

// START and ROW lines of the unit `index` (see attack_run.h).
void PrintStart(size_t index);
void PrintRow(size_t index, const std::string& name, const std::string& variant, const UnitOutcome& o);


// Runs `action` once, `ms` from now, from this thread's message processing
// (as a client's timer handler); CancelTimerActions() drops those not yet run.
using klixtest::After;
using klixtest::CancelTimerActions;

}  // namespace attack
