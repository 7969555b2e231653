/*
 * Holds the session's pictures as one constant table and answers questions about a job from its
 * kind alone: 0 is a palm, 1 to 10 are rolled, 11 to 14 flat. Canvas size and the Korean word
 * follow from that. The order of the rows matters, because a row's index plus one is the picture's
 * number, which RunSession compares with the chosen pictures.
 */
#include "session_jobs.h"

#include "NTGTEN_API.h"

namespace {

constexpr Hand R = Hand::Right;
constexpr Hand L = Hand::Left;

// The card's rows: the right hand's rolled fingers, the left hand's, then
// the plain impressions in the card's order (left slap, left thumb, right
// thumb, right slap), then the palms.
const SessionJob kJobs[] = {
    {"1", 1, "right thumb", "rolled", "01_right_thumb_rolled.png", SheetRow::RolledRight, 0, 1, R, "오른손 엄지"},
    {"2", 2, "right index", "rolled", "02_right_index_rolled.png", SheetRow::RolledRight, 1, 2, R, "오른손 검지"},
    {"3", 3, "right middle", "rolled", "03_right_middle_rolled.png", SheetRow::RolledRight, 2, 3, R, "오른손 중지"},
    {"4", 4, "right ring", "rolled", "04_right_ring_rolled.png", SheetRow::RolledRight, 3, 4, R, "오른손 약지"},
    {"5", 5, "right little", "rolled", "05_right_little_rolled.png", SheetRow::RolledRight, 4, 5, R, "오른손 소지"},
    {"6", 6, "left thumb", "rolled", "06_left_thumb_rolled.png", SheetRow::RolledLeft, 0, 6, L, "왼손 엄지"},
    {"7", 7, "left index", "rolled", "07_left_index_rolled.png", SheetRow::RolledLeft, 1, 7, L, "왼손 검지"},
    {"8", 8, "left middle", "rolled", "08_left_middle_rolled.png", SheetRow::RolledLeft, 2, 8, L, "왼손 중지"},
    {"9", 9, "left ring", "rolled", "09_left_ring_rolled.png", SheetRow::RolledLeft, 3, 9, L, "왼손 약지"},
    {"10", 10, "left little", "rolled", "10_left_little_rolled.png", SheetRow::RolledLeft, 4, 10, L, "왼손 소지"},
    {"11", 11, "right thumb", "flat", "11_right_thumb_flat.png", SheetRow::Flat, 2, 11, R, "오른손 엄지"},
    {"12", 12, "left thumb", "flat", "12_left_thumb_flat.png", SheetRow::Flat, 1, 12, L, "왼손 엄지"},
    {"13", 13, "right four fingers", "flat", "13_right_four_fingers_flat.png", SheetRow::Flat, 3, 13, R,
     "오른손 네 손가락"},
    {"14", 14, "left four fingers", "flat", "14_left_four_fingers_flat.png", SheetRow::Flat, 0, 14, L,
     "왼손 네 손가락"},
    {"palm", 0, "right palm", "palm", "15_right_palm.png", SheetRow::Palms, 0, 15, R, "오른손 손바닥"},
    {"palm", 0, "left palm", "palm", "16_left_palm.png", SheetRow::Palms, 1, 16, L, "왼손 손바닥"},
};

// Adding or removing a row without changing kSessionPictures stops the build.
static_assert(sizeof kJobs / sizeof kJobs[0] == kSessionPictures, "one row per picture of the session");

}  // namespace

// The table has static storage, so the pointer stays valid for the whole run. Its order is that of
// taking, not of the sheet: job 11 comes before job 12 but stands in column 2, to the right of job
// 12 in column 1.
const SessionJob* SessionJobs(size_t* count) {
    *count = sizeof kJobs / sizeof kJobs[0];
    return kJobs;
}

// Each count is one more than the highest `column` used in that row of the table, so the two must
// change together: the flat row uses columns 0 to 3 and has 4 cells.
int SheetColumns(SheetRow row) {
    switch (row) {
    case SheetRow::RolledRight:
    case SheetRow::RolledLeft: return 5;
    case SheetRow::Flat: return 4;
    case SheetRow::Palms: return 2;
    }
    return 0;
}

bool IsPalm(const SessionJob& job) { return job.kind == 0; }

// The palm test is needed because a palm's kind, 0, would also pass as 10 or less.
bool IsRolled(const SessionJob& job) { return !IsPalm(job) && job.kind <= 10; }

// Palms share the flat canvas. Width times height is also the number of bytes RunJob copies out of
// the picture buffer: 360000 for a rolled finger.
int CanvasWidth(const SessionJob& job) { return IsRolled(job) ? NTGTEN_ROLL_WIDTH : NTGTEN_FLAT_WIDTH; }

int CanvasHeight(const SessionJob& job) { return IsRolled(job) ? NTGTEN_ROLL_HEIGHT : NTGTEN_FLAT_HEIGHT; }

const char* KoreanHow(const SessionJob& job) {
    // Palms must be sorted out first, since IsRolled is false for them and they would be called
    // flat.
    if (IsPalm(job)) return "장문";
    return IsRolled(job) ? "회전" : "평면";
}
