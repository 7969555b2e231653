#include "ui_controls.h"

#include <commctrl.h>

namespace tool {
namespace {

struct ClassAndStyle {
    const wchar_t* cls;
    DWORD style;
    DWORD exStyle;
};

// Win32 style macros are signed longs. A long chosen at run time would be a narrowing conversion
// inside the braced returns below, which the cast avoids.
constexpr DWORD Bits(long v) { return static_cast<DWORD>(v); }

ClassAndStyle SystemClassOf(const ControlDef& d) {
    const bool right = (d.flags & F_RIGHT) != 0;
    const DWORD notify = (d.flags & F_NOTIFY) ? Bits(SS_NOTIFY) : 0;
    switch (d.kind) {
    case Kind::Tab:
        return {WC_TABCONTROLW, WS_TABSTOP | WS_CLIPCHILDREN | TCS_FIXEDWIDTH, 0};
    case Kind::GroupBox:
        return {L"BUTTON", BS_GROUPBOX, 0};
    case Kind::Button:
        return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case Kind::FlatButton:
        return {L"BUTTON", WS_TABSTOP | BS_OWNERDRAW, 0};
    case Kind::CheckBox:
        return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case Kind::Edit:
        return {L"EDIT", Bits(WS_TABSTOP | ES_AUTOHSCROLL) | Bits(right ? ES_RIGHT : ES_LEFT), WS_EX_CLIENTEDGE};
    case Kind::Label:
        return {L"STATIC", Bits(SS_NOPREFIX) | Bits(right ? SS_RIGHT : SS_LEFT) | notify, 0};
    case Kind::Shape:
    case Kind::Picture:
        return {L"STATIC", Bits(SS_OWNERDRAW) | notify, 0};
    case Kind::ListBox:
        // Owner-drawn with strings: each row's string is its line, and the
        // log list paints what the line's result means beside it.
        return {L"LISTBOX",
                Bits(WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED |
                     LBS_HASSTRINGS) |
                    ((d.flags & F_HSCROLL) ? Bits(WS_HSCROLL) : 0),
                0};
    case Kind::Panel:
    case Kind::Page:
        break;
    }
    return {nullptr, 0, 0};
}

// Room a button's caption keeps from each side, and the smallest font a
// caption is made to fit with (96-dpi pixels).
constexpr int kCaptionMargin = 7;
constexpr int kSmallestCaption = 8;

// Kinds drawn behind their overlapping siblings.
bool GoesToBottom(Kind k) { return k == Kind::Shape || k == Kind::GroupBox || k == Kind::Tab; }

}  // namespace

ControlSet::ControlSet(const ControlDef* rows, size_t count, const FontDef* fonts)
    : rows_(rows), count_(count), fontDefs_(fonts), hwnds_(count, nullptr), wanted_(count, 0), blocked_(count, 0),
      panels_(count) {
    for (size_t i = 0; i < count; ++i) wanted_[i] = rows[i].enabled ? 1 : 0;
}

ControlSet::~ControlSet() {
    // Panels destroy their windows (and with them all children) first.
    if (form_ && IsWindow(form_)) {
        for (size_t i = 0; i < count_; ++i)
            if (rows_[i].parent == 0 && hwnds_[i]) DestroyWindow(hwnds_[i]);
    }
    panels_.clear();
    // Windows use the fonts given by WM_SETFONT without owning them, so they are deleted here,
    // after the windows have been torn down.
    FreeFonts();
    for (auto& b : brushes_) DeleteObject(b.second);
}

void ControlSet::MakeFonts() {
    FreeFonts();
    for (size_t f = 0; f < static_cast<size_t>(FontId::Count); ++f) {
        LOGFONTW lf = {};
        // A negative height asks for character height instead of cell height. A font of 16 at 144
        // dpi becomes -24.
        lf.lfHeight = -Scale(fontDefs_[f].height);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        lstrcpynW(lf.lfFaceName, fontDefs_[f].face, LF_FACESIZE);
        fonts_[f] = CreateFontIndirectW(&lf);
    }
}

void ControlSet::FreeFonts() {
    for (HFONT& f : fonts_) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
    for (auto& f : fitted_) DeleteObject(f.second);
    fitted_.clear();
}

HFONT ControlSet::FontOfHeight(FontId id, int height) {
    for (const auto& f : fitted_)
        if (f.first == height) return f.second;
    LOGFONTW lf = {};
    lf.lfHeight = -Scale(height);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, fontDefs_[static_cast<size_t>(id)].face, LF_FACESIZE);
    const HFONT font = CreateFontIndirectW(&lf);
    if (font) fitted_.emplace_back(height, font);
    return font ? font : Font(id);
}

