/*
 * Builds ridge maps for fingers and palms from a seed. FingerRidges and PalmRidges first look in a
 * shared cache; on a miss they place cores and deltas, let GrowRidges filter noise along the
 * resulting directions, and store the finished map. The lock covers the lookup and the insertion
 * but not the growing, so two threads may compute the same map at once, with equal results. The
 * random numbers come from generators seeded from the print's seed, so adding or reordering draws
 * changes the print.
 */
#include "sim_print.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "sim_sync.h"

namespace sim {
namespace {

constexpr float kPi = 3.14159265358979f;
// The bins share half a turn, since a ridge has no forward or backward: 180 / 24 = 7.5 degrees
// each.
constexpr int kBins = 24;  // orientation steps of the filter bank

class Rng {
public:
    // Xorshift never leaves the state zero, so a seed that scrambles to zero starts from 1
    // instead.
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 0x9E3779B9u) { if (!s_) s_ = 1; }
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Keeps the top 24 bits, which a float holds exactly; the result stays below 1.
    float Uniform() { return (Next() >> 8) * (1.0f / 16777216.0f); }  // 0..1
    float Range(float a, float b) { return a + (b - a) * Uniform(); }

private:
    uint32_t s_;
};

struct Singularity {
    float x, y;
    float weight;  // +1 core, -1 delta
};

// Ridge orientation (radians, ridge direction) from the zero-pole model:
// half the sum of the angles seen from cores minus those seen from deltas.
struct OrientationField {
    std::vector<Singularity> points;
    float base = 0;
    float archBend = 0;  // arches: ridges bend upward over the centre
    float cx = 0, cy = 0, scale = 1;
    // The result is not reduced to a range; GrowRidges folds it. Where atan2 jumps by a full turn,
    // the half weight makes it a jump of pi, which is the same ridge direction, so no seam shows.
    float At(float x, float y) const {
        float a = base;
        for (const Singularity& s : points) a += 0.5f * s.weight * std::atan2(y - s.y, x - s.x);
        if (archBend != 0) {
            const float u = (x - cx) / scale;
            const float hump = std::exp(-((y - cy) / scale) * ((y - cy) / scale) * 1.5f);
            // The slope of a bell curve in u, turned into an angle: zero on the centre column and
            // fading to the sides, while `hump` fades it above and below cy.
            a += std::atan(archBend * -2.0f * u * std::exp(-u * u) * hump);
        }
        return a;
    }
};

// Positions are in map pixels. Loops get one core and one delta, whorls two of each, so the
// weights cancel and the direction far away returns to `base`. Arches have no points, only the
// bend.
OrientationField FingerField(uint32_t seed, int w, int h) {
    Rng rng(seed * 31u + 7u);
    OrientationField f;
    const float cx = w * rng.Range(0.46f, 0.54f), cy = h * rng.Range(0.38f, 0.46f);
    f.cx = cx;
    f.cy = cy;
    f.scale = w * 0.35f;
    switch (PatternOf(seed)) {
    case PatternKind::LoopRight:
    case PatternKind::LoopLeft: {
        const float side = PatternOf(seed) == PatternKind::LoopRight ? 1.0f : -1.0f;
        f.points.push_back({cx, cy, 1});
        // The delta lies to the left of the core for LoopRight and to the right for LoopLeft; at a
        // width of 640 it is 128 to 179 pixels away.
        f.points.push_back({cx - side * w * rng.Range(0.2f, 0.28f), cy + h * rng.Range(0.24f, 0.3f), -1});
        f.base = side * 0.35f;
        break;
    }
    case PatternKind::Whorl: {
        const float d = w * rng.Range(0.03f, 0.06f);
        f.points.push_back({cx - d, cy - d * 0.5f, 1});
        f.points.push_back({cx + d, cy + d * 0.5f, 1});
        f.points.push_back({cx - w * rng.Range(0.26f, 0.32f), cy + h * rng.Range(0.25f, 0.32f), -1});
        f.points.push_back({cx + w * rng.Range(0.26f, 0.32f), cy + h * rng.Range(0.25f, 0.32f), -1});
        break;
    }
    case PatternKind::Arch:
        f.archBend = rng.Range(1.2f, 1.8f);
        break;
    }
    return f;
}

// Palms: four deltas below the finger roots and one near the wrist; the rest
// flows across the hand.
OrientationField PalmField(uint32_t seed, int w, int h) {
    Rng rng(seed * 17u + 3u);
    OrientationField f;
    // Three deltas at 0.3, 0.5 and 0.7 of the width, each shifted sideways by up to 20 pixels.
    for (int i = 0; i < 3; ++i)
        f.points.push_back({w * (0.3f + 0.2f * i) + rng.Range(-20.f, 20.f), h * rng.Range(0.2f, 0.26f), -1});
    f.points.push_back({w * 0.48f, h * 0.8f, -1});
    f.points.push_back({w * 0.25f, h * 0.45f, 1});
    f.points.push_back({w * 0.7f, h * 0.33f, 1});
    f.points.push_back({w * 0.75f, h * 0.6f, 1});
    f.base = 0.3f;
    return f;
}

struct Kernel {
    int radius;
    std::vector<float> k;  // (2r+1)^2
};

// Even band-pass filter across the ridges at angle `theta`, zero mean.
Kernel MakeKernel(float theta, int radius, float period) {
    Kernel kern{radius, {}};
    // Unit normal of the ridges. For theta = 0 it is (0, 1), so `across` equals dy, `along` equals
    // dx, and the filter favours horizontal ridges.
    const float nx = -std::sin(theta), ny = std::cos(theta);
    const float sAcross = radius * 0.62f, sAlong = radius * 0.75f;
    float sum = 0;
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const float across = dx * nx + dy * ny;
            const float along = dx * ny - dy * nx;
            const float g = std::exp(-across * across / (2 * sAcross * sAcross) - along * along / (2 * sAlong * sAlong));
            const float v = g * std::cos(2 * kPi * across / period);
            kern.k.push_back(v);
            sum += v;
            ++n;
        }
    // With the mean removed, an evenly grey area filters to zero; otherwise overall brightness
    // would feed into each round.
    for (float& v : kern.k) v -= sum / n;
    return kern;
}

