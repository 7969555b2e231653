// Running sequences in the child: one sequence from a seed or a fixed step
// list, a batch of them, and a failure shrunk in this process and printed
// with its replay line. Lines the parent reads (model_parent.h):
//   SEQ <i> <layer> seed=<S> steps=<n> <ms> ms ok | FAIL <rule>
//   FAILURE <layer> seed=<S> rule=<rule> step=<k>: <what>
//   SHRUNK <layer> seed=<S> rule=<rule> steps=<n> from=<m> runs=<r>
//     <j>. <token>  <the step in words>
//   REPLAY <layer> <S> <tokens>
//   REPRODUCED yes|no
//   REPLAY RESULT ok | REPLAY RESULT FAIL rule=<rule> step=<k>: <what>
//   MEMORY <layer> ... ; BATCH DONE <layer> sequences=<n> failures=<f>
// The step under way is also written to model_steps.txt beside the program
// ("<layer> <seed>", then a token a line), so that the parent can replay a
// sequence that crashed or hung the child.
#pragma once
#include <stdint.h>

#include <set>
#include <string>

#include "layer.h"

namespace model {

struct SequenceResult {
    Verdict verdict;
    Steps steps;
    unsigned long ms = 0;
    size_t privateAfter = 0;
};

// Generated from `seed` when `fixed` is null. It stops at the first rule
// broken unless `toTheEnd` (a warm-up does all its work whatever it meets).
// With a planted rule, only that rule counts.
SequenceResult RunSequence(Layer& layer, uint64_t seed, const Steps* fixed, bool toTheEnd = false);

// Runs the sequence generated from `seed` (number `index` of its batch)
// and prints its SEQ line; a failure is shrunk as in RunBatch. True when it
// failed.
bool RunOne(Layer& layer, uint64_t seed, std::set<std::string>* shrunk, int index = 0, size_t* privateAfter = nullptr);

// Runs sequences `first` .. `count` - 1 of the batch; failures are shrunk and
// printed, but for rules in `shrunk` (shrunk before in this run), which are
// printed as they came; new rules are added. Returns the number of failures.
int RunBatch(Layer& layer, uint64_t batchSeed, int first, int count, std::set<std::string>* shrunk);

// Runs a fixed sequence once and prints its REPLAY RESULT line; true when it
// held.
bool Replay(Layer& layer, uint64_t seed, const Steps& steps);

// The step file's name beside the program.
std::string StepFilePath();

}  // namespace model
