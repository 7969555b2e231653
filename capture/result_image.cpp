/*
 * Chooses the canvas size for a job, centres an image on a white canvas, and reverses row order in
 * place. All pixel work assumes one byte per pixel and rows without padding, and the buffers
 * belong to the caller.
 */
#include "result_image.h"

#include <cstring>

#include "capture_state.h"

CanvasShape ResultCanvasFor(int imageType, int fingerPosition) {
    // Both conditions are needed: a rolled image type with finger position 0 still gets the flat
    // canvas.
    if (imageType == kImageTypeRolled && fingerPosition > 0) return {kRollSide, kRollSide};
    return {kFlatWidth, kFlatHeight};
}

void CopyCentered(const unsigned char* src, int srcWidth, int srcHeight,
                  unsigned char* dst, int dstWidth, int dstHeight) {
    // Sizes of zero or less also end here, since a negative copy width would turn into a huge byte
    // count below.
    if (!src || srcWidth <= 0 || srcHeight <= 0) {
        std::memset(dst, 255, static_cast<size_t>(dstWidth) * dstHeight);
        return;
    }
    const int copyWidth = srcWidth < dstWidth ? srcWidth : dstWidth;
    const int copyHeight = srcHeight < dstHeight ? srcHeight : dstHeight;
    // Width and height are treated independently, so an image can be cut in one and padded in the
    // other. On a 600-wide canvas a 1000-wide source starts at column 200 with no margins.
    const int leftMargin = dstWidth > srcWidth ? (dstWidth - srcWidth) / 2 : 0;
    const int topMargin = dstHeight > srcHeight ? (dstHeight - srcHeight) / 2 : 0;
    const int srcColumn = srcWidth >= dstWidth ? (srcWidth - dstWidth) / 2 : 0;
    const int srcRowOffset = srcHeight >= dstHeight ? (srcHeight - dstHeight) / 2 : 0;
    // Taken as the remainder, so an odd difference still fills the row: 501 columns on 600 give 49
    // on the left and 50 on the right.
    const int rightMargin = dstWidth - leftMargin - copyWidth;

    std::memset(dst, 255, static_cast<size_t>(topMargin) * dstWidth);
    unsigned char* row = dst + static_cast<size_t>(topMargin) * dstWidth;
    const unsigned char* from = src + static_cast<size_t>(srcRowOffset) * srcWidth + srcColumn;
    for (int y = 0; y < copyHeight; ++y, row += dstWidth, from += srcWidth) {
        std::memset(row, 255, leftMargin);
        std::memcpy(row + leftMargin, from, copyWidth);
        std::memset(row + leftMargin + copyWidth, 255, rightMargin);
    }
    // The loop has left row just past the last copied row; the count is 0 when the source is at
    // least as tall as the canvas.
    const int below = dstHeight - topMargin - copyHeight;
    std::memset(row, 255, static_cast<size_t>(below) * dstWidth);
}

void mirrorRaw(unsigned char* buffer, int bytesPerRow, int rows) {
    if (!buffer || rows < 2 || bytesPerRow <= 0) return;
    // Rows are swapped pairwise in place through a small buffer on the
    // stack: the same result as copying the canvas aside, without any
    // allocation on the scanner library's thread.
    constexpr int kChunk = 512;
    unsigned char spare[kChunk];
    unsigned char* top = buffer;
    unsigned char* bottom = buffer + static_cast<size_t>(rows - 1) * bytesPerRow;
    // The pointers meet on the middle row of an odd count, which stays in place.
    for (; top < bottom; top += bytesPerRow, bottom -= bytesPerRow) {
        for (int at = 0; at < bytesPerRow; at += kChunk) {
            // The last piece may be shorter: a 600-byte row is swapped as 512 and then 88 bytes.
            const int n = bytesPerRow - at < kChunk ? bytesPerRow - at : kChunk;
            std::memcpy(spare, top + at, n);
            std::memcpy(top + at, bottom + at, n);
            std::memcpy(bottom + at, spare, n);
        }
    }
}
