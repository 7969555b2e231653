// What of a session's picture is flagged for a second look, and how the
// session's last line and exit status follow from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_options.h"
#include "print_review.h"
#include "session_jobs.h"
#include "session_table.h"

namespace {

// A 600 x 600 rolled canvas with a band of ridges `width` columns wide down
// its middle (two pixels of three 40, the third 230).
GreyImage RolledBand(int width) {
    GreyImage g(600, 600, 255);
    // With width 253, x0 is 173 and the band covers columns 173 to 425. A width above 600 would
    // make x0 negative and put writes outside the row.
    const int x0 = (600 - width) / 2;
    // The pattern shifts by one pixel per row, so each band column holds 400 dark pixels in its
    // 600 rows. The cases can therefore expect a print width equal to the band's width.
    for (int y = 0; y < 600; ++y)
        for (int x = x0; x < x0 + width; ++x) g.pixels[static_cast<size_t>(y) * 600 + x] = (x + y) % 3 ? 40 : 230;
    return g;
}

// One print and the verdict expected for it; the tests run on drawn images, so no scanner is
// needed.
struct ReviewCase {
    const char* name;
    GreyImage image;
    bool rolled;
    // 1 to 3 pass, 4 and 5 are flagged, and a value outside 1 to 5 counts as no score.
    int quality;
    // Applies to rolled prints only; 0 switches the check off.
    int minWidth;
    int width;          // print columns expected
    bool passed;
    const char* text;   // PrintReview::Text()
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReviewCase. Without it, a failure would show the parameter as raw bytes.
void PrintTo(const ReviewCase& c, std::ostream* os) { *os << c.name; }

class Review : public ::testing::TestWithParam<ReviewCase> {};

TEST_P(Review, FlagsWhatNeedsASecondLook) {
    const ReviewCase& c = GetParam();
    const PrintReview r = ReviewPrint(c.image, c.rolled, c.quality, c.minWidth);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.Passed(), c.passed);
    EXPECT_EQ(r.Text(), c.text);
}

GreyImage Uniform(uint8_t v) { return GreyImage(600, 600, v); }

// Enough ink to be not blank, yet too little for a print column: the expected width is 0 and the
// print still passes as a flat one.
GreyImage OneDarkPixel() {
    GreyImage g(600, 600, 255);
    g.pixels[300 * 600 + 300] = 0;
    return g;
}

// One column with `n` ink pixels.
GreyImage ColumnWith(int n) {
    GreyImage g(600, 600, 255);
    // Rows 0 to n - 1 of column 10 get ink, so n must not exceed 600. The cases use 11 and 12,
    // either side of the count that makes a print column.
    for (int y = 0; y < n; ++y) g.pixels[static_cast<size_t>(y) * 600 + 10] = 100;
    return g;
}

// The pairs 383/384 and 11/12 pin the limits from both sides. Reasons are listed with quality
// first, and a blank print is not also called narrow: white_canvas is rolled with width 0, below
// 384, but reads only "quality 5, blank".
INSTANTIATE_TEST_SUITE_P(
    Prints, Review,
    ::testing::Values(
        ReviewCase{"white_canvas", Uniform(255), true, 5, 384, 0, false, "quality 5, blank"},
        ReviewCase{"light_grey_everywhere", Uniform(200), false, 2, 384, 0, false, "blank"},
        ReviewCase{"one_dark_speck", OneDarkPixel(), false, 2, 384, 0, true, "pass"},
        ReviewCase{"eleven_ink_pixels_no_column", ColumnWith(11), false, 2, 384, 0, true, "pass"},
        ReviewCase{"twelve_ink_pixels_a_column", ColumnWith(12), false, 2, 384, 1, true, "pass"},
        ReviewCase{"laid_down_not_rolled", RolledBand(253), true, 1, 384, 253, false, "narrow 253 px"},
        ReviewCase{"just_below_the_minimum", RolledBand(383), true, 1, 384, 383, false, "narrow 383 px"},
        ReviewCase{"at_the_minimum", RolledBand(384), true, 1, 384, 384, true, "pass"},
        ReviewCase{"fully_rolled", RolledBand(508), true, 3, 384, 508, true, "pass"},
        ReviewCase{"minimum_off", RolledBand(100), true, 1, 0, 100, true, "pass"},
        ReviewCase{"flat_prints_have_no_minimum", RolledBand(100), false, 1, 384, 100, true, "pass"},
        ReviewCase{"quality_4", RolledBand(508), true, 4, 384, 508, false, "quality 4"},
        ReviewCase{"quality_5_and_narrow", RolledBand(300), true, 5, 384, 300, false, "quality 5, narrow 300 px"},
        ReviewCase{"no_score", RolledBand(508), true, 0, 384, 508, false, "no score"},
        ReviewCase{"a_score_outside_1_to_5_is_none", RolledBand(508), true, 7, 384, 508, false, "no score"},
        ReviewCase{"empty_image", GreyImage(), false, 1, 384, 0, false, "blank"}));

TEST(Review, SaysTheSameInKorean) {
    EXPECT_EQ(ReviewPrint(RolledBand(508), true, 2, 384).KoreanText(), "통과");
    EXPECT_EQ(ReviewPrint(Uniform(255), true, 5, 384).KoreanText(), "품질 5, 빈 영상");
    EXPECT_EQ(ReviewPrint(RolledBand(300), true, 0, 384).KoreanText(), "점수 없음, 폭 좁음 300 px");
}

// The ink fills columns 625 to 952 and rows 400 to 1075, giving 953 - 625 = 328 by 1076 - 400 =
// 676. Canvas and box are both not square, so swapped axes would show. Without ink the box has
// width 0.
TEST(Review, PrintBoxIsWhereTheInkIs) {
    GreyImage g(1576, 1572, 255);
    for (int y = 400; y < 1076; ++y)
        for (int x = 625; x < 953; ++x) g.pixels[static_cast<size_t>(y) * 1576 + x] = 60;
    const Box b = PrintBox(g);
    EXPECT_EQ(b.x, 625);
    EXPECT_EQ(b.y, 400);
    EXPECT_EQ(b.width, 328);
    EXPECT_EQ(b.height, 676);
    EXPECT_EQ(PrintBox(Uniform(255)).width, 0);
}

// The session's last line and exit status from its records.
struct VerdictCase {
    const char* name;
    std::vector<int> taken;    // per chosen picture: 1 taken and passed, 2 taken and flagged, 0 not taken
    // False makes the session fail even when each picture passed.
    bool sheet;
    int status;
    const char* begins;
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, TellsPassedFromFlaggedFromFailed) {
    const VerdictCase& c = GetParam();
    size_t count = 0;
    const SessionJob* jobs = SessionJobs(&count);
    // One record per job in the table; those past the end of `taken` stay unchosen and must not
    // count in the totals. `taken` may not be longer than the table, as the index is unchecked.
    std::vector<JobRecord> records(count);
    for (size_t i = 0; i < c.taken.size(); ++i) {
        JobRecord& r = records[i];
        r.chosen = true;
        r.run = true;
        r.taken = c.taken[i] != 0;
        r.outcome = r.taken ? JobOutcome::Ok : JobOutcome::Refused;
        // The 508-column band clears the minimum of 384, so quality alone decides the review. A
        // picture not taken also gets quality 1 and a passing review, which shows that it must not
        // be counted as passed: {1, 0, 1} expects 2.
        r.quality = c.taken[i] == 2 ? 5 : 1;
        r.review = ReviewPrint(RolledBand(508), true, r.quality, 384);
    }
    const SessionVerdict v = JudgeSession(jobs, records, c.sheet, "here");
    EXPECT_EQ(v.status, c.status);
    // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
    // line is left open.
    EXPECT_EQ(v.line.rfind(c.begins, 0), 0u) << v.line;
}

// Failure outranks a flag: {2, 0} expects kExitFailed, not kExitFlagged. The one_flagged text
// names the second job, so it depends on the order of the SessionJobs table.
INSTANTIATE_TEST_SUITE_P(
    Sessions, Verdict,
    ::testing::Values(
        VerdictCase{"all_passed", {1, 1, 1}, true, kExitPassed, "session complete: 3 of 3 pictures taken and passed;"},
        VerdictCase{"one_flagged", {1, 2, 1}, true, kExitFlagged,
                    "session taken, to look at again: 3 of 3 pictures taken, 2 passed; flagged: 2 right index rolled "
                    "(quality 5);"},
        VerdictCase{"one_not_taken", {1, 0, 1}, true, kExitFailed, "session failed: 2 of 3 pictures taken, 2 passed;"},
        VerdictCase{"flagged_and_not_taken", {2, 0}, true, kExitFailed, "session failed: 1 of 2 pictures taken, 0 passed;"},
        VerdictCase{"no_sheet", {1, 1}, false, kExitFailed, "session failed: 2 of 2 pictures taken, 2 passed, no sheet;"}));

}  // namespace
