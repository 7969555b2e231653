// Synthetic scanner pictures: what lies on the platen (a Pose) drawn as a
// preview frame or a result with segments. Prints come from sim_print.
#pragma once
#include <stdint.h>

#include <memory>
#include <vector>

#include "sim_sync.h"

#include "sim_frame.h"

namespace sim {

enum class Content { RolledFinger, FlatFinger, FourFingers, Palm };
// Image type (1, 2, 4) and the device's flat content setting (0 fingers, 1 palm).
Content ContentOf(int imageType, int flatContent);

struct Pose {
    bool present = false;  // something lies on the platen
    double pressure = 0;   // 0..1: contact grows as the finger presses
    double roll = 0;       // 0..1: progress of a rolled finger (rolled content only)
};

// Result shape requested by a test; zeros and -1 mean the model's natural one.
struct ShapeSpec {
    int width = 0, height = 0;  // main image
    int segments = -1;          // count
    int segWidth = 0, segHeight = 0;
    int fill = -1;              // -1 print, >= 0 that byte, -2 pattern (x + y) & 0xFF in segments
};

struct ResultSet {
    FrameRef main;
    std::vector<FrameRef> segments;
    int fingerCount = 0;
};

// Preview frames of one automatic capture: frame 0 is the empty platen, then
// kPressSteps frames of a finger pressing down, then (rolled content)
// kRollSteps frames of the roll. Each is drawn once, when first shown: on a
// slow machine drawing them all first would keep the finger off the platen
// for most of a picture's time.
enum { kPressSteps = 6, kRollSteps = 24 };
class Sequence {
public:
    Sequence(Content c, uint32_t seed, int width, int height);
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    int Index(const Pose& pose) const;
    FrameRef Drawn(int index) const;  // null while not drawn yet
    FrameRef At(int index) const;     // draws it on first use (call it outside the library's lock)

private:
    Pose PoseAt(int index) const;
    const Content content_;
    const uint32_t seed_;
    const int width_, height_;
    const int count_;
    mutable Lock lock_;
    mutable std::vector<FrameRef> frames_;
};

std::shared_ptr<const Sequence> BuildSequence(Content c, uint32_t seed, int width, int height);
FrameRef RenderFrame(Content c, uint32_t seed, int width, int height, const Pose& pose);
ResultSet RenderResult(Content c, uint32_t seed, int width, int height, const Pose& pose, const ShapeSpec& shape,
                       bool bottomUp);
// Column of the roll guide line in a frame of that width (-1 when not rolling).
int RollLineX(Content c, int width, const Pose& pose);
// Natural result size of a content.
void NaturalSize(Content c, int* width, int* height);

}  // namespace sim
