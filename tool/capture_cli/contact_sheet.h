// The contact sheet of a booking session: one 8-bit grey picture laid out
// like a ten-print card (the right hand's rolled fingers, the left hand's,
// the plain impressions, the palms), each print scaled into its cell and
// labelled with the finger, the image size and the quality score.
#pragma once
#include <string>
#include <vector>

#include "grey_image.h"
#include "session_jobs.h"

struct SheetItem {
    SheetRow row = SheetRow::RolledRight;
    int column = 0;
    const GreyImage* image = nullptr;  // null: the cell shows "no image"
    std::string caption;               // first label line, e.g. "1  right thumb"
    std::string detail;                // second label line, e.g. "600 x 600   quality 2"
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
const char* SheetHeading(SheetRow row);

// Grey of a cell without an image.
constexpr uint8_t kNoImageGrey = 224;

// Draws the sheet (prints, frames, the title, headings and labels through GDI
// into a DIB section) and hands it back as grey pixels. False, with `error`
// set, when GDI fails.
bool RenderSheet(const std::string& title, const std::string& subtitle, const std::vector<SheetItem>& items,
                 GreyImage& sheet, std::string& error);
