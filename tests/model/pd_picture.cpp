/*
 * Predicts how a picture call should end from the actions that ran during its wait, then holds the
 * real outcome against that prediction. ExpectFromPlan reduces a plan to one PictureExpect through
 * the small Expect builders, and CheckPicture tests the return code and, when no image came, the
 * bytes left in the buffer. On a zero return CheckPicture leaves the pixels to its caller;
 * IsScannersImage can judge them by recomputing each canvas pixel from the source's size and row
 * order. The functions share no changing state, so a prediction depends on its arguments alone.
 */
#include "pd_picture.h"

#include "NTGTEN_API.h"

namespace model {

// Indexed by the action value, so the strings must stay in the order of the action constants. A
// missing entry would leave a null pointer, which ExpectFromPlan could then append to a
// std::string.
const char* const kActionNames[kActions] = {"nothing",
                                            "the scanner delivers its result",
                                            "NTGTEN_GRABBER_freeze",
                                            "the family's exit",
                                            "the other family's exit",
                                            "NTGTEN_MAIN_Exit",
                                            "a message posted to the client's window",
                                            "WM_QUIT posted",
                                            "the scanner pulled",
                                            "the finger lifted",
                                            "something not a finger on the platen",
                                            "the finger placed",
                                            "a picture asked for again",
                                            "NTGTEN_GRABBER_JobKind of the other shape",
                                            "NTGTEN_GRABBER_freeze if the picture still waits",
                                            "the scanner delivers its result, its beeper slow to answer"};

namespace {

PictureExpect Make(PictureExpect::Kind kind, short code, bool white, int boxes, const std::string& why) {
    PictureExpect e;
    e.kind = kind;
    e.code = code;
    e.white = white;
    e.boxes = boxes;
    e.why = why;
    return e;
}

}  // namespace

// Code 0 becomes the Image kind, so callers can pass a computed code without treating success
// apart.
PictureExpect ExpectExact(short code, bool white, const std::string& why) {
    return Make(code == 0 ? PictureExpect::Image : PictureExpect::Exact, code, white, 0, why);
}

PictureExpect ExpectNonZero(bool white, const std::string& why) { return Make(PictureExpect::NonZero, 0, white, 0, why); }

// Accepts any return code, but a nonzero one still has its buffer checked, which is why white
// matters here too.
PictureExpect ExpectEither(bool white, const std::string& why) { return Make(PictureExpect::Either, 0, white, -1, why); }

// Walks the plan in order and returns at the first action that settles the call, so later actions
// have no say. Actions that merely change the conditions set pulled or uncertain and let the walk
// go on. For example, a lift followed by a delivery with status 0 gives Either for a routine that
// does not watch the roll, but NTGTEN_CANCELED for one that does.
PictureExpect ExpectFromPlan(const std::vector<ActionRun>& plan, int routine, bool atOnce, int status, bool rolled,
                             bool hasSegments) {
    const bool white = routine != kFingerOld;
    // FINGER_takePicture (and the palm's older name for it) watches the roll.
    const bool watchesRoll = routine == kFinger || routine == kPalmOld;
    bool uncertain = false;
    // The order of tests is the precedence: a failing status outranks a missing segment, and both
    // outrank doubt about the finger.
    auto result = [&](int st, const std::string& how) {
        if (st < 0) return ExpectExact(NTGTEN_ERR_NO_IMAGE, white, how + " with the failing status " + std::to_string(st));
        if (st > 0) return ExpectEither(white, how + " with the status " + std::to_string(st));
        if (rolled && !hasSegments) return ExpectExact(NTGTEN_ERR_NO_IMAGE, white, how + ", a rolled result without its segment");
        if (uncertain) return ExpectEither(white, how + " after the finger left or something else lay on the platen");
        return ExpectExact(0, white, how + " with status 0 and the finger on the platen");
    };
    // A result that came with the request is judged as status 0 whatever the status argument says,
    // and the plan is not read. A rolled result without segments still expects
    // NTGTEN_ERR_NO_IMAGE.
    if (atOnce) return result(0, "the result came with the request");
    bool pulled = false;
    for (const ActionRun& a : plan) {
        // Only actions that really ran while the call was under way can affect its return code.
        if (!a.ran || !a.inCall) continue;
        switch (a.action) {
        case kDeliver:
        case kDeliverHoldingBeep:
            if (pulled) break;  // a pulled scanner delivers nothing
            return result(status, "the result came during the wait");
        case kFreeze:
        case kMainExit:
        case kFreezeIfWaiting:
            return ExpectExact(NTGTEN_CANCELED, white, std::string("abandoned by ") + kActionNames[a.action] + " during the wait");
        case kOwnExit:
            if (a.familyWasInit)
                return ExpectExact(NTGTEN_CANCELED, white, "abandoned by the family's exit during the wait");
            break;
        case kOtherExit:
            if (a.familyWasInit) return ExpectEither(white, "the other family's exit during the wait");
            break;
        // A pull does not end the walk, because a later freeze or exit still cancels the call.
        // Pull then freeze expects NTGTEN_CANCELED; a pull with nothing decisive after it expects
        // NTGTEN_ERR_NO_IMAGE below the loop.
        case kUnplug: pulled = true; break;
        case kLift:
            if (pulled) break;
            if (watchesRoll) return ExpectExact(NTGTEN_CANCELED, white, "the finger left the platen during the wait");
            uncertain = true;
            break;
        case kNotFinger:
            if (pulled) break;
            if (routine == kPalm) return ExpectExact(NTGTEN_NOT_A_FINGER, white, "something not a finger during the palm wait");
            uncertain = true;
            break;
        default: break;
        }
    }
    if (pulled) return ExpectExact(NTGTEN_ERR_NO_IMAGE, white, "the scanner pulled during the wait");
    return ExpectNonZero(white, "nothing ended the wait while the call was under way");
}

namespace {

const char* KindName(const PictureExpect& e) {
    switch (e.kind) {
    case PictureExpect::Exact: return "code";
    case PictureExpect::Image: return "image";
    case PictureExpect::NonZero: return "no-image";
    case PictureExpect::Either: return "either";
    }
    return "?";
}

}  // namespace

// The buffer must be filled with 0x11 before the picture call, since that value is how untouched
// bytes are recognised. At most one failure is recorded per call, as each one returns at once.
void CheckPicture(const PictureExpect& e, short r, const attack::TGuardedBuffer& image, int whiteBytes,
                  const std::string& what, Verdict& v) {
    const std::string seen = what + " returned " + std::to_string(r) + "; expected ";
    std::string rule;
    switch (e.kind) {
    case PictureExpect::Exact:
        if (r != e.code) {
            v.Fail(std::string("picture-") + std::to_string(e.code) + (r == 0 ? "-but-image" : "-but-other"),
                   seen + std::to_string(e.code) + " (" + e.why + ")");
            return;
        }
        break;
    case PictureExpect::Image:
        if (r != 0) {
            v.Fail("picture-image-but-none", seen + "0 and the image (" + e.why + ")");
            return;
        }
        break;
    case PictureExpect::NonZero:
        if (r == 0) {
            v.Fail("picture-none-but-image", seen + "no image (" + e.why + ")");
            return;
        }
        break;
    case PictureExpect::Either: break;
    }
    (void)KindName;
    if (r == 0) return;  // the image itself is checked by the caller
    const unsigned char* p = image.Data();
    const size_t size = image.Size();
    // These three codes must leave the buffer wholly untouched, even for a routine that otherwise
    // whitens it.
    const bool writesWhite = e.white && r != NTGTEN_ERR_NOT_READY && r != NTGTEN_ERR_BUSY && r != NTGTEN_ERR_INVALID_POINTER;
    const size_t white = writesWhite ? static_cast<size_t>(whiteBytes) : 0;
    for (size_t i = 0; i < size; ++i) {
        // With whiteBytes 100 in a 120-byte buffer, bytes 0 to 99 must be 255 and bytes 100 to 119
        // still 0x11, so a write past the image area shows up as well.
        const unsigned char want = i < white ? 255 : 0x11;
        if (p[i] != want) {
            v.Fail("picture-buffer", what + " " + std::to_string(r) + ": byte " + std::to_string(i) + " of the buffer is " +
                                         std::to_string(p[i]) + (writesWhite ? " (expected white in the first " +
                                                                                   std::to_string(whiteBytes) + " bytes, the rest as it was)"
                                                                             : " (expected the buffer as it was)"));
            return;
        }
    }
}

bool IsScannersImage(const unsigned char* canvas, bool rolled, const SourceImage& s) {
    const int cw = rolled ? NTGTEN_ROLL_WIDTH : NTGTEN_FLAT_WIDTH;
    const int ch = rolled ? NTGTEN_ROLL_HEIGHT : NTGTEN_FLAT_HEIGHT;
    // Each axis is either padded or cropped about the centre. On a canvas 10 wide, a source 6 wide
    // gets left 2 and fills columns 2 to 7; a source 14 wide gets srcColumn 2 and shows its
    // columns 2 to 11.
    const int left = cw > s.width ? (cw - s.width) / 2 : 0;
    const int top = ch > s.height ? (ch - s.height) / 2 : 0;
    const int srcColumn = s.width >= cw ? (s.width - cw) / 2 : 0;
    const int srcRow = s.height >= ch ? (s.height - ch) / 2 : 0;
    const int copyWidth = s.width < cw ? s.width : cw;
    const int copyHeight = s.height < ch ? s.height : ch;
    for (int row = 0; row < ch; ++row) {
        // Rows stored bottom-up are copied as stored, then the canvas is turned over.
        const int y = s.bottomUp ? ch - 1 - row : row;
        // Turning over matters when the spare rows are odd in number. With ch 10 and height 7, top
        // is 1: a top-down source fills canvas rows 1 to 7, a bottom-up one rows 2 to 8.
        const unsigned char* line = canvas + static_cast<size_t>(row) * cw;
        for (int x = 0; x < cw; ++x) {
            int want = 255;
            if (x >= left && x < left + copyWidth && y >= top && y < top + copyHeight) {
                const int stored = srcRow + y - top;
                const int imageRow = s.bottomUp ? s.height - 1 - stored : stored;
                // The source pixel is expected to be its column plus its upright row, modulo 256:
                // column 200 in row 100 gives 44. An image shifted along one axis or upside down
                // therefore fails to match.
                want = (srcColumn + x - left + imageRow) & 0xFF;
            }
            if (line[x] != want) return false;
        }
    }
    return true;
}

}  // namespace model
