// One step of a random sequence: an operation name and its small integer
// arguments, written as a token ("open:1", "take:0:2:1") so that a sequence
// can be printed as one replay line and read back. Header and source are
// plain C++: the test program links them too (the shrinker's own test).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace model {

struct Step {
    std::string op;
    std::vector<int> a;
    int Arg(size_t i, int fallback = 0) const { return i < a.size() ? a[i] : fallback; }
};

using Steps = std::vector<Step>;

std::string Token(const Step& s);
// False for a token that is not "name[:int]*".
bool ParseToken(const std::string& token, Step* step);
// Space-separated tokens; false when one does not parse.
bool ParseSteps(const std::string& text, Steps* steps);
std::string Tokens(const Steps& steps);

// A small, fast generator (splitmix64): the same seed gives the same numbers
// on every width and compiler.
class Rng {
public:
    explicit Rng(uint64_t seed) : FState(seed) {}
    uint64_t Next();
    // 0 .. n-1 (0 when n <= 0).
    int Below(int n);
    bool Chance(int percent) { return Below(100) < percent; }
    // An index chosen by the weights (weights <= 0 are never chosen); -1 when
    // none is positive.
    int Weighted(const std::vector<int>& weights);
private:
    uint64_t FState;
};

// The seed of sequence `index` of the batch seeded `batchSeed`.
uint64_t SequenceSeed(uint64_t batchSeed, int index);
// A seed from the clock and the process, for runs whose seed changes.
uint64_t ClockSeed();

}  // namespace model
