#include "shrink.h"

#include <algorithm>

namespace model {

ShrinkResult Shrink(const Steps& failing, int failingLength, const FailsAt& failsAt, int budget) {
    ShrinkResult r;
    r.steps = failing;
    if (failingLength > 0 && static_cast<size_t>(failingLength) < r.steps.size()) r.steps.resize(failingLength);
    // Tries `candidate`; keeps it (cut after its failing step) when it fails.
    auto keepIfFails = [&](const Steps& candidate) {
        if (r.runs >= budget) {
            r.complete = false;
            return false;
        }
        ++r.runs;
        const int at = failsAt(candidate);
        if (at <= 0) return false;
        r.steps = candidate;
        if (static_cast<size_t>(at) < r.steps.size()) r.steps.resize(at);
        return true;
    };
    // One pass: remove each run of `chunk` steps in turn; a removal that
    // keeps the failure stays, and the same position is tried again.
    auto pass = [&](size_t chunk) {
        bool removed = false;
        size_t at = 0;
        while (at < r.steps.size() && r.complete && r.steps.size() > 1) {
            Steps candidate;
            for (size_t i = 0; i < r.steps.size(); ++i)
                if (i < at || i >= at + chunk) candidate.push_back(r.steps[i]);
            if (!candidate.empty() && keepIfFails(candidate)) removed = true;
            else at += chunk;
        }
        return removed;
    };
    // Smaller arguments: each one down to 0, else by one; a step that names
    // an earlier step's result (a handle) may then name another, which can
    // let that earlier step go.
    auto lower = [&]() {
        bool changed = false;
        for (size_t i = 0; i < r.steps.size() && r.complete; ++i) {
            for (size_t j = 0; j < r.steps[i].a.size() && r.complete; ++j) {
                const int value = r.steps[i].a[j];
                if (value <= 0) continue;
                for (const int smaller : {0, value - 1}) {
                    Steps candidate = r.steps;
                    candidate[i].a[j] = smaller;
                    if (keepIfFails(candidate)) {
                        changed = true;
                        break;
                    }
                    if (value == 1) break;  // 0 and value - 1 are the same
                }
            }
        }
        return changed;
    };
    for (size_t chunk = r.steps.size() / 2; chunk > 1 && r.complete; chunk = std::min(chunk / 2, r.steps.size() / 2))
        pass(chunk);
    // Single steps until none can go (removing one may free an earlier one),
    // then smaller arguments, and the steps again while anything changed.
    do {
        while (r.complete && pass(1)) {
        }
    } while (r.complete && lower());
    return r;
}

}  // namespace model
