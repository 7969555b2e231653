// A layer of the random test: one API (KLIX_ or NTGTEN_) with its model.
// The layer generates each step from what its model holds now, runs it
// against the libraries and the simulated scanners, and checks the outcome
// against the model; the first rule broken is the sequence's verdict.
#pragma once
#include <string>

#include "model_step.h"

namespace model {

struct Verdict {
    bool failed = false;
    std::string rule;  // short name of the broken rule: the same failure keeps it while shrinking
    std::string text;  // what was expected and what was seen
    int step = -1;     // 0-based step, or the number of steps for the checks after the last one
    std::string only;  // when set, every other rule is ignored (the planted rule's own test)

    // Keeps the first failure only.
    void Fail(const std::string& ruleName, const std::string& what) {
        if (failed || (!only.empty() && ruleName != only)) return;
        failed = true;
        rule = ruleName;
        text = what;
    }
};

class Layer {
public:
    virtual ~Layer() = default;
    virtual const char* Name() const = 0;
    // Fresh libraries and scanners; the model at its start.
    virtual void Begin(Verdict& v) = 0;
    // The next step, chosen from the model's present state.
    virtual Step Generate(Rng& rng) = 0;
    // Runs the step and checks it. Any step runs in any state (a shrunk
    // sequence keeps steps whose preparation was removed).
    virtual void Apply(const Step& step, Verdict& v) = 0;
    // Unloads the libraries and compares the process's counters and the
    // tracker's blocks with those at Begin.
    virtual void End(Verdict& v) = 0;
    // The step in words, for the printed sequence.
    virtual std::string Describe(const Step& step) const = 0;
    // Length of a generated sequence.
    virtual int Length(Rng& rng) const = 0;
    // DLLs the sequence loads and frees again (the memory allowance below).
    virtual int DllsLoaded() const = 0;
    // How long one step may take before the child counts it as hung (times
    // the machine's time scale).
    virtual unsigned StepLimitMs() const = 0;
    // A short sequence of the usual calls, run once before any other in a
    // process: what the libraries and the system make once and keep (a
    // thread's handles, a window class) is not counted against a sequence.
    virtual Steps WarmUp() const = 0;

    // A model rule made deliberately false for one step kind (the
    // shrinker's own test): empty for none.
    std::string planted;
};

}  // namespace model
