// 8-bit grey pictures, one byte a pixel, rows of exactly `width` bytes.
#pragma once
#include <cstdint>
#include <vector>

struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    GreyImage() = default;
    GreyImage(int w, int h, uint8_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest box of `source`'s aspect that fits in `area`, centred in it.
Box FitBox(int sourceWidth, int sourceHeight, const Box& area);

// Draws `source` scaled into `area` of `target` (aspect kept, centred): each
// target pixel is the mean of the source pixels it covers. Pixels of `area`
// outside the fitted box are left as they are. Returns the fitted box.
Box DrawScaled(const GreyImage& source, GreyImage& target, const Box& area);
