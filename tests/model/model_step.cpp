/*
 * Converts steps to replay tokens and back, and supplies the seeded numbers that generation draws
 * on. Tokens and ParseSteps are inverses for names of a-z and 0-9, so a printed sequence can be
 * run again. The parsers build a local value and assign the output last, so a failed parse leaves
 * the caller's object as it was.
 */
#include "model_step.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace model {

std::string Token(const Step& s) {
    std::string t = s.op;
    for (int v : s.a) t += ":" + std::to_string(v);
    return t;
}

bool ParseToken(const std::string& token, Step* step) {
    Step s;
    size_t colon = token.find(':');
    s.op = token.substr(0, colon);
    if (s.op.empty()) return false;
    for (char c : s.op)
        if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9')) return false;
    // With "take:0:2" the passes read "0", then "2"; next is then npos, which ends the loop.
    while (colon != std::string::npos) {
        const size_t next = token.find(':', colon + 1);
        const std::string part = token.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        if (part.empty()) return false;
        char* end = nullptr;
        const long v = std::strtol(part.c_str(), &end, 10);
        if (*end != '\0') return false;
        s.a.push_back(static_cast<int>(v));
        colon = next;
    }
    *step = s;
    return true;
}

bool ParseSteps(const std::string& text, Steps* steps) {
    std::istringstream in(text);
    std::string token;
    Steps out;
    while (in >> token) {
        Step s;
        if (!ParseToken(token, &s)) return false;
        out.push_back(s);
    }
    *steps = out;
    return true;
}

std::string Tokens(const Steps& steps) {
    std::string out;
    for (const Step& s : steps) {
        if (!out.empty()) out += ' ';
        out += Token(s);
    }
    return out;
}

uint64_t Rng::Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int Rng::Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }

int Rng::Weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int w : weights) total += w > 0 ? w : 0;
    if (total == 0) return -1;
    // Walks the positive weights: for {0, 10, 3} the total is 13, and a pick of 11 passes index 1
    // (11 - 10 = 1) and lands on index 2.
    int pick = Below(total);
    for (size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] <= 0) continue;
        if (pick < weights[i]) return static_cast<int>(i);
        pick -= weights[i];
    }
    return -1;
}

uint64_t SequenceSeed(uint64_t batchSeed, int index) {
    // The + 1 keeps index 0 from multiplying to zero, which would leave the batch seed unmixed.
    Rng r(batchSeed ^ (0x5851F42D4C957F2Dull * static_cast<uint64_t>(index + 1)));
    return r.Next() % 1000000000000ull;  // short enough to type
}

uint64_t ClockSeed() {
    const uint64_t t = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    Rng r(t);
    return r.Next() % 1000000000000ull;
}

}  // namespace model
