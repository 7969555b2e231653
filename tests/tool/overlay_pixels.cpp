#include "overlay_pixels.h"

#include "screen_pixels.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tooltest {
namespace {

constexpr int kMargin = 4;  // kept from the panel's edges (the guide quadrangles)

struct Mask {
    int w = 0, h = 0;
    std::vector<char> on;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[static_cast<size_t>(y) * w + x]; }
    int Count() const { return static_cast<int>(std::count(on.begin(), on.end(), 1)); }
};

// Full channels of the colour are bright, empty ones dark: the text's core
// pixels, not its smoothed edges, which take the background's colour.
bool IsColour(uint32_t bgrx, COLORREF color) {
    const int v[3] = {static_cast<int>((bgrx >> 16) & 0xFF), static_cast<int>((bgrx >> 8) & 0xFF),
                      static_cast<int>(bgrx & 0xFF)};
    const int want[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    for (int c = 0; c < 3; ++c) {
        if (want[c] >= 128 ? v[c] < 160 : v[c] > 100) return false;
    }
    return true;
}

// Copies `w` x `h` pixels at (x, y) of `source` into a top-down 32-bit
// bitmap and makes the mask of the colour.
Mask MaskOf(HDC source, int x, int y, int w, int h, COLORREF color) {
    Mask m;
    m.w = w;
    m.h = h;
    const std::vector<uint32_t> p = CopyPixels(source, x, y, w, h);
    m.on.resize(p.size());
    for (size_t i = 0; i < m.on.size(); ++i) m.on[i] = IsColour(p[i], color) ? 1 : 0;
    return m;
}

// The text as the scanner library draws it (font, size, smoothing), at the
// same place, on white.
Mask Drawn(const std::wstring& text, int x, int y, int w, int h, int fontSize, COLORREF color) {
    const HDC screen = GetDC(nullptr);
    const HDC mem = CreateCompatibleDC(screen);
    const HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    const HGDIOBJ oldBmp = SelectObject(mem, bmp);
    RECT rc = {0, 0, w, h};
    FillRect(mem, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HFONT font = CreateFontW(-fontSize, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY,
                                   0, L"Tahoma");
    const HGDIOBJ oldFont = SelectObject(mem, font);
    SetTextColor(mem, color);
    SetBkMode(mem, TRANSPARENT);
    TextOutW(mem, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(mem, oldFont);
    DeleteObject(font);
    Mask m = MaskOf(mem, 0, 0, w, h, color);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return m;
}

// Intersection over union of two masks, the best over small shifts.
double Overlap(const Mask& a, const Mask& b) {
    double best = 0.0;
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            int both = 0, either = 0;
            for (int y = 0; y < a.h; ++y) {
                for (int x = 0; x < a.w; ++x) {
                    const bool pa = a.At(x, y), pb = b.At(x + dx, y + dy);
                    both += pa && pb;
                    either += pa || pb;
                }
            }
            if (either > 0) best = std::max(best, static_cast<double>(both) / either);
        }
    }
    return best;
}

}  // namespace

TextMatch MatchOverlayText(HWND previewPanel, const std::wstring& text, int x, int y, int fontSize, COLORREF color) {
    TextMatch r;
    RECT client = {};
    GetClientRect(previewPanel, &client);
    POINT origin = {0, 0};
    ClientToScreen(previewPanel, &origin);
    const int w = client.right - 2 * kMargin, h = std::min<int>(client.bottom - 2 * kMargin, y + 2 * fontSize);
    if (w <= 0 || h <= 0) return r;

    const HDC screen = GetDC(nullptr);
    const Mask shown = MaskOf(screen, origin.x + kMargin, origin.y + kMargin, w, h, color);
    ReleaseDC(nullptr, screen);
    r.pixels = shown.Count();

    // The same bytes read in code page 1252.
    char bytes[256] = {};
    WideCharToMultiByte(949, 0, text.c_str(), -1, bytes, sizeof bytes - 1, nullptr, nullptr);
    wchar_t western[256] = {};
    MultiByteToWideChar(1252, 0, bytes, -1, western, 255);

    r.expected = Overlap(shown, Drawn(text, x - kMargin, y - kMargin, w, h, fontSize, color));
    r.western = Overlap(shown, Drawn(western, x - kMargin, y - kMargin, w, h, fontSize, color));
    return r;
}

}  // namespace tooltest
