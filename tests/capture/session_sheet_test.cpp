// The session's contact sheet without a scanner: the scaler, the card's
// layout and the drawing (prints in their cells, frames and labels).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "grey_image.h"
#include "session_jobs.h"

namespace {

// One scaling case: a source of sw x sh pixels, the area it must go into, and the box expected
// back. The expected box is all zeros when the source or the area has no extent.
struct FitCase {
    int sw, sh;
    Box area;
    Box fitted;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case reads "200x100 in 100x100"
// instead of a dump of bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.sw << "x" << c.sh << " in " << c.area.width << "x" << c.area.height; }

class Fit : public ::testing::TestWithParam<FitCase> {};

// The smaller of the two side ratios sets the scale, and the spare space is split evenly. For
// 200x100 in 100x100 the ratio is 0.5, so the height is 50 and y is (100 - 50) / 2 = 25.
TEST_P(Fit, KeepsTheAspectAndCentres) {
    const FitCase& c = GetParam();
    const Box b = FitBox(c.sw, c.sh, c.area);
    EXPECT_EQ(b.x, c.fitted.x);
    EXPECT_EQ(b.y, c.fitted.y);
    EXPECT_EQ(b.width, c.fitted.width);
    EXPECT_EQ(b.height, c.fitted.height);
}

// The second case pins the rounding: 374 * 1572 / 1576 is about 373.05 and must give 373. In the
// enlarged case the area's own origin counts too: x is 5 + (40 - 20) / 2 = 15.
INSTANTIATE_TEST_SUITE_P(
    Boxes, Fit,
    ::testing::Values(FitCase{600, 600, {10, 20, 296, 296}, {10, 20, 296, 296}},
                      FitCase{1576, 1572, {0, 0, 374, 373}, {0, 0, 374, 373}},
                      FitCase{200, 100, {0, 0, 100, 100}, {0, 25, 100, 50}},     // wide: bands above and below
                      FitCase{100, 200, {0, 0, 100, 100}, {25, 0, 50, 100}},     // tall: bands left and right
                      FitCase{10, 10, {5, 5, 40, 20}, {15, 5, 20, 20}},          // enlarged
                      FitCase{0, 10, {0, 0, 40, 20}, {0, 0, 0, 0}},              // nothing to fit
                      FitCase{10, 10, {0, 0, 0, 20}, {0, 0, 0, 0}}));

TEST(Scale, EachPixelIsTheMeanOfWhatItCovers) {
    // 4 x 2 columns of 0, 100, 200, 40 halved to 2 x 1: means 50 and 120.
    GreyImage source(4, 2, 0);
    // Neighbouring columns differ, so a scaler that picked single pixels would give 0 or 100 and
    // 200 or 40, never the means.
    const uint8_t columns[4] = {0, 100, 200, 40};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) source.pixels[static_cast<size_t>(y) * 4 + x] = columns[x];
    // The fill value 7 equals neither expected mean, so counting the sevens afterwards shows
    // exactly which pixels were left alone.
    GreyImage target(6, 3, 7);
    const Box b = DrawScaled(source, target, {1, 1, 2, 1});
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 1);
    EXPECT_EQ(target.At(1, 1), 50);
    EXPECT_EQ(target.At(2, 1), 120);
    // Nothing outside the fitted box changes.
    int untouched = 0;
    for (uint8_t v : target.pixels) untouched += v == 7;
    EXPECT_EQ(untouched, 6 * 3 - 2);
}

// The 3 x 5 checks don't line up with the 2 x 2 blocks that halving averages, so many target
// pixels mix both greys. Half the source is 255 and half 55, a mean of 155; the tolerance of 1
// leaves room for rounding in each pixel.
TEST(Scale, AWholeRolledPrintKeepsItsMeanGrey) {
    GreyImage source(600, 600, 255);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            if ((x / 3 + y / 5) % 2) source.pixels[static_cast<size_t>(y) * 600 + x] = 55;
    unsigned long long before = 0;
    for (uint8_t v : source.pixels) before += v;
    GreyImage target(300, 300, 0);
    DrawScaled(source, target, {0, 0, 300, 300});
    unsigned long long after = 0;
    for (uint8_t v : target.pixels) after += v;
    const double meanBefore = double(before) / source.pixels.size(), meanAfter = double(after) / target.pixels.size();
    EXPECT_NEAR(meanAfter, meanBefore, 1.0);
}

