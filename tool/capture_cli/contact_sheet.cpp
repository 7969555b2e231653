/*
 * Composes the session's contact sheet in two passes over one canvas. LayoutSheet stacks the rows
 * from top to bottom, and SheetCell and SheetLabel derive their boxes from it, so prints, frames
 * and labels agree. RenderSheet first scales the prints into a grey canvas, then copies that into
 * a 32-bit GDI bitmap held by TSheetDc, draws frames and text there, and converts the result back
 * to grey. The caller's sheet is replaced only once everything has succeeded.
 */
#include "contact_sheet.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "NTGTEN_API.h"

namespace {

constexpr int kWidth = 1592;
constexpr int kMargin = 24;
constexpr int kGap = 16;
constexpr int kTitleHeight = 72;
constexpr int kHeadingHeight = 30;
constexpr int kLabelHeight = 50;
constexpr int kRowGap = 14;

// The order must match the enumerators' values: LayoutSheet fills heading by position in this
// array, while SheetCell and RenderSheet index it by the row's value.
const SheetRow kRows[kSheetRows] = {SheetRow::RolledRight, SheetRow::RolledLeft, SheetRow::Flat, SheetRow::Palms};

bool Rolled(SheetRow row) { return row == SheetRow::RolledRight || row == SheetRow::RolledLeft; }

// The rows fill the sheet's width, except the palms, which would make it
// twice as tall.
constexpr int kPalmWidth = 600;

int CellWidth(SheetRow row) {
    const int n = SheetColumns(row);
    // The margins and gaps come off before the division. Five columns give (1592 - 48 - 64) / 5 =
    // 296 pixels each; two palms would get 764 and are held to 600.
    const int fill = (kWidth - 2 * kMargin - (n - 1) * kGap) / n;
    return row == SheetRow::Palms ? std::min(fill, kPalmWidth) : fill;
}

// Rolled prints are square; the flat canvas is 1576 x 1572.
int CellHeight(SheetRow row) {
    const int w = CellWidth(row);
    // Adding half the divisor rounds to nearest: a 600 wide palm cell becomes 598 high, since 600
    // * 1572 / 1576 is about 598.48.
    return Rolled(row) ? w : (w * NTGTEN_FLAT_HEIGHT + NTGTEN_FLAT_WIDTH / 2) / NTGTEN_FLAT_WIDTH;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// The GDI objects of one rendering, released in any case.
class TSheetDc {
public:
    TSheetDc(int width, int height) {
        FDc = CreateCompatibleDC(nullptr);
        // A failed step leaves the later members null; Ready reports that, and the destructor
        // releases only what exists.
        if (!FDc) return;
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down rows
        bi.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows need no padding, so Pixels can be indexed like the canvas,
        // one element a pixel.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        FBitmap = CreateDIBSection(FDc, &bi, DIB_RGB_COLORS, &FBits, nullptr, 0);
        if (FBitmap) FOldBitmap = SelectObject(FDc, FBitmap);
    }
    ~TSheetDc() {
        for (HFONT f : FFonts) DeleteObject(f);
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        if (FOldBitmap) SelectObject(FDc, FOldBitmap);
        if (FBitmap) DeleteObject(FBitmap);
        if (FDc) DeleteDC(FDc);
    }
    TSheetDc(const TSheetDc&) = delete;
    TSheetDc& operator=(const TSheetDc&) = delete;

    bool Ready() const { return FDc && FBitmap && FBits && FOldBitmap; }
    HDC Dc() const { return FDc; }
    uint32_t* Pixels() const { return static_cast<uint32_t*>(FBits); }

    HFONT Font(int pixels, bool bold) {
        // The negative height asks for character height in pixels, without the internal leading.
        HFONT f = CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS,
                              L"Tahoma");
        if (f) FFonts.push_back(f);
        return f;
    }

    void Text(HFONT font, const std::string& text, const Box& box, UINT format) {
        if (!font || text.empty()) return;
        SelectObject(FDc, font);
        RECT r = {box.x, box.y, box.x + box.width, box.y + box.height};
        std::wstring w = Wide(text);
        // DT_NOPREFIX keeps an ampersand as a plain character; DT_SINGLELINE is what makes
        // DT_VCENTER work for the "no image" text.
        DrawTextW(FDc, w.c_str(), static_cast<int>(w.size()), &r, format | DT_NOPREFIX | DT_SINGLELINE);
    }

private:
    HDC FDc = nullptr;
    HBITMAP FBitmap = nullptr;
    HGDIOBJ FOldBitmap = nullptr;
    void* FBits = nullptr;
    std::vector<HFONT> FFonts;
};

}  // namespace

SheetLayout LayoutSheet() {
    SheetLayout l;
    l.width = kWidth;
    int y = kMargin;
    l.title = {kMargin, y, kWidth - 2 * kMargin, kTitleHeight};
    y += kTitleHeight;
    for (int i = 0; i < kSheetRows; ++i) {
        l.heading[i] = {kMargin, y, kWidth - 2 * kMargin, kHeadingHeight};
        y += kHeadingHeight + CellHeight(kRows[i]) + kLabelHeight + kRowGap;
    }
    // The last row's gap is replaced by the bottom margin.
    l.height = y - kRowGap + kMargin;
    return l;
}

