/*
 * Draws a session's prints into one grey picture. The prints are first scaled into a grey canvas,
 * which is copied into a GDI bitmap for frames and text and then read back as grey. Positions come
 * from fixed constants: LayoutSheet stacks the rows, SheetCell and SheetLabel find the places
 * within a row, and RenderSheet asks them again for each pass, so print, frame and label agree.
 * Cell sizes are kept in print pixels and S turns them into sheet pixels. TSheetDc owns the bitmap
 * and fonts and gathers the text warnings. Frame needs the null brush selected, which Badge
 * changes and puts back.
 */
#include "contact_sheet.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "NTGTEN_API.h"
#include "print_review.h"

namespace {

// Cell sizes in print pixels (500 ppi): what the card's boxes hold.
constexpr int kThumbWidth = 700;    // 1.4 inch: a flat thumb is at most about 1 inch wide
constexpr int kPlainHeight = 1000;  // 2 inch: a plain impression's box on the card

// Whole-number division: 1576 print pixels give 788 sheet pixels, and an odd size loses its last
// pixel.
constexpr int S(int printPixels) { return printPixels / kSheetDivisor; }

constexpr int kMargin = 24;
constexpr int kGap = 16;
// The plain row fills the width: left slap, left thumb, right thumb, right slap.
constexpr int kContentWidth = 2 * S(NTGTEN_FLAT_WIDTH) + 2 * S(kThumbWidth) + 3 * kGap;
// With flat canvases 1576 wide the content takes 2 x 788 + 2 x 350 + 3 x 16 = 2324 pixels, and the
// sheet 2324 + 48 = 2372.
constexpr int kWidth = kContentWidth + 2 * kMargin;
constexpr int kTitleLines = 4;
// 46 for the title, 4 x 26 for the lines and 4 to spare make 154. RenderSheet repeats the 46 and
// the 26 when it places these texts, so they must change together.
constexpr int kTitleHeight = 46 + kTitleLines * 26 + 4;
constexpr int kHeadingHeight = 34;
// Has to stay larger than kFlagFrame (5), which reaches that far below the cell.
constexpr int kLabelTop = 8;  // clear of a flagged cell's frame
constexpr int kLineHeight = 24;
// Room for caption, detail and note: 8 + 3 x 24 = 80.
constexpr int kLabelHeight = kLabelTop + 3 * kLineHeight;
constexpr int kRowGap = 18;

// The order must follow the SheetRow values: LayoutSheet fills heading[i] by position in this
// array, while SheetCell and RenderSheet look it up by the row's own value.
const SheetRow kRows[kSheetRows] = {SheetRow::RolledRight, SheetRow::RolledLeft, SheetRow::Flat, SheetRow::Palms};

bool Rolled(SheetRow row) { return row == SheetRow::RolledRight || row == SheetRow::RolledLeft; }

// Print pixels a cell holds.
int CellPrintWidth(SheetRow row, int column) {
    if (Rolled(row)) return NTGTEN_ROLL_WIDTH;
    // The two thumbs stand between the slaps, so the inner columns are the narrow ones.
    if (row == SheetRow::Flat && (column == 1 || column == 2)) return kThumbWidth;
    return NTGTEN_FLAT_WIDTH;
}

int CellPrintHeight(SheetRow row) {
    if (Rolled(row)) return NTGTEN_ROLL_HEIGHT;
    return row == SheetRow::Flat ? kPlainHeight : NTGTEN_FLAT_HEIGHT;
}

// Sum of the cells alone, without gaps; RowGap and RowLeft share out what is left.
int RowCellsWidth(SheetRow row) {
    int w = 0;
    for (int c = 0; c < SheetColumns(row); ++c) w += S(CellPrintWidth(row, c));
    return w;
}

// Space between the cells of a row. The rolled boxes spread over the card's
// width as on a ten-print card: the width is divided evenly into one slot a
// finger, its cell and the room its label may take beside it. The palms sit
// together in the middle.
int RowGap(SheetRow row) {
    const int n = SheetColumns(row);
    // For five rolled cells of 300 pixels a slot is (2324 + 16) / 5 = 468 wide and the gap 468 -
    // 300 = 168. The extra kGap is there because the last slot needs no space after it: its label
    // ends exactly at the right margin.
    if (Rolled(row)) return (kContentWidth + kGap) / n - RowCellsWidth(row) / n;
    return kGap;
}

int RowLeft(SheetRow row) {
    if (Rolled(row)) return kMargin;
    const int n = SheetColumns(row);
    // Centres cells and gaps together. Two palms of 788 leave 2324 - 1576 - 16 = 732, so the row
    // starts at 24 + 366 = 390; the plain row fills the width and starts at the margin.
    return kMargin + (kContentWidth - RowCellsWidth(row) - (n - 1) * RowGap(row)) / 2;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and `out` has exactly n characters. An empty text returns earlier because a length of 0 is
    // an error for this function; a failed conversion gives an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// Windows' Korean interface font; under Wine its name maps to the Nanum
// fonts (scripts/wine-env.sh).
constexpr wchar_t kFontFace[] = L"Malgun Gothic";

// The GDI objects of one rendering, released in any case.
class TSheetDc {
public:
    // A failure leaves the later handles null instead of throwing, so the caller must ask Ready()
    // before drawing.
    TSheetDc(int width, int height) {
        FDc = CreateCompatibleDC(nullptr);
        if (!FDc) return;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        // Top-down rows of 32 bits need no padding, so pixel i of the bitmap is pixel i of the
        // grey canvas and RenderSheet can copy with a single index.
        bi.bmiHeader.biHeight = -height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        FBitmap = CreateDIBSection(FDc, &bi, DIB_RGB_COLORS, &FBits, nullptr, 0);
        if (FBitmap) FOldBitmap = SelectObject(FDc, FBitmap);
    }
    ~TSheetDc() {
        // Fonts and bitmap are taken out of the DC before they are deleted, since GDI does not
        // delete an object that is still selected; the DC goes last.
        if (FOldFont) SelectObject(FDc, FOldFont);
        for (HFONT f : FFonts) DeleteObject(f);
        if (FOldBitmap) SelectObject(FDc, FOldBitmap);
        if (FBitmap) DeleteObject(FBitmap);
        if (FDc) DeleteDC(FDc);
    }
    TSheetDc(const TSheetDc&) = delete;
    TSheetDc& operator=(const TSheetDc&) = delete;

    bool Ready() const { return FDc && FBitmap && FBits && FOldBitmap; }
    HDC Dc() const { return FDc; }
    // The memory belongs to the bitmap and is gone once this object is destroyed.
    uint32_t* Pixels() const { return static_cast<uint32_t*>(FBits); }

    HFONT Font(int pixels, bool bold) {
        // The negative height asks for the character height, without the font's internal leading.
        // Plain antialiasing, not ClearType, keeps the text free of colour fringes.
        HFONT f = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS,
                              kFontFace);
        // The list owns the font until the destructor runs; callers must not delete it.
        if (f) FFonts.push_back(f);
        return f;
    }

    // Draws one line; returns its width in pixels.
    int Text(HFONT font, const std::string& text, const Box& box, UINT format, COLORREF colour = RGB(0, 0, 0)) {
        if (!font || text.empty()) return 0;
        Select(font);
        SetTextColor(FDc, colour);
        RECT r = {box.x, box.y, box.x + box.width, box.y + box.height};
        // The font must already be selected here, because both the glyph check and the measuring
        // use the DC's current font.
        const std::wstring w = Wide(text);
        NoteMissingLetters(w, text);
        SIZE size = {};
        GetTextExtentPoint32W(FDc, w.c_str(), static_cast<int>(w.size()), &size);
        // Only notes the overflow; the ellipsis itself comes from DT_END_ELLIPSIS in the caller's
        // format. The width returned below is the full one, even when the drawn text is cut.
        if (size.cx > box.width) FCut += (FCut.empty() ? "\"" : ", \"") + text + "\"";
        // DT_NOPREFIX draws an ampersand as it is instead of underlining the next letter, and
        // DT_SINGLELINE is what lets DT_VCENTER work.
        DrawTextW(FDc, w.c_str(), static_cast<int>(w.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE);
        return size.cx;
    }

    // What went wrong with the texts: letters the font lacks, texts longer
    // than their place (cut with an ellipsis).
    std::string Warning() const {
        std::string w;
        if (!FMissing.empty()) w = "no letters in the font for " + FMissing;
        if (!FCut.empty()) w += (w.empty() ? "" : "; ") + std::string("cut to fit: ") + FCut;
        return w;
    }

private:
    void Select(HFONT font) {
        HGDIOBJ old = SelectObject(FDc, font);
        // Keeps what the first call replaced, so the destructor can put it back; what later calls
        // replace is one of the sheet's own fonts.
        if (!FOldFont) FOldFont = old;
    }

    void NoteMissingLetters(const std::wstring& w, const std::string& text) {
        std::vector<WORD> glyphs(w.size());
        if (GetGlyphIndicesW(FDc, w.c_str(), static_cast<int>(w.size()), glyphs.data(),
                             GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return;
        // With this flag GDI marks a letter the font lacks by 0xFFFF. The whole text is then noted
        // once, however many letters are missing.
        if (std::find(glyphs.begin(), glyphs.end(), static_cast<WORD>(0xFFFF)) == glyphs.end()) return;
        FMissing += (FMissing.empty() ? "\"" : ", \"") + text + "\"";
    }

    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    HGDIOBJ FOldFont = nullptr;
    void* FBits = nullptr;
    std::vector<HFONT> FFonts;
    std::string FMissing;
    std::string FCut;
};

// A frame `thickness` pixels wide just outside `cell`.
void Frame(HDC dc, const Box& cell, int thickness) {
    // Rectangle also fills with the current brush, so the null brush must be selected or the print
    // inside would be painted over. Its right and bottom edges are exclusive, so ring i lies i
    // pixels outside the cell on all sides, and the cell's own pixels stay untouched.
    for (int i = 1; i <= thickness; ++i)
        Rectangle(dc, cell.x - i, cell.y - i, cell.x + cell.width + i, cell.y + cell.height + i);
}

// Does no bounds checks: the box must lie inside the image, which SheetWindow sees to for
// DrawPrint.
GreyImage Crop(const GreyImage& image, const Box& b) {
    GreyImage out(b.width, b.height, 255);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(&out.pixels[static_cast<size_t>(y) * b.width],
                    &image.pixels[static_cast<size_t>(b.y + y) * image.width + b.x], static_cast<size_t>(b.width));
    return out;
}

// The print drawn at the sheet's scale into its cell, centred there when the
// window is smaller than the cell.
void DrawPrint(const GreyImage& image, GreyImage& canvas, const Box& cell) {
    const Box window = SheetWindow(image.width, image.height, PrintBox(image), cell);
    if (window.width <= 0 || window.height <= 0) return;
    // Halving the window keeps the sheet's scale. A 600 x 600 print in a 788-pixel-wide cell
    // becomes 300 wide and starts (788 - 300) / 2 = 244 pixels in.
    const Box area = {cell.x + (cell.width - S(window.width)) / 2, cell.y + (cell.height - S(window.height)) / 2,
                      S(window.width), S(window.height)};
    DrawScaled(Crop(image, window), canvas, area);
}

// The hand's tag: white on black for the right hand, black on white for the
// left, so that the hands are told apart at a glance. Returns its width.
int Badge(TSheetDc& dc, HFONT font, const std::string& text, Hand hand, int x, int y) {
    if (text.empty()) return 0;
    HDC hdc = dc.Dc();
    const std::wstring w = Wide(text);
    // Selected here to measure the text before the box is known; dc.Text selects it again for
    // drawing.
    SelectObject(hdc, font);
    SIZE size = {};
    GetTextExtentPoint32W(hdc, w.c_str(), static_cast<int>(w.size()), &size);
    // Twelve pixels more than the text leave six on each side, so the tag always fits its own box
    // and raises no "cut" warning.
    const Box b = {x, y, static_cast<int>(size.cx) + 12, kLineHeight - 2};
    SelectObject(hdc, GetStockObject(hand == Hand::Right ? BLACK_BRUSH : WHITE_BRUSH));
    Rectangle(hdc, b.x, b.y, b.x + b.width, b.y + b.height);
    // Puts back the null brush that Frame relies on; without it the next flagged frame would fill
    // its cell black or white.
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    dc.Text(font, text, b, DT_CENTER | DT_VCENTER, hand == Hand::Right ? RGB(255, 255, 255) : RGB(0, 0, 0));
    return b.width;
}

}  // namespace

SheetLayout LayoutSheet() {
    SheetLayout l;
    l.width = kWidth;
    int y = kMargin;
    l.title = {kMargin, y, kContentWidth, kTitleHeight};
    y += kTitleHeight;
    for (int i = 0; i < kSheetRows; ++i) {
        l.heading[i] = {kMargin, y, kContentWidth, kHeadingHeight};
        // With 600 x 600 rolled prints a rolled row takes 34 + 300 + 80 + 18 = 432 pixels, so the
        // headings of the first three rows stand at 178, 610 and 1042.
        y += kHeadingHeight + S(CellPrintHeight(kRows[i])) + kLabelHeight + kRowGap;
    }
    // The loop adds a row gap after the last row too; it is taken back and the bottom margin put
    // in its place.
    l.height = y - kRowGap + kMargin;
    return l;
}

Box SheetCell(const SheetLayout& layout, SheetRow row, int column) {
    // The zero width of this empty box is what SheetLabel and RenderSheet test to skip a place the
    // row does not have.
    if (column < 0 || column >= SheetColumns(row)) return Box();
    int x = RowLeft(row);
    // Adds up the cells before it because the plain row mixes widths: with flat canvases 1576 wide
    // its columns start at 24, 828, 1194 and 1560.
    for (int c = 0; c < column; ++c) x += S(CellPrintWidth(row, c)) + RowGap(row);
    const Box& heading = layout.heading[static_cast<int>(row)];
    return {x, heading.y + kHeadingHeight, S(CellPrintWidth(row, column)), S(CellPrintHeight(row))};
}

Box SheetLabel(const SheetLayout& layout, SheetRow row, int column) {
    const Box c = SheetCell(layout, row, column);
    if (c.width == 0) return c;
    // Rolled labels may use the space between the spread cells.
    const int width = Rolled(row) ? c.width + RowGap(row) - kGap : c.width;
    return {c.x, c.y + c.height + kLabelTop, width, kLabelHeight - kLabelTop};
}

Box SheetWindow(int width, int height, const Box& print, const Box& cell) {
    Box w;
    if (width <= 0 || height <= 0) return w;
    // The cell is in sheet pixels, the window in print pixels, hence the factor: a 350 x 500 thumb
    // cell shows 700 x 1000 of a 1576 x 1572 canvas.
    w.width = std::min(width, cell.width * kSheetDivisor);
    w.height = std::min(height, cell.height * kSheetDivisor);
    const bool none = print.width <= 0 || print.height <= 0;
    const int cx = none ? width / 2 : print.x + print.width / 2;
    const int cy = none ? height / 2 : print.y + print.height / 2;
    // Centres on the print, then pushes the window back inside. With a 700-wide window on a 1576
    // canvas, a print centred at 1350 asks for x = 1000 and gets 876. The window is never wider
    // than the canvas, so both limits can hold at once.
    w.x = std::max(0, std::min(width - w.width, cx - w.width / 2));
    w.y = std::max(0, std::min(height - w.height, cy - w.height / 2));
    return w;
}

// Works on a local canvas and moves it into `sheet` at the very end, so on failure `sheet` and
// `warning` are left as they were. The items' images are read through their pointers and must stay
// alive during the call.
bool RenderSheet(const SheetTexts& texts, const std::vector<SheetItem>& items, GreyImage& sheet, std::string& error,
                 std::string* warning) {
    const SheetLayout layout = LayoutSheet();
    GreyImage canvas(layout.width, layout.height, 255);
    for (const SheetItem& item : items) {
        const Box cell = SheetCell(layout, item.row, item.column);
        if (cell.width == 0) continue;
        if (item.image && !item.image->Empty()) {
            DrawPrint(*item.image, canvas, cell);
        } else {
            for (int y = cell.y; y < cell.y + cell.height; ++y)
                std::memset(&canvas.pixels[static_cast<size_t>(y) * canvas.width + cell.x], kNoImageGrey,
                            static_cast<size_t>(cell.width));
        }
    }

    TSheetDc dc(layout.width, layout.height);
    if (!dc.Ready()) {
        error = "GDI could not make the sheet's bitmap (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    uint32_t* bits = dc.Pixels();
    const size_t count = canvas.pixels.size();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = canvas.pixels[i];
        // Writes the grey value into blue, green and red alike: 224 (0xE0) becomes 0x00E0E0E0.
        bits[i] = v | (v << 8) | (v << 16);
    }

    HDC hdc = dc.Dc();
    // Without this, text would bring a white background along, visible on the grey of an empty
    // cell and on a black tag.
    SetBkMode(hdc, TRANSPARENT);
    // Stock objects belong to the system and need no release. The null brush must be in place
    // before the first Frame call.
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    HFONT titleFont = dc.Font(34, true);
    HFONT lineFont = dc.Font(20, false);
    HFONT headingFont = dc.Font(21, true);
    HFONT captionFont = dc.Font(20, true);
    HFONT detailFont = dc.Font(18, false);
    HFONT noteFont = dc.Font(18, true);
    if (!titleFont || !lineFont || !headingFont || !captionFont || !detailFont || !noteFont) {
        error = "GDI could not make the sheet's fonts";
        return false;
    }

    const Box& t = layout.title;
    dc.Text(titleFont, texts.title, {t.x, t.y, t.width, 42}, DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
    // Lines beyond kTitleLines are left out without a warning, as they would run into the first
    // heading.
    for (size_t i = 0; i < texts.lines.size() && i < kTitleLines; ++i)
        dc.Text(lineFont, texts.lines[i], {t.x, t.y + 46 + static_cast<int>(i) * 26, t.width, 26},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
    for (SheetRow row : kRows) {
        const Box& h = layout.heading[static_cast<int>(row)];
        dc.Text(headingFont, texts.headings[static_cast<int>(row)], {h.x, h.y + 6, h.width, h.height - 6},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        // Frames are drawn for all cells of the row, with or without an item, so a session of a
        // few pictures still shows the full card.
        for (int c = 0; c < SheetColumns(row); ++c) Frame(hdc, SheetCell(layout, row, c), 1);
    }
    for (const SheetItem& item : items) {
        const Box cell = SheetCell(layout, item.row, item.column);
        const Box label = SheetLabel(layout, item.row, item.column);
        if (label.width == 0) continue;
        if (item.flagged) Frame(hdc, cell, kFlagFrame);
        const int badge = Badge(dc, captionFont, item.badge, item.hand, label.x, label.y);
        // Leaves 8 pixels after the tag; without a tag the caption lines up with the two lines
        // below it.
        const int indent = badge ? badge + 8 : 2;
        dc.Text(captionFont, item.caption, {label.x + indent, label.y, label.width - indent - 2, kLineHeight},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        dc.Text(detailFont, item.detail, {label.x + 2, label.y + kLineHeight, label.width - 4, kLineHeight},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        dc.Text(item.flagged ? noteFont : detailFont, item.note,
                {label.x + 2, label.y + 2 * kLineHeight, label.width - 4, kLineHeight},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        // Same test as in the first pass, so the text lands on the cells filled with kNoImageGrey
        // there.
        if (!item.image || item.image->Empty())
            dc.Text(detailFont, item.emptyText, cell, DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
    }
    // GDI may hold drawing calls back in a batch; they must be carried out before the bitmap's
    // memory is read directly.
    GdiFlush();

    // Back to grey (the text is black, white and grey, antialiased without colour).
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bits[i];
        const uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        // The weights add up to 1000 and 500 rounds to nearest, so an equal triple comes back
        // unchanged: (1000 x 224 + 500) / 1000 = 224. Print pixels that nothing was drawn over
        // therefore survive the trip through GDI exactly.
        canvas.pixels[i] = static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
    if (warning) *warning = dc.Warning();
    sheet = std::move(canvas);
    return true;
}
