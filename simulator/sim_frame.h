// An 8-bit grey image owned by the library and shared (read-only) between
// the worker, queued events and client windows.
#pragma once
#include <stdint.h>

#include <memory>
#include <vector>

#include "ibsu_vendor.h"

namespace sim {

struct Frame {
    int width = 0;
    int height = 0;
    bool bottomUp = false;        // rows stored last row first (record pitch negative)
    std::vector<uint8_t> pixels;  // width bytes a row, in stored order

    Frame() = default;
    Frame(int w, int h, uint8_t fill = 255) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * width; }
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * width; }
    // Pixel (x, y) counted from the top whatever the storage order.
    uint8_t At(int x, int y) const { return Row(bottomUp ? height - 1 - y : y)[x]; }

    IBSU_ScanImage Record() const {
        IBSU_ScanImage r = {};
        r.buffer = pixels.data();
        r.width = static_cast<uint32_t>(width);
        r.height = static_cast<uint32_t>(height);
        r.pitch = bottomUp ? -width : width;
        r.bits_per_pixel = 8;
        return r;
    }
};

using FrameRef = std::shared_ptr<const Frame>;

// A copy stored the other way round (top-down <-> bottom-up).
FrameRef Flipped(const Frame& f);

}  // namespace sim
