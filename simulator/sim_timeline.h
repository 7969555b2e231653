// Automatic mode: what the scanner reports a given time after the capture
// started. The finger lands `arriveMs` after the start, presses down for
// 600 ms, then (rolled) rolls for 2 s and rests; flat prints rest at once.
#pragma once
#include <windows.h>

#include <vector>

#include "sim_render.h"

namespace sim {

enum {
    kCountRight = 0,       // finger count state: right number of fingers
    kCountTooFew = 2,      // fewer fingers than the image type needs (empty platen)
    kCountNotFinger = 3,   // something that is not a finger
    kPressMs = 600,
    kRollMs = 2000
};

// Roll values of IBSU_BGetRollingInfo.
enum { kRollNone = 0, kRollPlaced = 1, kRollRolling = 2, kRollDone = 3 };

struct Moment {
    Pose pose;
    int countState = kCountTooFew;
    std::vector<int> qualities;  // one per finger: 0 absent, 1 good, 2 fair, 3 poor
    int roll = kRollNone;
    bool settled = false;        // ready for an automatic result
};

Moment AutomaticMoment(Content c, DWORD elapsedMs, int arriveMs);
// Where the person's finger is at a moment (IBSIM_FINGER_AWAY ... IBSIM_FINGER_RESTING).
int FingerPhaseOf(const Moment& m);
// Fingers a content reports qualities for.
int FingersOf(Content c);

}  // namespace sim
