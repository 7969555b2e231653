// The session's contact sheet without a scanner: the scaler, the card's
// layout and the drawing (prints in their cells, frames and labels).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "contact_sheet.h"
#include "NTGTEN_API.h"
#include "grey_image.h"
#include "print_review.h"
#include "session_jobs.h"
#include "sheet_labels.h"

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

void ExpectBox(const Box& actual, const Box& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST_P(Fit, KeepsTheAspectAndCentres) {
    const FitCase& c = GetParam();
    ExpectBox(FitBox(c.sw, c.sh, c.area), c.fitted);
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
        item.emptyText = "영상 없음";
        items.push_back(item);
    }
    GreyImage sheet;
    std::string error;
    const SheetTexts texts = SessionSheetTexts(false, "KOJAK SIM1001", "2026-12-14 10:00", SheetCounts{16, 15, 15, 0}, 384);
    ASSERT_TRUE(RenderSheet(texts, items, sheet, error)) << error;
    const SheetLayout l = LayoutSheet();
    ASSERT_EQ(sheet.width, l.width);
    ASSERT_EQ(sheet.height, l.height);
    ASSERT_EQ(sheet.pixels.size(), size_t(l.width) * l.height);

    for (size_t i = 0; i < count; ++i) {
        const Box cell = SheetCell(l, jobs[i].row, jobs[i].column);
        // A corner away from the "no image" text shows the cell's own grey.
        const uint8_t expected = i == 5 ? kNoImageGrey : static_cast<uint8_t>(10 * (i + 1));
        EXPECT_EQ(sheet.At(cell.x + 3, cell.y + 3), expected) << "job " << jobs[i].id << " " << jobs[i].finger;
        EXPECT_EQ(sheet.At(cell.x + cell.width - 4, cell.y + cell.height - 4), expected) << jobs[i].finger;
        // The frame just outside the cell is black.
        EXPECT_EQ(sheet.At(cell.x - 1, cell.y + cell.height / 2), 0) << jobs[i].finger;
        EXPECT_EQ(sheet.At(cell.x + cell.width, cell.y + cell.height / 2), 0) << jobs[i].finger;
        // Both label lines carry ink.
        const Box label = SheetLabel(l, jobs[i].row, jobs[i].column);
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y, label.width, 22}, 128), 20) << jobs[i].finger;
        EXPECT_GT(DarkPixels(sheet, {label.x, label.y + 22, label.width, 22}, 128), 20) << jobs[i].finger;
    }
    // The empty cell says so in its middle.
    const Box empty = SheetCell(l, jobs[5].row, jobs[5].column);
    EXPECT_GT(DarkPixels(sheet, {empty.x, empty.y + empty.height / 2 - 12, empty.width, 24}, 128), 20);
    // Title and headings are written; the margin stays white.
    EXPECT_GT(DarkPixels(sheet, l.title, 128), 200);
    for (const Box& h : l.heading) EXPECT_GT(DarkPixels(sheet, h, 128), 50);
    EXPECT_EQ(DarkPixels(sheet, {0, 0, l.width, 10}, 255), 0);
    EXPECT_EQ(DarkPixels(sheet, {0, l.height - 10, l.width, 10}, 255), 0);
}

// A canvas of `job`'s size, white, with a block of ink (grey 60) at `b`.
GreyImage WithBlock(const SessionJob& job, const Box& b) {
    GreyImage g(CanvasWidth(job), CanvasHeight(job), 255);
    for (int y = b.y; y < b.y + b.height; ++y)
        for (int x = b.x; x < b.x + b.width; ++x) g.pixels[static_cast<size_t>(y) * g.width + x] = 60;
    return g;
}

// The box of the pixels darker than 128 inside `area` of the sheet.
Box InkBox(const GreyImage& g, const Box& area) {
    int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (g.At(x, y) >= 128) continue;
            if (x0 < 0 || x < x0) x0 = x;
            if (x > x1) x1 = x;
            if (y0 < 0) y0 = y;
            y1 = y;
        }
    if (x0 < 0) return Box();
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

struct ScaleCase {
    size_t job;  // index in the session's jobs
    Box block;   // ink on the canvas
    int x, y;    // where the block's top left corner lands in the cell
};

