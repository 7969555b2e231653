// What of a session's picture needs a second look: its quality score (the
// scanner library's estimate, 1 best to 5 worst), the width of a rolled
// print, and whether anything shows at all.
#pragma once
#include <string>

#include "grey_image.h"

// A pixel darker than this is ink (a print's ridges are far darker; a
// scanner's bare platen and the white canvas around its image are lighter).
constexpr int kInkBelow = 200;
// A column (or row) belongs to the print when at least 1/50 of its pixels
// are ink: 12 of a rolled canvas's 600, so that a speck of dust is none.
constexpr int kInkShareDivisor = 50;
// A rolled print covering fewer columns of its canvas is narrower than a
// rolled print usually is. Measured on the simulated scanner's rolled
// prints (all ten fingers of a session): 496-508 columns when fully rolled,
// 213-226 when asked for while the finger is still pressed down, 264-273 as
// the roll begins, 349 a quarter of the way and 426 halfway; 384 flags a
// print rolled less than about a third of the way. A plain impression of a
// real finger is about 0.5-0.7 inch wide, a rolled one 0.8-1.2 inch
// (400-600 pixels at 500 ppi).
constexpr int kDefaultMinRolledWidth = 384;
// Scores from this up are flagged.
constexpr int kLowQuality = 4;

struct PrintReview {
    bool blank = false;    // no pixel darker than kInkBelow
    int width = 0;         // columns that belong to the print
    bool narrow = false;   // rolled, and narrower than the minimum
    int quality = 0;       // 1..5, 0: no score
    bool Passed() const { return !blank && !narrow && quality >= 1 && quality < kLowQuality; }
    // "pass", or what was found: "quality 5, blank", "narrow 240 px", "no score".
    std::string Text() const;
    // The same in Korean (UTF-8): "통과", "품질 5, 빈 영상", "폭 좁음 240 px", "점수 없음".
    std::string KoreanText() const;
};

// Columns and rows of `image` that belong to the print, and their box
// (empty when none does).
int PrintColumns(const GreyImage& image);
Box PrintBox(const GreyImage& image);
bool IsBlank(const GreyImage& image);

// `quality`: the score, 0 when there is none; `minRolledWidth` 0 never
// flags a width.
PrintReview ReviewPrint(const GreyImage& image, bool rolled, int quality, int minRolledWidth);
