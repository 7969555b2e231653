#include "log_list.h"

#include <commctrl.h>

namespace tool {
namespace {

constexpr UINT_PTR kSubclassId = 0x4C4F47;  // "LOG"
constexpr COLORREF kNoteColor = RGB(170, 20, 20);
constexpr COLORREF kTextColor = RGB(0, 0, 0);
constexpr int kTextIndent = 2;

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

// Draws `text` at x and returns the x after it.
int DrawRun(HDC dc, const std::wstring& text, int x, const RECT& row) {
    RECT rc = row;
    rc.left = x;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SIZE sz = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    return x + sz.cx;
}

}  // namespace

UINT TLogList::ShownTextMessage() {
    static const UINT message = RegisterWindowMessageW(L"KLIX_PD_Tool.LogRowShownText");
    return message;
}

TLogList::~TLogList() { Detach(); }

bool TLogList::Attach(HWND listBox) {
    Detach();
    if (!listBox) return false;
    const HWND parent = GetParent(listBox);
    if (!parent || !SetWindowSubclass(listBox, Proc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) return false;
    if (!SetWindowSubclass(parent, ParentProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        RemoveWindowSubclass(listBox, Proc, kSubclassId);
        return false;
    }
    list_ = listBox;
    parent_ = parent;
    widest_ = static_cast<int>(SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0));
    return true;
}

void TLogList::Detach() {
    if (list_ && IsWindow(list_)) RemoveWindowSubclass(list_, Proc, kSubclassId);
    if (parent_ && IsWindow(parent_)) RemoveWindowSubclass(parent_, ParentProc, kSubclassId);
    list_ = nullptr;
    parent_ = nullptr;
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

bool TLogList::EndInView() const {
    const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count <= 0) return true;
    const LRESULT top = SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
    const LRESULT height = SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0);
    RECT rc = {};
    GetClientRect(list_, &rc);
    const LRESULT visible = height > 0 ? rc.bottom / height : 1;
    return top + (visible > 0 ? visible : 1) >= count;
}

void TLogList::FitWidth(size_t row) {
    const std::wstring shown = RowShown(rows_.Row(row));
    const HDC dc = GetDC(list_);
    if (!dc) return;
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
    SIZE sz = {};
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    const int wanted = sz.cx + 2 * kTextIndent + 8;
    if (wanted > widest_) {
        widest_ = wanted;
        SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest_), 0);
    }
}

void TLogList::Append(const LogEntry& entry) {
    if (!list_) return;
    const size_t repeat = rows_.RepeatOf(entry);
    if (repeat != LogRows::kNew) {
        rows_.Add(entry, repeat);
        SendMessageW(list_, LB_SETITEMDATA, repeat, static_cast<LPARAM>(rows_.Row(repeat).count));
        FitWidth(repeat);
        RECT rc = {};
        if (SendMessageW(list_, LB_GETITEMRECT, repeat, reinterpret_cast<LPARAM>(&rc)) != LB_ERR) {
            InvalidateRect(list_, &rc, FALSE);
            UpdateWindow(list_);
        }
        return;
    }
    const bool follow = EndInView();
    Freeze();
    const size_t row = rows_.Add(entry, LogRows::kNew);
    const LRESULT index = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RowLine(rows_.Row(row)).c_str()));
    if (index >= 0) {
        SendMessageW(list_, LB_SETITEMDATA, static_cast<WPARAM>(index), 1);
        if (follow) SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
    FitWidth(row);
    Thaw();
}

void TLogList::Clear() {
    if (!list_) return;
    Freeze();
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    rows_.Clear();
    Thaw();
}

LRESULT TLogList::ShownText(WPARAM row) {
    if (row >= rows_.Size()) return 0;
    const std::wstring shown = RowShown(rows_.Row(row));
    const size_t n = shown.size() < kShownTextChars - 1 ? shown.size() : kShownTextChars - 1;
    shown.copy(shown_.text, n);
    shown_.text[n] = L'\0';
    shown_.length = static_cast<unsigned>(n);
    return reinterpret_cast<LRESULT>(&shown_);
}

void TLogList::DrawItem(const DRAWITEMSTRUCT& di) const {
    const HDC dc = di.hDC;
    RECT rc = di.rcItem;
    const bool selected = (di.itemState & ODS_SELECTED) != 0;
    // The background in the colours the parent gives the list.
    HBRUSH back = reinterpret_cast<HBRUSH>(
        SendMessageW(GetParent(list_), WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list_)));
    FillRect(dc, &rc, selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : (back ? back : GetSysColorBrush(COLOR_WINDOW)));
    if (di.itemID < rows_.Size()) {
        const LogRow& row = rows_.Row(di.itemID);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kTextColor);
        int x = DrawRun(dc, RowLine(row), rc.left + kTextIndent, rc);
        const std::wstring extra = RowExtra(row);
        if (!extra.empty()) {
            SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : kNoteColor);
            DrawRun(dc, L"  " + extra, x, rc);
        }
    }
    if (di.itemState & ODS_FOCUS) DrawFocusRect(dc, &rc);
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
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageW(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(target), reinterpret_cast<LPARAM>(list_)));
        FillRect(target, canvas.Ok() ? &rc : &ps.rcPaint, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
        const HGDIOBJ old = SelectObject(target, reinterpret_cast<HFONT>(SendMessageW(list_, WM_GETFONT, 0, 0)));
        DefSubclassProc(list_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target), PRF_CLIENT);
        SelectObject(target, old);
        if (canvas.Ok()) {
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, canvas.Dc(), ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        }
    }
    EndPaint(list_, &ps);
}

LRESULT CALLBACK TLogList::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TLogList*>(data);
    if (msg == ShownTextMessage()) return self->ShownText(wParam);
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
        if (self->parent_ && IsWindow(self->parent_)) RemoveWindowSubclass(self->parent_, ParentProc, kSubclassId);
        self->list_ = nullptr;
        self->parent_ = nullptr;
        break;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK TLogList::ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TLogList*>(data);
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (di && di->CtlType == ODT_LISTBOX && di->hwndItem == self->list_) {
            self->DrawItem(*di);
            return TRUE;
        }
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace tool
