// The two pictures of the window, drawn with GDI: the product picture of the
// title panel and the white copyright line of the status panel.
#pragma once
#include <windows.h>

namespace tool {

// `rc` is the picture's client rectangle; `bg` the colour behind it.
void DrawProductPicture(HDC dc, const RECT& rc, COLORREF bg);
void DrawCopyrightPicture(HDC dc, const RECT& rc, COLORREF bg);
// A filled rectangle with a one-pixel outline.
void DrawShape(HDC dc, const RECT& rc, COLORREF fill, COLORREF outline);

}  // namespace tool
