// Scanner pictures: each print is a patch of a ridge map laid on the platen
// (position, tilt) and seen through its contact area, which grows with the
// pressure and, for a rolled finger, sweeps across the map as it rolls.
#include "sim_render.h"

#include <algorithm>
#include <cmath>

#include "sim_print.h"

namespace sim {
namespace {

constexpr float kDegree = 3.14159265f / 180.0f;

// Contact area in map coordinates: a band from xl to xr (the part rolled so
// far) with elliptical ends of half width hw, half height hh around cy;
// flatter towards the first joint than at the tip.
struct Contact {
    float xl, xr, cy, hw, hh;
    float Strength(float u, float v) const {
        float dy = (v - cy) / hh;
        // A rolled print narrows towards the fingertip like the finger does.
        const float taper = dy < 0 ? (xr - xl) * 0.5f * dy * dy * 0.6f : 0.0f;
        float dx = 0;
        if (u < xl + taper) dx = (u - xl - taper) / hw;
        else if (u > xr - taper) dx = (u - xr + taper) / hw;
        if (dy > 0) dy *= 0.8f;
        const float d = dx * dx + dy * dy;
        return std::min(1.0f, std::max(0.0f, (1.0f - d) * 7.0f));
    }
};

struct Patch {
    const RidgeMap* map;
    float cx, cy;   // frame position of the map's centre
    float angle;    // tilt (radians)
    Contact contact;
    float pressure;
};

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Smooth noise 0..1 on a grid of `cell` pixels: uneven contact and moisture.
float ValueNoise(int x, int y, int cell, uint32_t seed) {
    const int gx = x / cell, gy = y / cell;
    const float fx = float(x % cell) / cell, fy = float(y % cell) / cell;
    auto at = [&](int i, int j) { return (Hash(gx + i, gy + j, seed) & 0xFFFF) / 65535.0f; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    return (at(0, 0) * (1 - sx) + at(1, 0) * sx) * (1 - sy) + (at(0, 1) * (1 - sx) + at(1, 1) * sx) * sy;
}

// Frame bounding box of a patch's contact.
RECT PatchBox(const Patch& p, int w, int h) {
    const float mw = p.map->width / 2.0f, mh = p.map->height / 2.0f;
    const float u0 = p.contact.xl - p.contact.hw - mw, u1 = p.contact.xr + p.contact.hw - mw;
    const float v0 = p.contact.cy - p.contact.hh - mh, v1 = p.contact.cy + p.contact.hh * 1.25f - mh;
    const float c = std::cos(p.angle), s = std::sin(p.angle);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (float u : {u0, u1})
        for (float v : {v0, v1}) {
            const float x = p.cx + u * c - v * s, y = p.cy + u * s + v * c;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    RECT r;
    r.left = std::max(0L, static_cast<LONG>(x0));
    r.top = std::max(0L, static_cast<LONG>(y0));
    r.right = std::min(static_cast<LONG>(w), static_cast<LONG>(x1) + 1);
    r.bottom = std::min(static_cast<LONG>(h), static_cast<LONG>(y1) + 1);
    return r;
}

// Darkens the frame with one print (ridges dark, valleys light, soft edges).
void Paint(Frame& f, const Patch& p, uint32_t seed) {
    const RECT box = PatchBox(p, f.width, f.height);
    const float c = std::cos(p.angle), s = std::sin(p.angle);
    const float mw = p.map->width / 2.0f, mh = p.map->height / 2.0f;
    // Light pressure shows thin ridges; full pressure wide ones.
    const float bias = (1.0f - p.pressure) * 0.5f;
    for (LONG y = box.top; y < box.bottom; ++y) {
        uint8_t* row = f.Row(y);
        for (LONG x = box.left; x < box.right; ++x) {
            const float dx = x - p.cx, dy = y - p.cy;
            const float u = dx * c + dy * s + mw, v = -dx * s + dy * c + mh;
            const float strength = p.contact.Strength(u, v);
            if (strength <= 0) continue;
            const float ridge = p.map->Sample(u, v);
            // Uneven skin: patches of lighter contact, and sweat pores on the ridges.
            const float patch = ValueNoise(int(u) + 4096, int(v) + 4096, 44, seed);
            float ink = std::min(1.0f, std::max(0.0f, 0.5f + 0.65f * ridge - bias - 0.25f * patch * patch));
            if (ridge > 0.55f && Hash(int(u) / 3, int(v) / 3, seed + 17) % 61 == 0) ink *= 0.45f;
            const int noise = static_cast<int>(Hash(x, y, seed) % 13) - 6;
            const int g = 246 - static_cast<int>(strength * ink * (185.0f + 25.0f * patch)) + noise;
            row[x] = static_cast<uint8_t>(std::min<int>(row[x], std::max(0, std::min(255, g))));
        }
    }
}

// Rolled and flat single prints: one map, centred.
int MapWidth(int frameWidth) { return std::max(64, std::min(frameWidth - 60, 640)); }
int MapHeight(int frameHeight) { return std::max(64, std::min(frameHeight - 40, 700)); }

float RollCentre(int mapWidth, double roll) { return static_cast<float>(mapWidth * (0.3 + 0.4 * roll)); }

struct Layout {
    std::vector<std::shared_ptr<const RidgeMap>> maps;  // keeps the maps alive
    std::vector<Patch> patches;
};

Layout Arrange(Content c, uint32_t seed, int w, int h, const Pose& pose) {
    Layout l;
    if (!pose.present) return l;
    const float p = static_cast<float>(std::max(0.0, std::min(1.0, pose.pressure)));
    const float grow = 0.55f + 0.45f * p;
    switch (c) {
    case Content::RolledFinger:
    case Content::FlatFinger: {
        const int mw = MapWidth(w), mh = MapHeight(h);
        l.maps.push_back(FingerRidges(seed, mw, mh));
        Patch patch{l.maps.back().get(), w / 2.0f, h / 2.0f, 0, {}, p};
        if (c == Content::RolledFinger) {
            const float hw = mw * 0.2f * grow;
            patch.contact = {RollCentre(mw, 0), RollCentre(mw, pose.roll), mh * 0.47f, hw, mh * 0.46f * grow};
        } else {
            const float cx = mw / 2.0f;
            patch.contact = {cx, cx, mh * 0.47f, std::min(mw * 0.3f, 165.0f) * grow, mh * 0.44f * grow};
        }
        l.patches.push_back(patch);
        break;
    }
    case Content::FourFingers: {
        // Index to little finger of a hand, fingertips on an arc, splayed.
        static const float kX[] = {0.22f, 0.41f, 0.60f, 0.79f};
        static const float kY[] = {0.40f, 0.34f, 0.38f, 0.49f};
        static const float kTilt[] = {11, 3, -5, -14};  // splayed: outer fingers lean outwards
        static const float kSize[] = {1.0f, 1.05f, 1.0f, 0.82f};
        for (int i = 0; i < 4; ++i) {
            const int mw = static_cast<int>(360 * kSize[i]) & ~1, mh = static_cast<int>(520 * kSize[i]) & ~1;
            l.maps.push_back(FingerRidges(seed * 4 + 1 + i, mw, mh));
            const float cx = mw / 2.0f;
            l.patches.push_back({l.maps.back().get(), w * kX[i], h * kY[i], kTilt[i] * kDegree,
                                 {cx, cx, mh * 0.47f, mw * 0.42f * grow, mh * 0.44f * grow}, p});
        }
        break;
    }
    case Content::Palm: {
        l.maps.push_back(PalmRidges(seed, w, h));
        const float cx = w / 2.0f;
        // The palm itself, then the four finger roots above it.
        l.patches.push_back({l.maps.back().get(), w / 2.0f, h / 2.0f, 0,
                             {cx, cx, h * 0.6f, w * 0.44f * grow, h * 0.4f * grow}, p});
        for (int i = 0; i < 4; ++i) {
            const float fx = w * (0.22f + 0.19f * i);
            l.patches.push_back({l.maps.back().get(), w / 2.0f, h / 2.0f, 0,
                                 {fx, fx, h * (0.2f + (i == 3 ? 0.06f : 0.0f)), w * 0.075f * grow, h * 0.13f * grow},
                                 p});
        }
        break;
    }
    }
    return l;
}

std::shared_ptr<Frame> Crop(const Frame& src, RECT r, int outW, int outH) {
    auto out = std::make_shared<Frame>(outW, outH, 255);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int x0 = cx - outW / 2, y0 = cy - outH / 2;
    for (int y = 0; y < outH; ++y) {
        const int sy = y0 + y;
        if (sy < 0 || sy >= src.height) continue;
        for (int x = 0; x < outW; ++x) {
            const int sx = x0 + x;
            if (sx >= 0 && sx < src.width) out->Row(y)[x] = src.Row(sy)[sx];
        }
    }
    return out;
}

void Fill(Frame& f, int fill) {
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.Row(y)[x] = static_cast<uint8_t>(fill >= 0 ? fill : (x + y) & 0xFF);
}

}  // namespace

Content ContentOf(int imageType, int flatContent) {
    switch (imageType) {
    case 1: return Content::RolledFinger;
    case 4: return flatContent == 1 ? Content::Palm : Content::FourFingers;
    default: return Content::FlatFinger;
    }
}

void NaturalSize(Content c, int* width, int* height) {
    const bool big = c == Content::FourFingers || c == Content::Palm;
    *width = big ? 1600 : 800;
    *height = big ? 1500 : 750;
}

FrameRef Flipped(const Frame& f) {
    auto out = std::make_shared<Frame>(f);
    for (int y = 0; y < f.height; ++y) std::copy(f.Row(y), f.Row(y) + f.width, out->Row(f.height - 1 - y));
    out->bottomUp = !f.bottomUp;
    return out;
}

FrameRef RenderFrame(Content c, uint32_t seed, int width, int height, const Pose& pose) {
    auto frame = std::make_shared<Frame>(width, height, 255);
    const Layout l = Arrange(c, seed, width, height, pose);
    for (const Patch& p : l.patches) Paint(*frame, p, seed);
    return frame;
}

int RollLineX(Content c, int width, const Pose& pose) {
    if (c != Content::RolledFinger || !pose.present) return -1;
    const int mw = MapWidth(width);
    return (width - mw) / 2 + static_cast<int>(RollCentre(mw, pose.roll));
}

ResultSet RenderResult(Content c, uint32_t seed, int width, int height, const Pose& pose, const ShapeSpec& shape,
                       bool bottomUp) {
    ResultSet r;
    const int w = shape.width > 0 ? shape.width : width;
    const int h = shape.height > 0 ? shape.height : height;
    auto main = std::make_shared<Frame>(w, h, 255);
    const Layout l = Arrange(c, seed, w, h, pose);
    for (const Patch& p : l.patches) Paint(*main, p, seed);

    // One segment per finger: the print's box (or the requested size around it).
    std::vector<RECT> boxes;
    if (c != Content::Palm) {
        for (const Patch& p : l.patches) boxes.push_back(PatchBox(p, w, h));
        if (boxes.empty()) {  // nothing on the platen: the boxes of a finger there
            const Layout full = Arrange(c, seed, w, h, Pose{true, 1.0, 1.0});
            for (const Patch& p : full.patches) boxes.push_back(PatchBox(p, w, h));
        }
    }
    const int count = shape.segments >= 0 ? shape.segments : static_cast<int>(boxes.size());
    for (int i = 0; i < count; ++i) {
        RECT b = boxes.empty() ? RECT{0, 0, w, h} : boxes[i % boxes.size()];
        const int sw = shape.segWidth > 0 ? shape.segWidth : std::max(1L, b.right - b.left);
        const int sh = shape.segHeight > 0 ? shape.segHeight : std::max(1L, b.bottom - b.top);
        std::shared_ptr<Frame> seg = Crop(*main, b, sw, sh);
        if (shape.fill != -1) Fill(*seg, shape.fill);
        r.segments.push_back(bottomUp ? Flipped(*seg) : FrameRef(seg));
    }
    if (shape.fill != -1) Fill(*main, shape.fill);
    r.main = bottomUp ? Flipped(*main) : FrameRef(main);
    r.fingerCount = pose.present ? (c == Content::FourFingers ? 4 : c == Content::Palm ? 0 : 1) : 0;
    return r;
}

Sequence::Sequence(Content c, uint32_t seed, int width, int height)
    : content_(c),
      seed_(seed),
      width_(width),
      height_(height),
      count_(1 + kPressSteps + (c == Content::RolledFinger ? kRollSteps : 0)),
      frames_(static_cast<size_t>(count_)) {}

int Sequence::Index(const Pose& pose) const {
    if (!pose.present) return 0;
    if (content_ == Content::RolledFinger && pose.roll > 0) {
        const int step = static_cast<int>(std::ceil(pose.roll * kRollSteps));
        return std::min<int>(count_ - 1, kPressSteps + std::max(1, step));
    }
    const int step = static_cast<int>(std::ceil(pose.pressure * kPressSteps));
    return std::min<int>(count_ - 1, std::max(1, std::min<int>(kPressSteps, step)));
}

Pose Sequence::PoseAt(int index) const {
    if (index <= 0) return Pose{};
    if (index <= kPressSteps) return Pose{true, double(index) / kPressSteps, 0};
    return Pose{true, 1.0, double(index - kPressSteps) / kRollSteps};
}

FrameRef Sequence::Drawn(int index) const {
    if (index < 0 || index >= count_) return nullptr;
    Guard guard(lock_);
    return frames_[static_cast<size_t>(index)];
}

FrameRef Sequence::At(int index) const {
    if (index < 0 || index >= count_) index = 0;
    if (FrameRef ready = Drawn(index)) return ready;
    FrameRef frame = RenderFrame(content_, seed_, width_, height_, PoseAt(index));
    Guard guard(lock_);
    FrameRef& slot = frames_[static_cast<size_t>(index)];
    if (!slot) slot = frame;
    return slot;
}

// The empty platen and the first frame with the finger: the second draws the
// print's ridges, the long part of a first capture of that print.
std::shared_ptr<const Sequence> BuildSequence(Content c, uint32_t seed, int width, int height) {
    auto seq = std::make_shared<Sequence>(c, seed, width, height);
    seq->At(0);
    seq->At(1);
    return seq;
}

}  // namespace sim