TEST(SessionJobs, EveryJobOnceAndEveryCellOnce) {
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    // Fatal on a mismatch, because the checks below index up to jobs[15].
    ASSERT_EQ(count, 16u);
    std::set<int> kinds;
    std::set<std::pair<int, int>> cells;
    std::set<std::string> files;
    int palms = 0;
    for (size_t i = 0; i < count; ++i) {
        // Palms are counted apart, so the check on kinds covers the other jobs alone.
        if (IsPalm(jobs[i])) ++palms;
        else kinds.insert(jobs[i].kind);
        cells.insert({static_cast<int>(jobs[i].row), jobs[i].column});
        files.insert(jobs[i].file);
        EXPECT_GE(jobs[i].column, 0);
        EXPECT_LT(jobs[i].column, SheetColumns(jobs[i].row));
    }
    // Fourteen distinct integers with smallest 1 and largest 14 can only be 1 to 14 without a gap.
    EXPECT_EQ(kinds.size(), 14u);
    EXPECT_EQ(*kinds.begin(), 1);
    EXPECT_EQ(*kinds.rbegin(), 14);
    EXPECT_EQ(palms, 2);
    EXPECT_EQ(cells.size(), count);  // 5 + 5 + 4 + 2 cells, each filled once
    EXPECT_EQ(files.size(), count);
    // A booking desk's order: rolled 1-10, flat thumbs, slaps, then the palms.
    for (size_t i = 0; i < 14; ++i) EXPECT_EQ(jobs[i].kind, static_cast<int>(i + 1));
    EXPECT_EQ(CanvasWidth(jobs[0]), 600);
    EXPECT_EQ(CanvasHeight(jobs[10]), 1572);
    EXPECT_EQ(CanvasWidth(jobs[15]), 1576);
}

// Strict comparisons let boxes share an edge: one ending at x = 10 and one starting at x = 10
// don't overlap.
bool Overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(SheetLayoutTest, CellsAndLabelsLieInsideTheSheetWithoutOverlap) {
    const SheetLayout l = LayoutSheet();
    std::vector<Box> boxes;
    const SheetRow rows[] = {SheetRow::RolledRight, SheetRow::RolledLeft, SheetRow::Flat, SheetRow::Palms};
    // Follows the bottom of the latest label, so each row's heading must start below the title or
    // the row before it.
    int previousBottom = l.title.y + l.title.height;
    for (SheetRow row : rows) {
        EXPECT_GE(l.heading[static_cast<int>(row)].y, previousBottom);
        for (int c = 0; c < SheetColumns(row); ++c) {
            const Box cell = SheetCell(l, row, c), label = SheetLabel(l, row, c);
            for (const Box& b : {cell, label}) {
                EXPECT_GT(b.width, 0);
                // One pixel is kept free on every side because the frame is drawn just outside the
                // cell; a cell at x = 0 would have no room for it.
                EXPECT_GE(b.x, 1);
                EXPECT_GE(b.y, 1);
                EXPECT_LE(b.x + b.width, l.width - 1);
                EXPECT_LE(b.y + b.height, l.height - 1);
                // Each box is compared with those stored before it, which covers every pair,
                // including a label against its own cell.
                for (const Box& other : boxes) EXPECT_FALSE(Overlap(b, other));
                boxes.push_back(b);
            }
            EXPECT_GE(label.y, cell.y + cell.height);
            previousBottom = label.y + label.height;
        }
    }
    // A column outside the row gives a box of zero width: palms have columns 0 and 1 only.
    EXPECT_EQ(SheetCell(l, SheetRow::Palms, 2).width, 0);
    EXPECT_EQ(SheetCell(l, SheetRow::Flat, -1).width, 0);
    // Rolled cells are square; the others have the flat canvas's shape.
    const Box rolled = SheetCell(l, SheetRow::RolledLeft, 4), palm = SheetCell(l, SheetRow::Palms, 1);
    EXPECT_EQ(rolled.width, rolled.height);
    // Whole pixels can't hold the ratio exactly; at a width of 374, one pixel of height shifts it
    // by about 0.0027.
    EXPECT_NEAR(double(palm.height) / palm.width, 1572.0 / 1576.0, 0.003);
}