Box SheetCell(const SheetLayout& layout, SheetRow row, int column) {
    const int n = SheetColumns(row);
    // The empty box marks a column the row lacks; callers test its width and skip the item.
    if (column < 0 || column >= n) return Box();
    const int w = CellWidth(row);
    // Centres the row: two 600 wide palms with one gap take 1216 pixels, so the first starts at
    // 188 and the second at 804.
    const int x0 = (layout.width - (n * w + (n - 1) * kGap)) / 2;
    const Box& heading = layout.heading[static_cast<int>(row)];
    return {x0 + column * (w + kGap), heading.y + kHeadingHeight, w, CellHeight(row)};
}

Box SheetLabel(const SheetLayout& layout, SheetRow row, int column) {
    const Box c = SheetCell(layout, row, column);
    if (c.width == 0) return c;
    return {c.x, c.y + c.height + 5, c.width, kLabelHeight - 5};
}

const char* SheetHeading(SheetRow row) {
    switch (row) {
    case SheetRow::RolledRight: return "ROLLED IMPRESSIONS - RIGHT HAND";
    case SheetRow::RolledLeft: return "ROLLED IMPRESSIONS - LEFT HAND";
    case SheetRow::Flat: return "PLAIN IMPRESSIONS - LEFT FOUR FINGERS, LEFT THUMB, RIGHT THUMB, RIGHT FOUR FINGERS";
    case SheetRow::Palms: return "PALMS - RIGHT, LEFT";
    }
    return "";
}

bool RenderSheet(const std::string& title, const std::string& subtitle, const std::vector<SheetItem>& items,
                 GreyImage& sheet, std::string& error) {
    const SheetLayout layout = LayoutSheet();
    GreyImage canvas(layout.width, layout.height, 255);
    for (const SheetItem& item : items) {
        const Box cell = SheetCell(layout, item.row, item.column);
        if (cell.width == 0) continue;
        if (item.image && !item.image->Empty()) {
            DrawScaled(*item.image, canvas, cell);
        } else {
            for (int y = cell.y; y < cell.y + cell.height; ++y)
                std::memset(&canvas.pixels[static_cast<size_t>(y) * canvas.width + cell.x], kNoImageGrey, cell.width);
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
        // Equal red, green and blue keep the print grey and let GDI draw text over it.
        bits[i] = v | (v << 8) | (v << 16);
    }

    HDC hdc = dc.Dc();
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, RGB(0, 0, 0));
    // With the null brush Rectangle draws only its outline and leaves the print inside intact.
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    HFONT titleFont = dc.Font(28, true);
    HFONT subtitleFont = dc.Font(17, false);
    HFONT headingFont = dc.Font(16, true);
    HFONT captionFont = dc.Font(17, true);
    HFONT detailFont = dc.Font(16, false);
    if (!titleFont || !subtitleFont || !headingFont || !captionFont || !detailFont) {
        error = "GDI could not make the sheet's fonts";
        return false;
    }

    const Box& t = layout.title;
    dc.Text(titleFont, title, {t.x, t.y, t.width, 36}, DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
    dc.Text(subtitleFont, subtitle, {t.x, t.y + 38, t.width, 24}, DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
    for (SheetRow row : kRows) {
        const Box& h = layout.heading[static_cast<int>(row)];
        dc.Text(headingFont, SheetHeading(row), {h.x, h.y + 6, h.width, h.height - 6},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        for (int c = 0; c < SheetColumns(row); ++c) {
            const Box cell = SheetCell(layout, row, c);
            // Rectangle excludes its right and bottom edges, so + 1 puts the line on the first
            // pixel past the cell.
            Rectangle(hdc, cell.x - 1, cell.y - 1, cell.x + cell.width + 1, cell.y + cell.height + 1);
        }
    }
    for (const SheetItem& item : items) {
        const Box label = SheetLabel(layout, item.row, item.column);
        if (label.width == 0) continue;
        dc.Text(captionFont, item.caption, {label.x + 2, label.y, label.width - 4, 22},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        dc.Text(detailFont, item.detail, {label.x + 2, label.y + 22, label.width - 4, 22},
                DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
        if (!item.image || item.image->Empty())
            dc.Text(detailFont, "no image", SheetCell(layout, item.row, item.column), DT_CENTER | DT_VCENTER);
    }
    // GDI may batch drawing; the flush completes it before the bitmap memory is read directly.
    GdiFlush();

    // Back to grey (the text is black and grey, antialiased without colour).
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = bits[i];
        const uint32_t b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        // The weights add up to 1000, so a pixel with three equal parts returns unchanged: 224
        // gives (224000 + 500) / 1000 = 224.
        canvas.pixels[i] = static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
    sheet = std::move(canvas);
    return true;
}
