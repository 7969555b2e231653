// What a session knows of each of its pictures, and the words for how a
// picture ended, in English (the table) and Korean (the sheet).
#pragma once
#include "grey_image.h"
#include "picture_steps.h"
#include "print_review.h"

enum class JobOutcome { NotRun, Ok, NoLive, Failed, Refused, NoImage, InitFailed, NotSaved, Unplugged };

struct OutcomeWords {
    const char* english;
    const char* korean;  // UTF-8
};
const OutcomeWords& WordsOf(JobOutcome outcome);
JobOutcome OutcomeOf(PictureEnd end);

struct JobRecord {
    bool chosen = false;    // one of the session's pictures (--jobs)
    bool run = false;       // attempted
    int result = 0;         // the NTGTEN result that decided
    JobOutcome outcome = JobOutcome::NotRun;
    bool taken = false;     // a print came and its PNG file was written
    GreyImage image;
    double seconds = 0;     // the attempt that decided
    bool scored = false;    // the scanner library was asked for its score
    int quality = 0;        // 0: none
    PrintReview review;     // after scoring
    bool Passed() const { return taken && review.Passed(); }
};
