// Parent side of the random test: runs the child's batches, goes on past a
// sequence that crashed or hung the child (the child's step file names its
// steps), shrinks such a sequence by replaying candidates in fresh children,
// and gathers what failed into one report.
#pragma once
#include <stdint.h>

#include <set>
#include <string>
#include <vector>

#include "model_step.h"
#include "scenario.h"

namespace modeltest {

struct Finding {
    std::string layer;
    uint64_t seed = 0;
    std::string rule;
    std::string report;  // the failure, the shrunk steps and the replay line
    std::string replay;  // "<layer> <seed> <tokens>"
};

struct RandomRun {
    int sequences = 0;   // sequences that ran to their end
    int ok = 0;
    std::vector<Finding> findings;
    std::vector<std::string> notes;  // what held on a second look (NOTE lines)
    std::string output;  // every child's output
};

// A scenario folder with the child, both libraries, the simulator, and the
// log switched on at the tracker's level (only the detach reports).
klixtest::ScenarioSetup ModelSetup();
void WriteModelSettings(const klixtest::ScenarioDir& dir);

// Sequences 0 .. `count` - 1 of the batch `batchSeed` of `layer` ("klix"
// or "pd"). `shrunk` holds the rules whose failures were shrunk before in
// this run: a failure of one of them is reported as it came (shrinking the
// same fault again would only cost time); new rules are added.
RandomRun RunRandom(const klixtest::ScenarioDir& dir, const std::string& layer, uint64_t batchSeed, int count,
                    std::set<std::string>* shrunk, const std::string& planted = "");

// One fixed sequence in a fresh child: the rule it broke ("crash" and
// "hang" included) and its failing step, or an empty rule when it held.
struct ReplayOutcome {
    std::string rule;
    int step = 0;
    std::string output;
};
ReplayOutcome ReplayInChild(const klixtest::ScenarioDir& dir, const std::string& layer, uint64_t seed,
                            const model::Steps& steps);

// The seed of this run: KLIX_MODEL_SEED when set, else from the clock.
uint64_t RunSeed();
// KLIX_MODEL_MINUTES when set (the long run), else 0.
double LongRunMinutes();

}  // namespace modeltest
