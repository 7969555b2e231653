#include "log_list.h"

#include <commctrl.h>

namespace tool {
namespace {

constexpr UINT_PTR kSubclassId = 0x4C4F47;  // "LOG"

// A memory DC with a bitmap the size of the list's client area.
class MemoryCanvas {
public:
    MemoryCanvas(HDC screen, int width, int height)
        : dc_(CreateCompatibleDC(screen)), bitmap_(CreateCompatibleBitmap(screen, width, height)) {
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryCanvas() {
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    bool Ok() const { return old_ != nullptr; }
    HDC Dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_ = nullptr;
};

}  // namespace

TLogList::~TLogList() { Detach(); }

bool TLogList::Attach(HWND listBox) {
    Detach();
    if (!listBox || !SetWindowSubclass(listBox, Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) return false;
    list_ = listBox;
    return true;
}

void TLogList::Detach() {
    if (list_ && IsWindow(list_)) RemoveWindowSubclass(list_, Proc, kSubclassId);
    list_ = nullptr;
}

// The list box's own redraw switch stops the drawing it does directly (the
// selection, the scrolling, its scroll bars); the system's clears its
// visible style, which stops what the first lets through on some systems.
void TLogList::Freeze() {
    DefWindowProcW(list_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
}

void TLogList::Thaw() {
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    DefWindowProcW(list_, WM_SETREDRAW, TRUE, 0);
    // One paint of the lines, now; then the scroll bars.
    RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageW(list_, WM_NCPAINT, 1, 0);
}

void TLogList::Append(const std::wstring& line) {
    if (!list_) return;
    Freeze();
    const LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (index >= 0) SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    Thaw();
}

void TLogList::Clear() {
    if (!list_) return;
    Freeze();
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    Thaw();
}

void TLogList::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(list_, &ps);
    if (!dc) return;
    RECT rc = {};
    GetClientRect(list_, &rc);
    const HWND parent = GetParent(list_);
    if (rc.right > 0 && rc.bottom > 0) {
        MemoryCanvas canvas(dc, rc.right, rc.bottom);
        // Without memory for the bitmap the list is drawn directly, as a plain one would be.
        const HDC target = canvas.Ok() ? canvas.Dc() : dc;
        // The background in the colours the parent gives the list.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(list_)));
        FillRect(target, canvas.Ok() ? &rc : &ps.rcPaint, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
        DefSubclassProc(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target), PRF_CLIENT);
        if (canvas.Ok()) {
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, canvas.Dc(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
    }
    EndPaint(list_, &ps);
}

LRESULT CALLBACK TLogList::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TLogList*>(data);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;  // the paint fills the whole client area itself
    case WM_PAINT:
        if (wParam == 0) {  // a DC in wParam asks for a plain paint into it
            self->Paint();
            return 0;
        }
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, Proc, kSubclassId);
        self->list_ = nullptr;
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace tool
