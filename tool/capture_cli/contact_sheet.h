// The contact sheet of a booking session: one 8-bit grey picture laid out
// like a ten-print card (the right hand's rolled fingers, the left hand's,
// the plain impressions, the palms). Every print is drawn at one scale, half
// its size (2 x 2 print pixels make one sheet pixel: the sheet is 250 pixels
// an inch, so printed at that resolution the prints are life-size), so that
// a flat thumb keeps its size beside a rolled one. The cells differ in size
// like the card's boxes: a rolled cell holds the whole 600 x 600 canvas (the
// print is never cut at the fingertip by the cell), a palm cell the whole
// 1576 x 1572 canvas, and the plain impressions (thumbs 1.2 x 2 inch, slaps
// 3.15 x 2 inch) show the part of their 1576 x 1572 canvas around the print.
#pragma once
#include <string>
#include <vector>

#include "grey_image.h"
#include "session_jobs.h"

// Print pixels per sheet pixel, each way, and the sheet's resolution.
constexpr int kSheetDivisor = 2;
constexpr double kSheetPpi = 500.0 / kSheetDivisor;

struct SheetItem {
    SheetRow row = SheetRow::RolledRight;
    int column = 0;
    Hand hand = Hand::Right;
    const GreyImage* image = nullptr;  // null: the cell shows `emptyText`
    std::string badge;                 // the hand's tag before the caption, "우" / "좌"
    std::string caption;               // first label line, e.g. "1  오른손 엄지"
    std::string detail;                // second label line, e.g. "회전   600 x 600   품질 1"
    std::string note;                  // third label line: the check, e.g. "다시 확인: 품질 4"
    bool flagged = false;              // needs a second look: a heavy frame, the note in bold
    std::string emptyText;             // inside a cell without an image
};

struct SheetTexts {
    std::string title;
    std::vector<std::string> lines;  // below the title, at most four
    std::string headings[kSheetRows];
};

struct SheetLayout {
    int width = 0;
    int height = 0;
    Box title;
    Box heading[kSheetRows];
};

// The fixed geometry of the sheet.
SheetLayout LayoutSheet();
// The print area of a cell (its frame is drawn just outside) and the label
// area below it; empty boxes for a cell the row does not have.
Box SheetCell(const SheetLayout& layout, SheetRow row, int column);
Box SheetLabel(const SheetLayout& layout, SheetRow row, int column);
// The part of a canvas of `width` x `height` that a cell of `cell` shows:
// all of it where it fits, else a window of the cell's size (in print
// pixels) around the middle of the print box `print` (the canvas's middle
// when the box is empty), kept inside the canvas.
Box SheetWindow(int width, int height, const Box& print, const Box& cell);

// Grey of a cell without an image.
constexpr uint8_t kNoImageGrey = 224;
// Width of the frame around a flagged cell (others have a 1-pixel frame).
constexpr int kFlagFrame = 5;

// Draws the sheet (prints, frames, title, headings and labels through GDI
// into a DIB section) and hands it back as grey pixels. False, with `error`
// set, when GDI fails. `warning` (when given) names texts the sheet's font
// has no letters for (they would show as empty boxes) and texts too long
// for their place (cut with an ellipsis); empty when there are none.
bool RenderSheet(const SheetTexts& texts, const std::vector<SheetItem>& items, GreyImage& sheet, std::string& error,
                 std::string* warning = nullptr);
