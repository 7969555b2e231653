// Pieces the picture routines of the FINGER and PALM families share.
#pragma once

#include "KLIX_API.h"
#include "NTGTEN_API.h"
#include "guidance.h"
#include "picture_slot.h"
#include "platen.h"

// The open scanner when a picture may be asked for; null otherwise, traced
// as "[KLIX_PD] <routine> : Device not open" or "[KLIX_PD] <routine> : Not init".
KLIX_HANDLE PictureDevice(const char* routine, bool initDone);

// False (traced) when the client gave no image buffer.
bool ImageBufferGiven(const char* routine, const unsigned char* image);

// False (traced as "[KLIX_PD] <routine> : null output pointer") when one of
// the four outputs of a FINGER or PALM Init is null.
bool InitOutputsGiven(const char* routine, const short* a, const short* b, const short* c, const short* d);

// Fills `bytes` bytes of the client's buffer with white (255).
void FillWhite(unsigned char* image, int bytes);

// Whether a picture is refused at its request for what the scanner said of
// the platen: always for something that is not a finger (or nothing said
// since the live start); for an empty platen only while the capture runs, so
// that a stopped or unplugged scanner answers the request with its status.
bool RefusedForThePlaten(PlatenState platen);

// Refuses a picture because no finger lies on the platen (`platen` is not
// Finger): traced as "[KLIX_PD] <routine> : Non finger 1" (something that is
// not a finger) or "... : No finger on the platen", white `whiteBytes`, the
// error beep, then the guidance message until the operator closes it. The
// caller returns NTGTEN_NOT_A_FINGER.
void RefuseWithoutFinger(const char* routine, PlatenState platen, unsigned char* image, int whiteBytes,
                         GuidanceCaption caption);

// How a picture wait ended.
enum class WaitEnd {
    Ready,        // (finger-count wait) the count is right: go on
    Concluded,    // the result event concluded the picture (image or none)
    Canceled,     // abandoned: the client's handler, or the finger left the platen
    NotAFinger,   // something that is not a finger lies on the platen
    NoImage,      // the device was closed or replaced, or the capture stopped
    TimedOut      // the picture's time limit (PICTURETIMEOUT) passed without a result
};

// The picture result for a wait that ended without a copied image.
NTGTEN_RESULT ResultWithoutImage(WaitEnd end, NTGTEN_RESULT request);

// When the scanner's answer to the request (`request` 0, wait Concluded)
// brought no image: traced as "[KLIX_PD] <routine> : result without image",
// with the error beep.
void ReportAnswerWithoutImage(const char* routine, WaitEnd end, NTGTEN_RESULT request);

// KLIX_BGetRollingInfo for a picture's wait: the roll state read is noted
// for the picture's log line.
int ReadRollState(KLIX_HANDLE device, int* other, int* roll);

// One picture request: reserves the picture slot when the call starts,
// which fixes the canvas from the job in force now, and always closes it.
// When it closes, a reserved picture writes its line for support:
//   "[KLIX_PD] NTGTEN_FINGER_takePicture() : picture : job 1 right thumb rolled,
//    canvas 600 x 600, image 432 x 500, roll 3, quality 2, blank no -> image copied"
// (on one line). Quality is the scanner library's estimate (1 best, 5
// worst), asked only while the log writes the line; blank: no pixel of the
// image darker than 200.
class TPictureRequest {
public:
    explicit TPictureRequest(const char* routine);
    ~TPictureRequest();
    // The slot could not be reserved: the result to return (busy, no
    // memory), traced; 0 when reserved.
    NTGTEN_RESULT Refusal() const { return FRefusal; }
    // Bytes of the picture's canvas; `limit` caps a white fill at it.
    int CanvasBytes() const { return FCanvas.Bytes(); }
    int WhiteBytes(int familyBytes) const;
    // From here on the result event is taken for this picture.
    void Arm();
    // Ends the picture: true when the image was copied into `image`.
    bool Close(unsigned char* image);
    TPictureRequest(const TPictureRequest&) = delete;
    TPictureRequest& operator=(const TPictureRequest&) = delete;
private:
    void TraceSummary() const;
    const char* FRoutine;
    int FImageType;
    int FFingerPosition;
    CanvasShape FCanvas;
    NTGTEN_RESULT FRefusal = 0;
    bool FOpen = false;
    bool FReserved = false;
    const unsigned char* FCopiedTo = nullptr;  // the client's buffer, once the image is in it
};