int ControlSet::TextWidth(HWND hwnd, HFONT font, const std::wstring& text) const {
    const HDC dc = GetDC(hwnd);
    if (!dc) return 0;
    const HGDIOBJ old = SelectObject(dc, font);
    SIZE sz = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return sz.cx;
}

HFONT ControlSet::FontFor(size_t i) {
    const ControlDef& d = rows_[i];
    const HFONT font = Font(d.font);
    if (d.kind != Kind::Button || !hwnds_[i]) return font;
    // A caption keeps clear of the button's edges: where the row's font is
    // too wide for the button, the same face a little smaller.
    const int room = Scale(d.w - 2 * kCaptionMargin);
    const std::wstring text = Text(d.id);
    if (TextWidth(hwnds_[i], font, text) <= room) return font;
    const int height = fontDefs_[static_cast<size_t>(d.font)].height;
    for (int h = height - 1; h >= kSmallestCaption; --h) {
        const HFONT smaller = FontOfHeight(d.font, h);
        if (TextWidth(hwnds_[i], smaller, text) <= room || h == kSmallestCaption) return smaller;
    }
    return font;
}

// Returns count_ when no row has the id, so callers must compare before indexing. With duplicate
// ids the first row wins.
size_t ControlSet::Index(int id) const {
    for (size_t i = 0; i < count_; ++i)
        if (rows_[i].id == id) return i;
    return count_;
}

HWND ControlSet::Hwnd(int id) const {
    const size_t i = Index(id);
    return i < count_ ? hwnds_[i] : nullptr;
}

const ControlDef* ControlSet::Row(int id) const {
    const size_t i = Index(id);
    return i < count_ ? &rows_[i] : nullptr;
}

TPanel* ControlSet::Panel(int id) const {
    const size_t i = Index(id);
    return i < count_ ? panels_[i].get() : nullptr;
}

HWND ControlSet::RealParent(size_t i) const {
    const int parent = rows_[i].parent;
    if (parent == 0) return form_;
    const size_t p = Index(parent);
    // Group boxes hold no windows; pages lie over their tab control, beside
    // it, so that the keyboard's Tab goes from the tab strip into the page
    // shown (a control inside the tab control would never take the focus
    // itself, a container is passed through).
    if (rows_[p].kind == Kind::GroupBox || rows_[i].kind == Kind::Page) return RealParent(p);
    return hwnds_[p];
}