// Grows ridges inside `mask` along the field: noise, then `iterations`
// rounds of oriented filtering with a soft limiter.
std::vector<float> GrowRidges(const OrientationField& field, const std::vector<uint8_t>& mask, int w, int h,
                              uint32_t seed, int radius, int iterations, float period) {
    std::vector<Kernel> bank;
    for (int b = 0; b < kBins; ++b) bank.push_back(MakeKernel(kPi * b / kBins, radius, period));
    std::vector<uint8_t> bin(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // fmod keeps the sign, so negative angles are moved up by pi to land in the range of
            // the bank.
            float a = std::fmod(field.At(float(x), float(y)), kPi);
            if (a < 0) a += kPi;
            // Rounds to the nearest bin; the modulo joins the two ends. An angle of 3.1 gives
            // 23.7, rounds to 24 and becomes bin 0, since almost pi is almost 0.
            bin[size_t(y) * w + x] = static_cast<uint8_t>(int(a / kPi * kBins + 0.5f) % kBins);
        }
    Rng rng(seed);
    std::vector<float> cur(size_t(w) * h), next(size_t(w) * h, 0.0f);
    // Noise fills the pixels outside the mask too. The first round reads it across the mask's
    // edge; later rounds find zeros there.
    for (float& v : cur) v = rng.Uniform() * 2 - 1;
    const int side = 2 * radius + 1;
    for (int it = 0; it < iterations; ++it) {
        double energy = 0;
        size_t count = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (!mask[i]) continue;
                const Kernel& kern = bank[bin[i]];
                float acc = 0;
                const float* kp = kern.k.data();
                for (int dy = -radius; dy <= radius; ++dy) {
                    // Beyond the border the nearest edge pixel is repeated.
                    const int yy = std::min(h - 1, std::max(0, y + dy));
                    const float* row = cur.data() + size_t(yy) * w;
                    // Shortcut without clamping when the window fits in the row: with radius 5 and
                    // width 640, x from 5 to 634. Both branches compute the same sum.
                    if (x - radius >= 0 && x + radius < w) {
                        const float* src = row + x - radius;
                        for (int dx = 0; dx < side; ++dx) acc += kp[dx] * src[dx];
                    } else {
                        for (int dx = -radius; dx <= radius; ++dx)
                            acc += kp[dx + radius] * row[std::min(w - 1, std::max(0, x + dx))];
                    }
                    kp += side;
                }
                // Written to a second buffer, so that each pixel of a round is filtered from the
                // previous round's values.
                next[i] = acc;
                energy += double(acc) * acc;
                ++count;
            }
        // Measured over masked pixels only. An empty mask or an all-zero result gets a gain of 1
        // instead of a division by zero.
        const float rms = count ? float(std::sqrt(energy / count)) : 1.0f;
        const float gain = rms > 0 ? 1.6f / rms : 1.0f;
        // The gain brings the typical value to 1.6, which tanh limits to about 0.92: ridges and
        // valleys flatten near 1 and -1 and cannot grow without bound.
        for (size_t i = 0; i < cur.size(); ++i) cur[i] = mask[i] ? std::tanh(next[i] * gain) : 0.0f;
    }
    return cur;
}

