/*
 * Draws the window's pictures from GDI shapes and text, scaled from the height of the rectangle
 * given. Each function creates the pens, brushes and fonts it needs, selects them, puts the old
 * ones back and then deletes its own, so the caller's DC keeps its objects.
 */
#include "pictures.h"

namespace tool {
namespace {

HFONT MakeFont(int height, int weight, const wchar_t* face) {
    LOGFONTW lf = {};
    // A negative height asks for the character height; a positive one would include the internal
    // leading.
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

void Text(HDC dc, const wchar_t* text, RECT rc, HFONT font, COLORREF color, UINT format) {
    const HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &rc, format | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
}

}  // namespace

void DrawShape(HDC dc, const RECT& rc, COLORREF fill, COLORREF outline) {
    const HBRUSH brush = CreateSolidBrush(fill);
    const HPEN pen = CreatePen(PS_SOLID, 1, outline);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
    // The old objects go back first, since a pen or brush must not be deleted while selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void DrawProductPicture(HDC dc, const RECT& rc, COLORREF bg) {
    const HBRUSH back = CreateSolidBrush(bg);
    FillRect(dc, &rc, back);
    DeleteObject(back);

    // A finger mark: nested arcs in a white ring, as high as the picture.
    const int h = rc.bottom - rc.top;
    const int cx = rc.left + h / 2, cy = rc.top + h / 2;
    const HPEN pen = CreatePen(PS_SOLID, h > 40 ? 2 : 1, RGB(255, 255, 255));
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Ellipse(dc, cx - h / 2 + 2, cy - h / 2 + 2, cx + h / 2 - 2, cy + h / 2 - 2);
    // With h = 60 the radii are 6, 12 and 18; 24 reaches the limit. Each arc runs
    // counterclockwise, GDI's default, from lower right over the top to lower left, leaving the
    // bottom open.
    for (int r = h / 10; r < h / 2 - 6; r += h / 12 + 1)
        Arc(dc, cx - r, cy - r - h / 12, cx + r, cy + r + h / 12, cx + r, cy + h / 4, cx - r, cy + h / 4);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    // With h = 60 the name starts 70 pixels in, clear of the mark, and is 40 high with a 33-pixel
    // font; the small line gets the 20 below.
    RECT name = {rc.left + h + h / 6, rc.top, rc.right, rc.top + h * 2 / 3};
    const HFONT big = MakeFont(h * 11 / 20, FW_BOLD, L"Tahoma");
    Text(dc, L"KLIX_PD", name, big, RGB(255, 255, 255), DT_LEFT | DT_BOTTOM);
    DeleteObject(big);

    RECT line = {name.left + 2, name.bottom, rc.right, rc.bottom};
    const HFONT small = MakeFont(h / 5, FW_NORMAL, L"Tahoma");
    Text(dc, L"Fingerprint & palm capture", line, small, RGB(200, 220, 245), DT_LEFT | DT_TOP);
    DeleteObject(small);
}

void DrawCopyrightPicture(HDC dc, const RECT& rc, COLORREF bg) {
    const HBRUSH back = CreateSolidBrush(bg);
    FillRect(dc, &rc, back);
    DeleteObject(back);
    const HFONT font = MakeFont((rc.bottom - rc.top) * 11 / 20, FW_NORMAL, L"Tahoma");
    Text(dc, L"Copyright (c) KLIX. All rights reserved.", rc, font, RGB(255, 255, 255), DT_LEFT | DT_VCENTER);
    DeleteObject(font);
}

}  // namespace tool