RECT ControlSet::PlaceOf(size_t i) const {
    const ControlDef& d = rows_[i];
    if (d.kind == Kind::Page) {
        // A page covers the display area of its tab control.
        const HWND tab = Hwnd(d.parent);
        RECT rc;
        GetClientRect(tab, &rc);
        TabCtrl_AdjustRect(tab, FALSE, &rc);
        MapWindowPoints(tab, GetParent(tab), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    int x = d.x, y = d.y;
    // Rows inside a group box are given relative to the box.
    for (int parent = d.parent; parent != 0;) {
        const ControlDef& p = rows_[Index(parent)];
        if (p.kind != Kind::GroupBox) break;
        x += p.x;
        y += p.y;
        parent = p.parent;
    }
    RECT rc = {Scale(x), Scale(y), Scale(x + d.w), Scale(y + d.h)};
    if ((d.flags & F_AUTOSIZE) && hwnds_[i]) {
        // Sized to the text; a right-aligned label keeps its right edge.
        const HDC dc = GetDC(hwnds_[i]);
        const HGDIOBJ old = SelectObject(dc, Font(d.font));
        const std::wstring text = Text(d.id);
        SIZE sz = {};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        SelectObject(dc, old);
        ReleaseDC(hwnds_[i], dc);
        if (d.flags & F_RIGHT) {
            rc.left = rc.right - sz.cx;
        } else {
            rc.right = rc.left + sz.cx;
        }
        rc.bottom = rc.top + sz.cy;
    }
    return rc;
}

size_t ControlSet::FirstPageOf(int tabId) const {
    for (size_t i = 0; i < count_; ++i)
        if (rows_[i].kind == Kind::Page && rows_[i].parent == tabId) return i;
    return count_;
}

bool ControlSet::CreateRow(size_t i) {
    const ControlDef& d = rows_[i];
    const HWND parent = RealParent(i);
    const RECT rc = PlaceOf(i);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const HMENU menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(d.id));
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (d.kind != Kind::Page || FirstPageOf(d.parent) == i) style |= WS_VISIBLE;
    if (!d.enabled) style |= WS_DISABLED;
    if (d.flags & F_BORDER) style |= WS_BORDER;

    if (d.kind == Kind::Panel || d.kind == Kind::Page) {
        const COLORREF color = d.bg != kNoColor ? d.bg : GetSysColor(COLOR_BTNFACE);
        panels_[i] = std::make_unique<TPanel>(color, (d.flags & F_HAND) != 0);
        // Pages paint under their group boxes, which leave their inside to the parent.
        const DWORD clip = d.kind == Kind::Page ? 0 : WS_CLIPCHILDREN;
        if (!panels_[i]->Create(L"", style | clip, WS_EX_CONTROLPARENT, rc.left, rc.top, w, h, parent, menu))
            return false;
        hwnds_[i] = panels_[i]->Window();
        if (d.kind == Kind::Page) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(d.text);
            const HWND tab = Hwnd(d.parent);
            TabCtrl_InsertItem(tab, TabCtrl_GetItemCount(tab), &item);
        }
    } else {
        const ClassAndStyle cs = SystemClassOf(d);
        hwnds_[i] = CreateWindowExW(cs.exStyle, cs.cls, d.text, style | cs.style, rc.left, rc.top, w, h, parent,
                                    menu, GetModuleHandleW(nullptr), nullptr);
        if (!hwnds_[i]) return false;
    }
    const HWND hwnd = hwnds_[i];
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(i)), FALSE);
    if (d.kind == Kind::CheckBox && (d.flags & F_CHECKED)) SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    return true;
}

