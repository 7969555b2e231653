// The pictures of a booking session, in the order a booking desk takes
// them, and the place of each on the contact sheet (laid out like a
// ten-print card).
#pragma once
#include <cstddef>

enum class SheetRow { RolledRight = 0, RolledLeft = 1, Flat = 2, Palms = 3 };
constexpr int kSheetRows = 4;

struct SessionJob {
    const char* id;      // the job column: the job kind, or "palm"
    int kind;            // NTGTEN job kind 1..14; 0 for a palm (PALM family)
    const char* finger;  // "right thumb", "left four fingers", "right palm"
    const char* how;     // "rolled", "flat", "palm"
    const char* file;    // PNG file name in the session folder
    SheetRow row;
    int column;          // 0-based, left to right on the card
    unsigned simSeed;    // the print asked of the simulated scanner
};

// The whole session: ten rolled fingers, two flat thumbs, two four-finger
// slaps and the two palms.
const SessionJob* SessionJobs(size_t* count);

// Cells in a row of the sheet.
int SheetColumns(SheetRow row);

bool IsPalm(const SessionJob& job);
// The result canvas of a job: 600 x 600 for a rolled finger, else 1576 x 1572.
int CanvasWidth(const SessionJob& job);
int CanvasHeight(const SessionJob& job);
