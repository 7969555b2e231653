// The pictures of a booking session, in the order a booking desk takes
// them, and the place of each on the contact sheet (laid out like a
// ten-print card).
#pragma once
#include <cstddef>

enum class SheetRow { RolledRight = 0, RolledLeft = 1, Flat = 2, Palms = 3 };
constexpr int kSheetRows = 4;

enum class Hand { Right, Left };

struct SessionJob {
    const char* id;      // the job column: the job kind, or "palm"
    int kind;            // NTGTEN job kind 1..14; 0 for a palm (PALM family)
    const char* finger;  // "right thumb", "left four fingers", "right palm"
    const char* how;     // "rolled", "flat", "palm"
    const char* file;    // PNG file name in the session folder
    SheetRow row;
    int column;          // 0-based, left to right on the card
    unsigned simSeed;    // the print asked of the simulated scanner
    Hand hand;
    const char* korean;  // the finger's name on the sheet (UTF-8), "오른손 엄지"
};

// The whole session: ten rolled fingers, two flat thumbs, two four-finger
// slaps and the two palms. A picture's number is its place here plus one
// (1-16; the palms are 15 and 16).
const SessionJob* SessionJobs(size_t* count);
constexpr int kSessionPictures = 16;

// Cells in a row of the sheet.
int SheetColumns(SheetRow row);

bool IsPalm(const SessionJob& job);
bool IsRolled(const SessionJob& job);
// The result canvas of a job: 600 x 600 for a rolled finger, else 1576 x 1572.
int CanvasWidth(const SessionJob& job);
int CanvasHeight(const SessionJob& job);

// The kind of print in Korean (UTF-8): "회전" rolled, "평면" flat, "장문" palm.
const char* KoreanHow(const SessionJob& job);
