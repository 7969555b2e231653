/*
 * Turns the end of a picture into the session's outcome, and an outcome into its English and
 * Korean words.
 */
#include "session_record.h"

namespace {

const OutcomeWords kWords[] = {
    {"not run", "채취 안 함"},        // NotRun
    {"ok", "정상"},                   // Ok
    {"no live", "라이브 실패"},       // NoLive
    {"failed", "실패"},               // Failed
    {"refused", "거부됨"},            // Refused
    {"no image", "영상 없음"},        // NoImage
    {"init failed", "초기화 실패"},   // InitFailed
    {"not saved", "저장 실패"},       // NotSaved
    {"unplugged", "스캐너 분리됨"},   // Unplugged
};

// Compares the number of rows only, not their order: Unplugged is 8, so 9 rows are needed. An
// outcome added after it must take its place here.
static_assert(sizeof kWords / sizeof kWords[0] == static_cast<size_t>(JobOutcome::Unplugged) + 1,
              "words for every outcome");

}  // namespace

// The outcome's value is the row index, so the table must keep the order of the enum.
const OutcomeWords& WordsOf(JobOutcome outcome) { return kWords[static_cast<size_t>(outcome)]; }

// NotRun, InitFailed and NotSaved have no counterpart here; the session sets them itself.
JobOutcome OutcomeOf(PictureEnd end) {
    switch (end) {
    case PictureEnd::Taken: return JobOutcome::Ok;
    case PictureEnd::NoLive: return JobOutcome::NoLive;
    case PictureEnd::Failed: return JobOutcome::Failed;
    case PictureEnd::Refused: return JobOutcome::Refused;
    case PictureEnd::NoImage: return JobOutcome::NoImage;
    case PictureEnd::Unplugged: return JobOutcome::Unplugged;
    }
    return JobOutcome::Failed;
}
