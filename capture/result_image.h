// Building the result image: the scanner's image centred on a white canvas
// of fixed size, rows reversed when the scanner stored them bottom-up.
#pragma once

struct CanvasShape {
    int width;
    int height;
    int Bytes() const { return width * height; }
};

// 600 x 600 for a rolled finger (image type 1 with a finger position set),
// 1576 x 1572 for every other job.
CanvasShape ResultCanvasFor(int imageType, int fingerPosition);

// Centres the source (rows of exactly `srcWidth` bytes) on the target and
// fills the rest with 255; a larger source is cut to the target, keeping its
// middle. A null source leaves the whole target white.
void CopyCentered(const unsigned char* src, int srcWidth, int srcHeight,
                  unsigned char* dst, int dstWidth, int dstHeight);

// Reverses the row order of the buffer in place: row 0 becomes the last row.
void mirrorRaw(unsigned char* buffer, int bytesPerRow, int rows);
