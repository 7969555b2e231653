// The picture slot: what one picture request and the result event share.
//
// A picture request reserves the slot when its call starts, which fixes the
// canvas of its result (600 x 600 or 1576 x 1572, from the job at that
// moment); nothing done later during the wait (a job kind, a PALM Init from
// a message handler) changes it, and no more than that canvas is ever
// written into the client's buffer. The canvas itself is one tracked block
// of the larger size, allocated on the client's thread by the first picture
// and reused by every later one (a fresh block per result would be paid in
// page faults on the scanner library's thread); it is released by
// NTGTEN_MAIN_Exit and at detach.
//
// States (only the transitions shown happen):
//   Idle --Reserve (client)--> Reserved --Arm (client)--> Waiting
//   Waiting --Claim (result event)--> Building --Conclude--> Delivered | NoImage
//   any --Close (client)--> Idle (waits while Building)
// A result event that finds no Waiting picture is not kept: the image of a
// picture is built straight into its canvas by the one event that claimed
// it, and handed out only by that picture's Close. Once Delivered, Close
// always copies the image, so the success beep that the result event gives
// for a Delivered picture always goes with an image in the client's buffer.
#pragma once
#include <windows.h>

#include "result_image.h"

enum class ReserveResult { Reserved, Busy, NoMemory };

// Client's thread. Busy: a picture request is already under way (a picture
// asked for from a message handler during another's wait).
ReserveResult ReservePicture(CanvasShape shape);
// From here on a result event is taken for this picture.
void ArmPicture();
bool PictureOpen();
// A result event has concluded the picture (with or without an image).
bool PictureConcluded();
// A result event has claimed the picture: it is building it or has concluded it.
bool PictureClaimed();
// The canvas of the reserved picture.
CanvasShape PictureCanvas();
// Ends the picture. When an image was delivered, copies the whole canvas to
// `target` and returns true; otherwise writes nothing. Waits for a build
// under way to finish first.
bool ClosePicture(unsigned char* target);
// Signalled when a result event concludes the picture (auto-reset).
HANDLE PictureWakeEvent();

// Result event (scanner library's thread): the canvas of the Waiting
// picture, now claimed, and its shape; null when no picture waits.
unsigned char* ClaimPicture(CanvasShape* shape);
// Ends the build of a claimed picture and wakes the waiting request.
void ConcludePicture(bool imageBuilt);

// What the picture's log line tells besides its canvas. Reset when a
// picture is reserved; read by its request after Close.
struct PictureFacts {
    int imageWidth = 0;   // the scanner's image the canvas was built from; 0 x 0: none
    int imageHeight = 0;
    int roll = -1;        // the last roll state the wait read; -1: none read
};
// Result event, while it builds the claimed picture.
void NotePictureImage(int width, int height);
// Client's thread, during the wait.
void NotePictureRoll(int roll);
// Client's thread, after Close.
PictureFacts PictureFactsOfLastPicture();

// Releases the canvas (NTGTEN_MAIN_Exit, detach); while a picture is open,
// at its Close instead.
void ReleaseCanvas();
bool CanvasAllocated();

#ifdef KLIX_TEST_HOOKS
// Test builds only (the release flavour has no such code): makes the next
// `count` canvas allocations fail (throwing: as an allocator that throws
// std::bad_alloc). Not exported: only tests that link the capture code
// itself reach it.
void FailCanvasAllocationsForTest(int count, bool throwing = false);
#endif

// The wake event: created at attach, closed at detach (kept at process exit).
void InitPictureSlot();
void ShutdownPictureSlot(bool processEnding);
