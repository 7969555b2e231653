/*
 * Shows a device's live image in a child window of the client. A posted kMsgNewFrame only marks
 * the window dirty; the WM_PAINT that follows copies the device's window state under the library
 * lock, then draws background, image, guide line and overlays with the lock released. The window
 * stores just the device handle and looks the device up at each paint, so a device that has gone
 * away leaves no dangling pointer. On destruction the window removes itself from the device that
 * refers to it.
 */
#include "sim_window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim_library.h"

namespace sim {
namespace {

const char kClassName[] = "IBScanSimulatorPreview";

// What one paint needs, copied under the lock so that GDI runs without it.
struct Snapshot {
    bool found = false;
    uint32_t background = 0x00FFFFFF;
    bool guideLine = false;
    FrameRef image;
    int rollX = -1;
    std::vector<Overlay> overlays;
};

Snapshot Take(HWND hwnd) {
    Snapshot s;
    const int handle = static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    Library& lib = Lib();
    Guard guard(lib.lock);
    Device* dev = FindDevice(lib, handle);
    // A device may have closed or moved to another window since this paint was queued. The
    // defaults then stand, and Paint fills plain white.
    if (!dev || dev->win.hwnd != hwnd) return s;
    s.found = true;
    s.background = dev->win.background;
    s.guideLine = dev->win.guideLine;
    s.image = dev->win.image;
    s.rollX = dev->win.rollX;
    s.overlays = dev->win.overlays;
    // Added last so that it is drawn over the other overlays.
    if (dev->win.hasWindowText) s.overlays.push_back(dev->win.windowText);
    return s;
}

// Grey palette bitmap header for 8-bit frames.
struct GreyInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

void DrawImage(HDC dc, const RECT& area, const Frame& f, RECT* placed) {
    static GreyInfo info = [] {
        GreyInfo gi = {};
        for (int i = 0; i < 256; ++i) gi.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        return gi;
    }();
    // Works on a copy because the header differs per frame, while the static palette is built once
    // and shared.
    GreyInfo bi = info;
    bi.header.biSize = sizeof(BITMAPINFOHEADER);
    bi.header.biWidth = f.width;
    // DIB rows must be 4-byte aligned; frames of other widths are copied.
    std::vector<uint8_t> padded;
    const uint8_t* bits = f.pixels.data();
    // Rounds up to a multiple of 4: a width of 798 gives a stride of 800, and the two spare bytes
    // per row stay 255.
    const int stride = (f.width + 3) & ~3;
    if (stride != f.width) {
        padded.assign(size_t(stride) * f.height, 255);
        for (int y = 0; y < f.height; ++y) std::copy(f.Row(y), f.Row(y) + f.width, padded.data() + size_t(y) * stride);
        bits = padded.data();
    }
    // A positive DIB height means the first row in memory is the bottom one, a negative height
    // that it is the top one.
    bi.header.biHeight = f.bottomUp ? f.height : -f.height;
    bi.header.biPlanes = 1;
    bi.header.biBitCount = 8;
    bi.header.biCompression = BI_RGB;
    bi.header.biClrUsed = 256;
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    // The smaller ratio keeps the proportions and fits both sides. An 800 x 750 frame in a 400 x
    // 400 area scales by 0.5 to 400 x 375, with y = 12. The frame's width and height must not be
    // zero.
    const double scale = std::min(double(aw) / f.width, double(ah) / f.height);
    const int w = std::max(1, int(f.width * scale)), h = std::max(1, int(f.height * scale));
    const int x = area.left + (aw - w) / 2, y = area.top + (ah - h) / 2;
    SetStretchBltMode(dc, HALFTONE);
    // GDI requires the brush origin to be set again after choosing HALFTONE, or the brush pattern
    // can be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, w, h, 0, 0, f.width, f.height, bits, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS,
                  SRCCOPY);
    *placed = RECT{x, y, x + w, y + h};
}

void DrawOverlay(HDC dc, const Overlay& o) {
    if (!o.visible) return;
    const COLORREF color = o.color & 0x00FFFFFF;
    if (o.kind == Overlay::Text) {
        // A negative height asks for the character height, not the taller cell height.
        HFONT font = CreateFontA(-std::max(1, o.fontSize), 0, 0, 0, o.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0,
                                 DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, o.font.c_str());
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, color);
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, o.pts[0], o.pts[1], o.text.c_str(), static_cast<int>(o.text.size()));
        // The font must be out of the DC before it is deleted; the pen below follows the same
        // rule.
        SelectObject(dc, old);
        DeleteObject(font);
        return;
    }
    HPEN pen = CreatePen(PS_SOLID, std::max(1, o.width), color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The hollow brush leaves closed shapes unfilled, so the image shows through.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int* p = o.pts;
    switch (o.kind) {
    case Overlay::Line:
        MoveToEx(dc, p[0], p[1], nullptr);
        LineTo(dc, p[2], p[3]);
        break;
    case Overlay::Quadrangle: {
        const POINT q[4] = {{p[0], p[1]}, {p[2], p[3]}, {p[4], p[5]}, {p[6], p[7]}};
        Polygon(dc, q, 4);
        break;
    }
    case Overlay::Shape:
        if (o.shape == 1) {
            Ellipse(dc, p[0], p[1], p[2], p[3]);
        } else if (o.shape == 2) {  // cross through the box's centre
            const int cx = (p[0] + p[2]) / 2, cy = (p[1] + p[3]) / 2;
            MoveToEx(dc, p[0], cy, nullptr);
            LineTo(dc, p[2], cy);
            MoveToEx(dc, cx, p[1], nullptr);
            LineTo(dc, cx, p[3]);
        } else if (o.shape == 3) {  // arrow from (x1, y1) to (x2, y2)
            MoveToEx(dc, p[0], p[1], nullptr);
            LineTo(dc, p[2], p[3]);
            // Each barb is 14 pixels long and turned 2.6 radians (about 149 degrees) from the
            // arrow's direction, so it points backwards. For an arrow to the right, a is 0 and the
            // barbs end 11 pixels left of the tip and 7 above and below it.
            const double a = std::atan2(double(p[3] - p[1]), double(p[2] - p[0]));
            for (double side : {2.6, -2.6}) {
                MoveToEx(dc, p[2], p[3], nullptr);
                LineTo(dc, p[2] + int(14 * std::cos(a + side)), p[3] + int(14 * std::sin(a + side)));
            }
        } else {
            Rectangle(dc, p[0], p[1], p[2], p[3]);
        }
        break;
    case Overlay::Text:
        break;
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    const Snapshot s = Take(hwnd);
    // Drawn off screen first, then copied: no flicker at 15+ frames a second.
    HDC mem = CreateCompatibleDC(dc);
    // Made from the window's DC, since a new memory DC would give a monochrome bitmap. The minimum
    // of 1 covers an empty client area.
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max(1L, client.right), std::max(1L, client.bottom));
    HGDIOBJ oldBmp = SelectObject(mem, bmp);
    HBRUSH bg = CreateSolidBrush(s.background & 0x00FFFFFF);
    FillRect(mem, &client, bg);
    DeleteObject(bg);
    if (s.image) {
        RECT placed;
        DrawImage(mem, client, *s.image, &placed);
        if (s.guideLine && s.rollX >= 0) {
            // Maps an image column to the scaled picture: column 400 of 800, drawn from x = 40 to
            // 360, lands at 200.
            const int x = placed.left + int(double(s.rollX) * (placed.right - placed.left) / s.image->width);
            HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
            HGDIOBJ old = SelectObject(mem, pen);
            MoveToEx(mem, x, placed.top, nullptr);
            LineTo(mem, x, placed.bottom);
            SelectObject(mem, old);
            DeleteObject(pen);
        }
    }
    // Overlay points are client pixels; they do not scale with the image.
    for (const Overlay& o : s.overlays) DrawOverlay(mem, o);
    BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBmp);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

// Clearing the handle stops PostWindowUpdate from posting to a dead window. This takes the library
// lock, which is not recursive, so a thread must not destroy the window while holding it.
void Forget(HWND hwnd) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    for (auto& d : lib.devices)
        if (d.second->win.hwnd == hwnd) d.second->win.hwnd = nullptr;
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        // The creation parameter is the device handle itself, cast to a pointer; Take reads it
        // back from here.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams));
        return 0;
    case kMsgNewFrame:
        // Frames that arrive faster than the window paints merge into one WM_PAINT, which shows
        // the newest image.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND:
        // Claims the erase as done, because Paint covers the whole client area; a separate erase
        // would flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    case WM_DESTROY:
        Forget(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

HWND CreatePreviewWindow(HWND parent, int handle, int left, int top, int width, int height) {
    // The class is registered once, on the first call. A failure is remembered too, so later calls
    // also return null.
    static const ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = WndProc;
        wc.hInstance = Module();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassA(&wc);
    }();
    if (!atom) return nullptr;
    // The calling thread must pump messages, or posted frames are never painted.
    return CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, left, top, width, height, parent,
                           nullptr, Module(), reinterpret_cast<void*>(static_cast<INT_PTR>(handle)));
}

}  // namespace sim
