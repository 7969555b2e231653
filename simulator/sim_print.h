// Friction-ridge patterns: an orientation field with cores and deltas (loop,
// whorl, arch, chosen by the seed) and ridges grown along it by repeated
// oriented band-pass filtering of noise, 9.5 pixels apart (500 ppi).
// Deterministic from the seed; computed once and kept.
#pragma once
#include <stdint.h>

#include <memory>
#include <vector>

namespace sim {

enum { kRidgePeriodTenths = 95 };  // ridge period in tenths of a pixel

struct RidgeMap {
    int width = 0, height = 0;
    std::vector<float> v;  // about -1 (valley) .. 1 (ridge)
    float At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1.0f;
        return v[size_t(y) * width + x];
    }
    // Bilinear sample.
    float Sample(float x, float y) const;
};

enum class PatternKind { LoopRight, LoopLeft, Whorl, Arch };
PatternKind PatternOf(uint32_t seed);

// A finger's ridges (the print unrolled from nail to nail).
std::shared_ptr<const RidgeMap> FingerRidges(uint32_t seed, int width, int height);
// A palm's ridges, with its creases.
std::shared_ptr<const RidgeMap> PalmRidges(uint32_t seed, int width, int height);

}  // namespace sim
