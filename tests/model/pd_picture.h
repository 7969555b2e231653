// What a picture call must give, from the state when it started and what
// the client's timers did while it waited; and whether the client's buffer
// holds exactly what it must: the scanner's image centred on the canvas, or
// white, or nothing written.
#pragma once
#include <string>
#include <vector>

#include "guarded_buffer.h"
#include "layer.h"

namespace model {

// The picture routines.
enum Routine { kFinger, kPalm, kFingerOld, kPalmOld, kRoutines };

// Actions of the client (and of the person) during a picture's wait, run one
// after the other from the thread's timers.
enum Action {
    kNoAction, kDeliver, kFreeze, kOwnExit, kOtherExit, kMainExit, kPost, kQuit, kUnplug, kLift, kNotFinger,
    kPlaceFinger, kNested, kJobChange,
    // Last in every plan (added when it runs, not a step's argument):
    // NTGTEN_GRABBER_freeze if the call still waits, so that every wait
    // ends whatever a shrunk sequence leaves of the plan and the state.
    kFreezeIfWaiting,
    // The result as kDeliver, the scanner's beeper slow to answer: its next
    // call is held for 100 ms (a success beep given after the picture's
    // return shows).
    kDeliverHoldingBeep, kActions
};
extern const char* const kActionNames[kActions];

struct ActionRun {
    int action = kNoAction;
    bool ran = false;
    bool inCall = false;          // ran while the picture call was under way
    bool familyWasInit = false;   // an exit: the family it ended was initialised
    short result = 0;             // of a nested picture
    bool innerUntouched = true;   // its buffer
};

struct PictureExpect {
    enum Kind { Exact, Image, NonZero, Either } kind = Either;
    short code = 0;      // Exact
    bool white = true;   // without an image the routine leaves white (else the buffer as it was)
    int boxes = 0;       // guidance message boxes it shows; -1 either
    std::string why;     // what decided it
};
PictureExpect ExpectExact(short code, bool white, const std::string& why);
PictureExpect ExpectNonZero(bool white, const std::string& why);
PictureExpect ExpectEither(bool white, const std::string& why);

// The outcome decided by what happened during the wait: a result arriving
// with the request (`atOnce`) or delivered by a timer with `status`, the
// client abandoning the picture, the scanner pulled, the finger lifted.
// An exit ends the wait when its family was initialised (the other
// family's exit may: it stops the same request).
PictureExpect ExpectFromPlan(const std::vector<ActionRun>& plan, int routine, bool atOnce, int status, bool rolled,
                             bool hasSegments);

// The result and the buffer against the expectation; a broken rule is named
// after what was expected and what came.
void CheckPicture(const PictureExpect& e, short result, const attack::TGuardedBuffer& image, int whiteBytes,
                  const std::string& what, Verdict& v);

// The image the scanner delivers: its size and storage order.
struct SourceImage {
    int width, height;
    bool bottomUp;
};
// True when the canvas (600 x 600 rolled, else 1576 x 1572) holds the
// source (pixel (x, y) = (x + y) & 0xFF) centred on white, cut to the canvas
// where it is larger, rows in the right order.
bool IsScannersImage(const unsigned char* canvas, bool rolled, const SourceImage& source);

}  // namespace model
