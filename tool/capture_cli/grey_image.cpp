/*
 * Fits one picture into a box and shrinks or enlarges it by averaging. DrawScaled gets its
 * placement from FitBox, maps each target pixel back to a block of source pixels and writes their
 * rounded mean. Target pixels outside the canvas are skipped, so an area may overhang it.
 */
#include "grey_image.h"

#include <algorithm>

Box FitBox(int sourceWidth, int sourceHeight, const Box& area) {
    Box b;
    if (sourceWidth <= 0 || sourceHeight <= 0 || area.width <= 0 || area.height <= 0) return b;
    // Width-limited unless the source is relatively taller than the area.
    const long long wide = static_cast<long long>(sourceWidth) * area.height;
    // Cross-multiplying compares the two aspect ratios without rounding; 64 bits keep the products
    // from overflowing.
    const long long tall = static_cast<long long>(sourceHeight) * area.width;
    if (wide >= tall) {
        b.width = area.width;
        b.height = static_cast<int>(std::max(1LL, (static_cast<long long>(sourceHeight) * area.width + sourceWidth / 2) /
                                                   sourceWidth));
    } else {
        b.height = area.height;
        // A 100 x 200 source in a 50 x 50 area gets here: height 50, width (5000 + 100) / 200 =
        // 25, then x offset 12.
        b.width = static_cast<int>(std::max(1LL, (static_cast<long long>(sourceWidth) * area.height + sourceHeight / 2) /
                                                  sourceHeight));
    }
    b.width = std::min(b.width, area.width);
    b.height = std::min(b.height, area.height);
    b.x = area.x + (area.width - b.width) / 2;
    b.y = area.y + (area.height - b.height) / 2;
    return b;
}

Box DrawScaled(const GreyImage& source, GreyImage& target, const Box& area) {
    const Box b = FitBox(source.width, source.height, area);
    if (b.width <= 0 || b.height <= 0) return b;
    for (int ty = 0; ty < b.height; ++ty) {
        const int y = b.y + ty;
        if (y < 0 || y >= target.height) continue;
        // Source rows [y0, y1) fall on this target row; at least one.
        const int y0 = static_cast<int>(static_cast<long long>(ty) * source.height / b.height);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(ty + 1) * source.height / b.height));
        for (int tx = 0; tx < b.width; ++tx) {
            const int x = b.x + tx;
            if (x < 0 || x >= target.width) continue;
            const int x0 = static_cast<int>(static_cast<long long>(tx) * source.width / b.width);
            // Shrinking 600 columns to 296 gives blocks 0-1, 2-3 and so on. When enlarging, both
            // ends can coincide, and x0 + 1 keeps one column, so n is never zero.
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(tx + 1) * source.width / b.width));
            unsigned long sum = 0;
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = &source.pixels[static_cast<size_t>(sy) * source.width];
                for (int sx = x0; sx < x1; ++sx) sum += row[sx];
            }
            const unsigned long n = static_cast<unsigned long>(y1 - y0) * (x1 - x0);
            target.pixels[static_cast<size_t>(y) * target.width + x] = static_cast<uint8_t>((sum + n / 2) / n);
        }
    }
    return b;
}
