// Reads an overlay text back from the display: the text pixels of one colour
// near the top-left corner of the preview panel, compared with the same text
// drawn here in the same font, and with the text its bytes would show in the
// Western code page (what a station would never see).
#pragma once
#include <windows.h>

#include <string>

namespace tooltest {

struct TextMatch {
    int pixels = 0;          // text pixels of the colour on the display
    double expected = 0.0;   // overlap with the text drawn as it should look, 0..1
    double western = 0.0;    // overlap with the code-page-1252 reading of its bytes
};

// `text` drawn by the scanner library at (x, y) of the preview window, which
// fills the panel's client area.
TextMatch MatchOverlayText(HWND previewPanel, const std::wstring& text, int x, int y, int fontSize, COLORREF color);

}  // namespace tooltest
