/*
 * Blits the area into a temporary DIB section and copies its memory out; the screen version
 * borrows the screen DC for this.
 */
#include "screen_pixels.h"

namespace tooltest {

std::vector<uint32_t> CopyPixels(HDC source, int x, int y, int w, int h) {
    std::vector<uint32_t> px;
    if (w <= 0 || h <= 0) return px;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // Negative height stores the top row first: pixel (x, y) is at y * w + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(source, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) return px;
    const HDC mem = CreateCompatibleDC(source);
    const HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, source, x, y, SRCCOPY);
    // GDI may still hold the blit in its batch; reading the bits needs it done.
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    px.assign(p, p + static_cast<size_t>(w) * h);
    // The unused top byte may hold anything and would upset comparisons.
    for (uint32_t& v : px) v &= 0x00FFFFFF;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(dib);
    return px;
}

std::vector<uint32_t> ScreenPixels(const RECT& rc) {
    const HDC screen = GetDC(nullptr);
    // Right and bottom are exclusive: 10 to 30 is 20 pixels.
    std::vector<uint32_t> px = CopyPixels(screen, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    ReleaseDC(nullptr, screen);
    return px;
}

}  // namespace tooltest