std::vector<uint8_t> EllipseMask(int w, int h, float margin) {
    std::vector<uint8_t> mask(size_t(w) * h);
    const float cx = w / 2.0f, cy = h / 2.0f, rx = w / 2.0f + margin, ry = h / 2.0f + margin;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // v is negative in the upper half. At v = -1 the mask has narrowed to a point, while
            // at v = 1 it still reaches |u| of about 0.8.
            const float u = (x - cx) / rx, v = (y - cy) / ry;
            // A fingertip: round at the top, straighter towards the first joint.
            mask[size_t(y) * w + x] = (v > 0 ? u * u + v * v * 0.35f : u * u + v * v) <= 1.0f;
        }
    return mask;
}

// One cache for all prints: a capture asks for the same few again and again.
Lock g_cacheLock;
// The key is kind (0 finger, 1 palm), seed, width and height. Maps are const and shared, so
// emptying the cache leaves those still in use alive.
std::map<std::tuple<int, uint32_t, int, int>, std::shared_ptr<const RidgeMap>> g_cache;

std::shared_ptr<const RidgeMap> Cached(int kind, uint32_t seed, int w, int h) {
    Guard guard(g_cacheLock);
    auto it = g_cache.find({kind, seed, w, h});
    return it == g_cache.end() ? nullptr : it->second;
}

std::shared_ptr<const RidgeMap> Store(int kind, uint32_t seed, std::shared_ptr<const RidgeMap> map) {
    Guard guard(g_cacheLock);
    // Drops everything rather than the oldest entry; the test comes before the insertion, so up to
    // 25 maps are held.
    if (g_cache.size() > 24) g_cache.clear();
    g_cache[{kind, seed, map->width, map->height}] = map;
    return map;
}

}  // namespace