// Every print is drawn at half its size, whatever its canvas: a block of
// 200 x 400 print pixels is 100 x 200 on the sheet on a rolled canvas and on
// a flat thumb's (which an earlier sheet drew at half a rolled one's scale).
// A rolled or palm cell shows the whole canvas; a plain impression's cell
// the part around its print, which may lie anywhere on the canvas.
TEST(SheetScale, EveryPrintAtHalfItsSize) {
    const ScaleCase cases[] = {
        {0, {100, 0, 200, 400}, 50, 0},       // rolled, from the canvas's top row
        {9, {300, 150, 200, 400}, 150, 75},
        {10, {688, 586, 200, 400}, 125, 150},  // flat thumb in the middle of its canvas: in the cell's middle
        {11, {40, 1100, 200, 400}, 20, 264},   // flat thumb near a corner: the window follows it to the edge
        {12, {188, 400, 1200, 700}, 94, 75},   // a slap
        {14, {88, 80, 1400, 1400}, 44, 40},    // a palm
    };
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    std::vector<GreyImage> images;
    for (const ScaleCase& c : cases) images.push_back(WithBlock(jobs[c.job], c.block));
    std::vector<SheetItem> items;
    for (size_t k = 0; k < images.size(); ++k) {
        SheetItem item;
        item.row = jobs[cases[k].job].row;
        item.column = jobs[cases[k].job].column;
        item.image = &images[k];
        items.push_back(item);
    }
    GreyImage sheet;
    std::string error;
    ASSERT_TRUE(RenderSheet(SheetTexts(), items, sheet, error)) << error;
    const SheetLayout l = LayoutSheet();
    for (size_t k = 0; k < images.size(); ++k) {
        const ScaleCase& c = cases[k];
        SCOPED_TRACE(jobs[c.job].finger);
        const Box cell = SheetCell(l, jobs[c.job].row, jobs[c.job].column);
        const Box ink = InkBox(sheet, cell);
        EXPECT_EQ(ink.width, c.block.width / 2);
        EXPECT_EQ(ink.height, c.block.height / 2);
        EXPECT_EQ(ink.x - cell.x, c.x);
        EXPECT_EQ(ink.y - cell.y, c.y);
    }
    // A rolled cell is the whole canvas at half size: the print is not cut
    // off at the fingertip.
    const Box rolled = SheetCell(l, jobs[0].row, jobs[0].column);
    EXPECT_EQ(rolled.width, NTGTEN_ROLL_WIDTH / 2);
    EXPECT_EQ(rolled.height, NTGTEN_ROLL_HEIGHT / 2);
}

struct WindowCase {
    int width, height;  // canvas
    Box print;
    Box cell;
    Box window;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " print at " << c.print.x << "," << c.print.y << " cell " << c.cell.width
        << "x" << c.cell.height;
}

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, ShowsTheCanvasAroundThePrint) {
    const WindowCase& c = GetParam();
    ExpectBox(SheetWindow(c.width, c.height, c.print, c.cell), c.window);
}

INSTANTIATE_TEST_SUITE_P(
    Canvases, Window,
    ::testing::Values(WindowCase{600, 600, {44, 0, 511, 600}, {0, 0, 300, 300}, {0, 0, 600, 600}},        // rolled: all
                      WindowCase{1576, 1572, {88, 142, 1401, 1394}, {0, 0, 788, 786}, {0, 0, 1576, 1572}},  // palm: all
                      WindowCase{1576, 1572, {625, 460, 328, 676}, {0, 0, 350, 500}, {439, 298, 700, 1000}},
                      WindowCase{1576, 1572, {0, 1400, 100, 172}, {0, 0, 350, 500}, {0, 572, 700, 1000}},   // corner
                      WindowCase{1576, 1572, {186, 291, 1195, 693}, {0, 0, 788, 500}, {0, 137, 1576, 1000}},
                      WindowCase{1576, 1572, {0, 0, 1576, 1572}, {0, 0, 350, 500}, {438, 286, 700, 1000}},  // larger
                      WindowCase{1576, 1572, {0, 0, 0, 0}, {0, 0, 350, 500}, {438, 286, 700, 1000}},        // none
                      WindowCase{0, 0, {0, 0, 0, 0}, {0, 0, 350, 500}, {0, 0, 0, 0}}));

// A session's records for the label tests: every picture taken, quality 2,
// the left thumb's flagged.
std::vector<JobRecord> TakenRecords(const SessionJob* jobs, size_t count) {
    std::vector<JobRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        JobRecord& r = records[i];
        r.chosen = r.run = r.taken = true;
        r.outcome = JobOutcome::Ok;
        r.image = WithBlock(jobs[i], {100, 100, 300, 300});
        r.quality = jobs[i].kind == 12 ? 5 : 2;
        r.review = ReviewPrint(r.image, false, r.quality, 0);
    }
    return records;
}