// The form and dpi are set first because fonts, parents and rectangles depend on them. On failure
// the windows made so far stay until the destructor.
bool ControlSet::Create(HWND form, UINT dpi) {
    form_ = form;
    dpi_ = dpi;
    MakeFonts();
    for (size_t i = 0; i < count_; ++i)
        if (!CreateRow(i)) return false;
    // Pages know their place once their tab control has all its tabs, and new
    // children are stacked below the older ones: frames and shapes go under
    // everything that overlaps them afterwards.
    PlaceAll();
    // Each window goes below the ones moved before it, so among siblings the last such row ends up
    // lowest.
    for (size_t i = 0; i < count_; ++i)
        if (GoesToBottom(rows_[i].kind))
            SetWindowPos(hwnds_[i], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

void ControlSet::PlaceAll() {
    for (size_t i = 0; i < count_; ++i) {
        const HWND hwnd = hwnds_[i];
        if (!hwnd) continue;
        // The tab size changes the display area, so it is set before the pages, which come later
        // in the table, ask for it. At 144 dpi a tab is 180 by 45.
        if (rows_[i].kind == Kind::Tab) SendMessageW(hwnd, TCM_SETITEMSIZE, 0, MAKELPARAM(Scale(120), Scale(30)));
        const RECT rc = PlaceOf(i);
        SetWindowPos(hwnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void ControlSet::AutoSize(size_t i) {
    const RECT rc = PlaceOf(i);
    SetWindowPos(hwnds_[i], nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlSet::Layout(UINT dpi) {
    dpi_ = dpi;
    MakeFonts();
    for (size_t i = 0; i < count_; ++i)
        if (hwnds_[i]) SendMessageW(hwnds_[i], WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(i)), FALSE);
    PlaceAll();
    InvalidateRect(form_, nullptr, TRUE);
}

void ControlSet::Enable(int id, bool on) {
    const size_t i = Index(id);
    if (i >= count_) return;
    wanted_[i] = on ? 1 : 0;
    if (hwnds_[i]) EnableWindow(hwnds_[i], on && !blocked_[i] ? TRUE : FALSE);
}

void ControlSet::Block(int id, bool blocked) {
    const size_t i = Index(id);
    if (i >= count_) return;
    // This is a flag, not a counter: one unblock undoes several blocks. If Enable(id, true) comes
    // during a block, wanted_ becomes 1 but the window stays disabled until the unblock.
    blocked_[i] = blocked ? 1 : 0;
    if (hwnds_[i]) EnableWindow(hwnds_[i], wanted_[i] && !blocked ? TRUE : FALSE);
}

// Reads the window's actual state, so a blocked control counts as disabled even when wanted_ is 1.
bool ControlSet::Enabled(int id) const {
    const HWND h = Hwnd(id);
    return h && IsWindowEnabled(h);
}

bool ControlSet::Checked(int id) const {
    const HWND h = Hwnd(id);
    return h && SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::wstring ControlSet::Text(int id) const {
    const HWND h = Hwnd(id);
    if (!h) return std::wstring();
    const int n = GetWindowTextLengthW(h);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(h, &s[0], n + 1);
    // The reported length may exceed the text copied, so the string is cut to the real count,
    // which also drops the terminator.
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    return s;
}

void ControlSet::SetText(int id, const std::wstring& text) {
    const size_t i = Index(id);
    if (i >= count_ || !hwnds_[i]) return;
    SetWindowTextW(hwnds_[i], text.c_str());
    // Must follow SetWindowTextW, since PlaceOf reads the text back from the window.
    if (rows_[i].flags & F_AUTOSIZE) AutoSize(i);
}

// The index counts this tab control's Page rows in table order from 0; an index out of range hides
// them all.
void ControlSet::ShowPage(int tabId, int index) const {
    int n = 0;
    for (size_t i = 0; i < count_; ++i) {
        if (rows_[i].kind != Kind::Page || rows_[i].parent != tabId) continue;
        ShowWindow(hwnds_[i], n == index ? SW_SHOW : SW_HIDE);
        ++n;
    }
}

// The set owns the brushes and deletes them in its destructor, so callers must not.
HBRUSH ControlSet::Brush(COLORREF c) const {
    for (const auto& b : brushes_)
        if (b.first == c) return b.second;
    const HBRUSH brush = CreateSolidBrush(c);
    brushes_.emplace_back(c, brush);
    return brush;
}

HBRUSH ControlSet::CtlColor(HDC dc, HWND control) const {
    const ControlDef* d = Row(GetDlgCtrlID(control));
    if (!d) return nullptr;
    COLORREF bg = d->bg;
    const bool seeThrough = d->kind == Kind::Label || d->kind == Kind::CheckBox || d->kind == Kind::GroupBox ||
                            d->kind == Kind::Button;
    // Group boxes have no TPanel, so the walk passes over them. It ends without a colour at the
    // form, whose id 0 must not be used by a row.
    if (bg == kNoColor && seeThrough) {
        // Transparent-looking: the colour of the nearest panel below.
        for (const ControlDef* p = Row(d->parent); p; p = Row(p->parent)) {
            if (const TPanel* panel = Panel(p->id)) {
                bg = panel->Color();
                break;
            }
        }
    }
    if (d->fg != kNoColor) SetTextColor(dc, d->fg);
    if (bg == kNoColor) return nullptr;
    SetBkColor(dc, bg);
    SetBkMode(dc, TRANSPARENT);
    return Brush(bg);
}

}  // namespace tool
