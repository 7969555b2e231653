/*
 * Judges a grey picture by its dark pixels. CountInk tallies them by column and row; PrintColumns
 * and PrintBox turn the tallies into a width and a box with the same threshold, LineNeeds.
 * ReviewPrint joins the width, the blank test and the score into a PrintReview, and Describe words
 * it from one set of cases for both languages.
 */
#include "print_review.h"

#include <vector>

namespace {

// Ink pixels of each column and each row.
struct InkCounts {
    std::vector<int> columns, rows;
};

InkCounts CountInk(const GreyImage& image) {
    InkCounts c;
    // Without an area, or with fewer pixels than the size claims, the tallies stay empty:
    // PrintColumns then gives 0 and PrintBox an empty box.
    if (image.Empty() || image.pixels.size() < static_cast<size_t>(image.width) * image.height) return c;
    c.columns.assign(static_cast<size_t>(image.width), 0);
    c.rows.assign(static_cast<size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = &image.pixels[static_cast<size_t>(y) * image.width];
        for (int x = 0; x < image.width; ++x) {
            if (row[x] >= kInkBelow) continue;
            ++c.columns[static_cast<size_t>(x)];
            ++c.rows[static_cast<size_t>(y)];
        }
    }
    return c;
}

// A line of `length` pixels belongs to the print with this many ink pixels.
int LineNeeds(int length) { return length / kInkShareDivisor > 0 ? length / kInkShareDivisor : 1; }

}  // namespace

// Counts the columns with enough ink, not the span between the outer ones: ink in columns 10-19
// and 30-39 gives 20 here, but a PrintBox 30 wide.
int PrintColumns(const GreyImage& image) {
    const InkCounts c = CountInk(image);
    int n = 0;
    // A column is as long as the image is high: 600 rows need 12 ink pixels, 1572 need 31. Below
    // 50 rows the need stays at 1, since 0 would count bare columns too.
    for (int count : c.columns) n += count >= LineNeeds(image.height) ? 1 : 0;
    return n;
}

Box PrintBox(const GreyImage& image) {
    const InkCounts c = CountInk(image);
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    for (int x = 0; x < static_cast<int>(c.columns.size()); ++x) {
        if (c.columns[static_cast<size_t>(x)] < LineNeeds(image.height)) continue;
        if (x0 < 0) x0 = x;
        x1 = x;
    }
    for (int y = 0; y < static_cast<int>(c.rows.size()); ++y) {
        if (c.rows[static_cast<size_t>(y)] < LineNeeds(image.width)) continue;
        if (y0 < 0) y0 = y;
        y1 = y;
    }
    Box b;
    if (x0 < 0 || y0 < 0) return b;
    b.x = x0;
    b.y = y0;
    // x1 and y1 are the last lines inside the print, hence the plus one.
    b.width = x1 - x0 + 1;
    b.height = y1 - y0 + 1;
    return b;
}

// One dark pixel is enough to be not blank, even where PrintColumns finds no column; an image
// without pixels is blank.
bool IsBlank(const GreyImage& image) {
    for (uint8_t v : image.pixels)
        if (v < kInkBelow) return false;
    return true;
}

PrintReview ReviewPrint(const GreyImage& image, bool rolled, int quality, int minRolledWidth) {
    PrintReview r;
    r.blank = IsBlank(image);
    r.width = PrintColumns(image);
    // A width equal to the minimum is not narrow: 384 passes, 383 is flagged.
    r.narrow = rolled && minRolledWidth > 0 && r.width < minRolledWidth;
    // A score outside 1 to 5 becomes 0, which Passed() rejects.
    r.quality = quality >= 1 && quality <= 5 ? quality : 0;
    return r;
}

namespace {

struct ReviewWords {
    const char *pass, *noScore, *quality, *blank, *narrow;
};

// The words are matched by position, so their order must follow the fields of ReviewWords. Those
// ending in a space are followed by a number.
const ReviewWords kEnglish = {"pass", "no score", "quality ", "blank", "narrow "};
const ReviewWords kKorean = {"통과", "점수 없음", "품질 ", "빈 영상", "폭 좁음 "};

// For a review made by ReviewPrint the text is never empty: whatever makes Passed() false also
// meets one of the cases below.
std::string Describe(const PrintReview& r, const ReviewWords& words) {
    if (r.Passed()) return words.pass;
    std::string t;
    auto add = [&t](const std::string& what) { t += (t.empty() ? "" : ", ") + what; };
    if (r.quality == 0) add(words.noScore);
    else if (r.quality >= kLowQuality) add(words.quality + std::to_string(r.quality));
    // A blank image has no width to speak of.
    if (r.blank) add(words.blank);
    else if (r.narrow) add(words.narrow + std::to_string(r.width) + " px");
    return t;
}

}  // namespace

std::string PrintReview::Text() const { return Describe(*this, kEnglish); }

std::string PrintReview::KoreanText() const { return Describe(*this, kKorean); }
