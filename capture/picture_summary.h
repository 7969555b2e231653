// The pieces of a picture's log line: which job it was, the scanner
// library's quality estimate of the image, and whether the image is blank.
#pragma once

#include "KLIX_API.h"
#include "result_image.h"

struct JobTextBuffer {
    char text[64];
};

// "1 right thumb rolled" ... "14 left four fingers flat", "palm", or
// "- (image type T, finger F)" for a job no kind names (none chosen yet).
JobTextBuffer JobText(int imageType, int fingerPosition);

// The quality estimate (1 best, 5 worst) of an 8-bit image of `shape`, or
// the reason there is none, as text: "2", "- (status -15)",
// "- (score 42 outside 1..5)", "- (no scanner open)".
struct QualityText {
    char text[48];
};
QualityText QualityOf(KLIX_HANDLE device, const unsigned char* pixels, CanvasShape shape);

// No pixel darker than 200: ridges are far darker than that; only the bare
// platen and the white canvas are lighter.
bool IsBlank(const unsigned char* pixels, int bytes);
