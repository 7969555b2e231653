// Shrinking a failing sequence: steps are removed, first in halves, then in
// ever smaller runs down to single steps, and arguments made smaller (to 0,
// else by one), for as long as the failure persists. The test says whether a candidate still fails and, when it does,
// how many of its steps were needed to see it (the steps after the failing
// one are dropped at once).
#pragma once
#include <functional>

#include "model_step.h"

namespace model {

// Runs `candidate`; returns the number of steps up to and including the one
// where the same failure showed (0 or less: the candidate does not fail).
using FailsAt = std::function<int(const Steps& candidate)>;

struct ShrinkResult {
    Steps steps;
    int runs = 0;        // candidates tried
    bool complete = true; // false when the budget ran out first
};

// `failing` must fail (its failing length is `failingLength`, 0 = all).
// At most `budget` candidates are tried.
ShrinkResult Shrink(const Steps& failing, int failingLength, const FailsAt& failsAt, int budget);

}  // namespace model