// The label lines' ink reaches this far right in a cell's label.
int InkRight(const GreyImage& g, const Box& b) {
    const Box ink = InkBox(g, b);
    return ink.width ? ink.x + ink.width : b.x;
}

TEST(SheetLabels, KoreanWithTheEnglishBesideThemAsAnOption) {
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    const std::vector<JobRecord> records = TakenRecords(jobs, count);
    EXPECT_EQ(SessionSheetItem(jobs[0], records[0], false).caption, "1  오른손 엄지");
    EXPECT_EQ(SessionSheetItem(jobs[0], records[0], true).caption, "1  오른손 엄지 (right thumb)");
    EXPECT_EQ(SessionSheetItem(jobs[13], records[13], false).caption, "14  왼손 네 손가락");
    EXPECT_EQ(SessionSheetItem(jobs[15], records[15], true).caption, "왼손 손바닥 (left palm)");
    EXPECT_EQ(SessionSheetItem(jobs[11], records[11], false).note, "다시 확인: 품질 5");
    EXPECT_EQ(SessionSheetItem(jobs[11], records[11], true).note, "다시 확인: 품질 5 (quality 5)");
    const SheetTexts korean = SessionSheetTexts(false, "KOJAK SIM1001", "2026-12-14 10:00", {16, 16, 15, 1}, 384);
    ASSERT_EQ(korean.lines.size(), 4u);
    EXPECT_NE(korean.lines[2].find("1 최상 ~ 5 최하"), std::string::npos);
    const SheetTexts english = SessionSheetTexts(true, "KOJAK SIM1001", "2026-12-14 10:00", {16, 16, 15, 1}, 384);
    ASSERT_EQ(english.lines.size(), 4u);
    EXPECT_NE(english.lines[2].find("1 best to 5 worst"), std::string::npos);

    const SheetLayout l = LayoutSheet();
    int right[2][16] = {};
    for (int withEnglish = 0; withEnglish < 2; ++withEnglish) {
        std::vector<SheetItem> items;
        for (size_t i = 0; i < count; ++i) items.push_back(SessionSheetItem(jobs[i], records[i], withEnglish != 0));
        GreyImage sheet;
        std::string error, warning = "not set";
        ASSERT_TRUE(RenderSheet(withEnglish ? english : korean, items, sheet, error, &warning)) << error;
        // Every letter is in the font (no Hangul drawn as empty boxes), and
        // every text fits its place, also with the English names.
        EXPECT_EQ(warning, "");
        for (size_t i = 0; i < count; ++i) {
            const Box label = SheetLabel(l, jobs[i].row, jobs[i].column);
            right[withEnglish][i] = InkRight(sheet, {label.x, label.y, label.width, 24});
            EXPECT_GT(right[withEnglish][i], label.x + 60) << jobs[i].finger;
        }
    }
    // The English names make the caption lines longer.
    for (size_t i = 0; i < count; ++i) EXPECT_GT(right[1][i], right[0][i] + 40) << jobs[i].finger;
}

TEST(SheetLabels, HandsAreToldApartAndFlaggedCellsFramedHeavily) {
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    const std::vector<JobRecord> records = TakenRecords(jobs, count);
    std::vector<SheetItem> items;
    for (size_t i = 0; i < count; ++i) items.push_back(SessionSheetItem(jobs[i], records[i], false));
    GreyImage sheet;
    std::string error;
    ASSERT_TRUE(RenderSheet(SheetTexts(), items, sheet, error)) << error;
    const SheetLayout l = LayoutSheet();
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(jobs[i].finger);
        const Box cell = SheetCell(l, jobs[i].row, jobs[i].column);
        const Box label = SheetLabel(l, jobs[i].row, jobs[i].column);
        // The hand's tag at the label's start: dark for the right hand, light
        // (a frame around a letter) for the left.
        double sum = 0;
        for (int y = label.y + 2; y < label.y + 20; ++y)
            for (int x = label.x + 2; x < label.x + 24; ++x) sum += sheet.At(x, y);
        const double mean = sum / (18.0 * 22.0);
        if (jobs[i].hand == Hand::Right) EXPECT_LT(mean, 110.0);
        else EXPECT_GT(mean, 150.0);
        // Only the flagged left thumb has the heavy frame.
        const uint8_t outside = sheet.At(cell.x - 3, cell.y + cell.height / 2);
        if (jobs[i].kind == 12) EXPECT_EQ(outside, 0);
        else EXPECT_EQ(outside, 255);
    }
}

}  // namespace