float RidgeMap::Sample(float x, float y) const {
    // floor, not a plain cast, keeps the fractions in 0..1 for negative positions: -0.25 gives x0
    // = -1 and fx = 0.75. Neighbours outside the map count as valley.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float a = At(x0, y0), b = At(x0 + 1, y0), c = At(x0, y0 + 1), d = At(x0 + 1, y0 + 1);
    return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

PatternKind PatternOf(uint32_t seed) {
    static const PatternKind kKinds[] = {PatternKind::LoopRight, PatternKind::Whorl, PatternKind::LoopLeft,
                                         PatternKind::Arch, PatternKind::LoopRight, PatternKind::Whorl};
    // Depends on the seed alone, so a finger keeps its pattern at each map size. Seed 9 gives 9 %
    // 6 = 3, an arch.
    return kKinds[seed % 6];
}

std::shared_ptr<const RidgeMap> FingerRidges(uint32_t seed, int w, int h) {
    if (auto hit = Cached(0, seed, w, h)) return hit;
    auto map = std::make_shared<RidgeMap>();
    map->width = w;
    map->height = h;
    // Radius 5 gives an 11 pixel window, just over one ridge period of 9.5.
    map->v = GrowRidges(FingerField(seed, w, h), EllipseMask(w, h, 8), w, h, seed, 5, 6, kRidgePeriodTenths / 10.0f);
    return Store(0, seed, map);
}

std::shared_ptr<const RidgeMap> PalmRidges(uint32_t seed, int w, int h) {
    if (auto hit = Cached(1, seed, w, h)) return hit;
    auto map = std::make_shared<RidgeMap>();
    map->width = w;
    map->height = h;
    // A palm is large: its ridges grow at half the size (half the period),
    // then are enlarged, which keeps the first capture of a palm short.
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    OrientationField field = PalmField(seed, w, h);
    // Only the positions need halving: the angles seen from the points do not change with scale.
    for (Singularity& p : field.points) p.x /= 2, p.y /= 2;
    RidgeMap half;
    half.width = hw;
    half.height = hh;
    half.v = GrowRidges(field, std::vector<uint8_t>(size_t(hw) * hh, 1), hw, hh, seed, 3, 5,
                        kRidgePeriodTenths / 20.0f);
    map->v.resize(size_t(w) * h);
    // Lines up pixel centres: full-size x has its centre at x + 0.5, which is x / 2 - 0.25 in
    // half-size coordinates. Pixel 3 samples at 1.25.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) map->v[size_t(y) * w + x] = half.Sample(x * 0.5f - 0.25f, y * 0.5f - 0.25f);
    // Flexion creases, as white bands along quadratic curves (fractions of
    // the image): the heart line under the fingers, the head line across the
    // middle, the life line round the ball of the thumb.
    struct Crease { float x0, y0, cx, cy, x1, y1, half; };
    // Start point, control point, end point, then half width in pixels. Values above 1 let a
    // crease run off the picture.
    const Crease kCreases[] = {
        {1.02f, 0.36f, 0.62f, 0.22f, 0.30f, 0.30f, 6},
        {0.06f, 0.40f, 0.45f, 0.40f, 0.86f, 0.58f, 5},
        {0.20f, 0.38f, 0.34f, 0.62f, 0.36f, 1.02f, 7},
    };
    Rng rng(seed + 99);
    for (const Crease& c : kCreases) {
        // Moves only the control point: the curve bends differently per seed while its ends stay
        // put.
        const float jx = rng.Range(-0.03f, 0.03f), jy = rng.Range(-0.03f, 0.03f);
        for (int i = 0; i <= 2000; ++i) {
            const float t = i / 2000.0f, a = (1 - t) * (1 - t), b2 = 2 * t * (1 - t), c2 = t * t;
            const float px = w * (a * c.x0 + b2 * (c.cx + jx) + c2 * c.x1);
            const float py = h * (a * c.y0 + b2 * (c.cy + jy) + c2 * c.y1);
            // Thinner at the ends: the factor is 0.6 at t = 0 and 1, and 1.0 at t = 0.5, so a half
            // width of 6 starts at 3.6.
            const float half = c.half * (0.6f + 0.8f * t * (1 - t) * 2);
            const int r = static_cast<int>(half) + 3;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int x = static_cast<int>(px) + dx, y = static_cast<int>(py) + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    const float d = std::sqrt(float(dx * dx + dy * dy));
                    // 0 inside the band, rising to 1 over three pixels beyond it, which is why r
                    // adds 3. With half = 6 and d = 7.5 it is 0.5, and a v of 0.8 becomes -0.1.
                    // Overlapping stamps pull the value further towards -1.
                    const float keep = std::min(1.0f, std::max(0.0f, (d - half) / 3.0f));
                    float& v = map->v[size_t(y) * w + x];
                    v = std::min(v, v * keep + (-1.0f) * (1 - keep));
                }
        }
    }
    return Store(1, seed, map);
}

}  // namespace sim