// Counts pixels strictly darker than the limit, so 255 counts everything that isn't pure white.
// The box isn't clipped here and must lie inside the image.
int DarkPixels(const GreyImage& g, const Box& b, int below) {
    int n = 0;
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) n += g.At(x, y) < below;
    return n;
}

TEST(SheetDrawing, PrintsSitInTheirCellsWithFramesAndLabels) {
    // Each job's image a flat grey of its own: 10, 20, ... at the cell's centre.
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    std::vector<GreyImage> images;
    // All images are built before any item takes an address, since a growing vector would move
    // them and leave the pointers dangling.
    for (size_t i = 0; i < count; ++i) images.emplace_back(CanvasWidth(jobs[i]), CanvasHeight(jobs[i]),
                                                             static_cast<uint8_t>(10 * (i + 1)));
    std::vector<SheetItem> items;
    for (size_t i = 0; i < count; ++i) {
        SheetItem item;
        item.row = jobs[i].row;
        item.column = jobs[i].column;
        item.image = i == 5 ? nullptr : &images[i];  // job 6 was not taken
        item.caption = std::string(jobs[i].id) + "  " + jobs[i].finger;
        item.detail = "600 x 600   quality 2";
        items.push_back(item);
    }
    GreyImage sheet;
    std::string error;
    ASSERT_TRUE(RenderSheet("KLIX booking session", "16 pictures", items, sheet, error)) << error;
    const SheetLayout l = LayoutSheet();
    ASSERT_EQ(sheet.width, l.width);
    ASSERT_EQ(sheet.height, l.height);
    ASSERT_EQ(sheet.pixels.size(), size_t(l.width) * l.height);

    for (size_t i = 0; i < count; ++i) {
        const Box cell = SheetCell(l, jobs[i].row, jobs[i].column);
        // A corner away from the "no image" text shows the cell's own grey.
        const uint8_t expected = i == 5 ? kNoImageGrey : static_cast<uint8_t>(10 * (i + 1));
        // Every picture has its own grey, so one drawn in the wrong cell fails here. Both probes
        // sit three pixels in from opposite corners.
        EXPECT_EQ(sheet.At(cell.x + 3, cell.y + 3), expected) << "job " << jobs[i].id << " " << jobs[i].finger;
        EXPECT_EQ(sheet.At(cell.x + cell.width - 4, cell.y + cell.height - 4), expected) << jobs[i].finger;
        // The frame just outside the cell is black.
        EXPECT_EQ(sheet.At(cell.x - 1, cell.y + cell.height / 2), 0) << jobs[i].finger;
        EXPECT_EQ(sheet.At(cell.x + cell.width, cell.y + cell.height / 2), 0) << jobs[i].finger;
        // Both label lines carry ink.
        const Box label = SheetLabel(l, jobs[i].row, jobs[i].column);
        // The label is read as two bands 22 pixels high, caption above detail, so one missing line
        // can't be hidden by the other.
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y, label.width, 22}, 128), 20) << jobs[i].finger;
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y + 22, label.width, 22}, 128), 20) << jobs[i].finger;
    }
    // The empty cell says so in its middle.
    const Box empty = SheetCell(l, jobs[5].row, jobs[5].column);
    EXPECT_GT(DarkPixels(sheet, {empty.x, empty.y + empty.height / 2 - 12, empty.width, 24}, 128), 20);
    // Title and headings are written; the margin stays white.
    EXPECT_GT(DarkPixels(sheet, l.title, 128), 200);
    for (const Box& h : l.heading) EXPECT_GT(DarkPixels(sheet, h, 128), 50);
    // With the limit at 255, a single grey pixel in the top or bottom ten rows fails.
    EXPECT_EQ(DarkPixels(sheet, {0, 0, l.width, 10}, 255), 0);
    EXPECT_EQ(DarkPixels(sheet, {0, l.height - 10, l.width, 10}, 255), 0);
}

}  // namespace
