// Controls made from one table: each row gives a control's kind, parent,
// place and size at 96 dpi, text, colours, font and enabled state. ControlSet
// creates the windows, scales them to the monitor's dpi, lays them out again
// when the dpi changes and answers the colour questions of its controls.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui_panel.h"

namespace tool {

enum class Kind {
    Panel,       // TPanel: coloured container
    Tab,         // tab control; its pages are the Page rows that name it as parent
    Page,        // TPanel placed over the tab control's display area
    GroupBox,    // frame with caption; its rows are placed on the group's parent
    Button,
    FlatButton,  // owner-drawn button in the colours of its row
    CheckBox,
    Edit,
    Label,       // static text
    Shape,       // owner-drawn filled rectangle
    Picture,     // owner-drawn picture (drawn by the form)
    ListBox
};

enum class FontId { Default, Title, Version, Clock, Count };

// Row flags.
enum : unsigned {
    F_RIGHT = 1u << 0,      // right-aligned text
    F_BORDER = 1u << 1,     // single-line border
    F_CHECKED = 1u << 2,    // check box checked at start
    F_HAND = 1u << 3,       // hand cursor over the control and its children
    F_DRAG = 1u << 4,       // mouse-down drags the form (panels)
    F_NOTIFY = 1u << 5,     // static that takes the mouse itself (no drag through it)
    F_AUTOSIZE = 1u << 6,   // label sized to its text; right-aligned ones keep their right edge
    F_HSCROLL = 1u << 7,    // list box with a horizontal scroll bar
};

constexpr COLORREF kNoColor = CLR_INVALID;  // system or parent colour

struct ControlDef {
    int id;
    int parent;  // id of the parent row; 0 = the form
    Kind kind;
    int x, y, w, h;  // 96-dpi pixels in the parent's client area
    const wchar_t* text;
    bool enabled;
    FontId font;
    COLORREF fg;  // text colour
    COLORREF bg;  // background colour
    unsigned flags;
};

struct FontDef {
    const wchar_t* face;
    int height;  // character height in 96-dpi pixels
};

class ControlSet {
public:
    ControlSet(const ControlDef* rows, size_t count, const FontDef* fonts);
    ~ControlSet();
    ControlSet(const ControlSet&) = delete;
    ControlSet& operator=(const ControlSet&) = delete;

    // Creates every row under `form` at `dpi`; false when a window could not be made.
    bool Create(HWND form, UINT dpi);
    // Places and sizes every control again for a new dpi.
    void Layout(UINT dpi);

    HWND Hwnd(int id) const;
    const ControlDef* Row(int id) const;
    TPanel* Panel(int id) const;
    UINT Dpi() const { return dpi_; }
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }
    HFONT Font(FontId f) const { return fonts_[static_cast<size_t>(f)]; }

    // Enables or disables a control as its handlers decide.
    void Enable(int id, bool on);
    // Holds a control disabled for a while (for example during a picture
    // wait) whatever Enable says meanwhile; unblocking gives it the state
    // Enable last asked for.
    void Block(int id, bool blocked);
    bool Enabled(int id) const;
    bool Checked(int id) const;
    std::wstring Text(int id) const;
    void SetText(int id, const std::wstring& text);

    // Shows the page with the given index of a tab control and hides the others.
    void ShowPage(int tabId, int index) const;

    // WM_CTLCOLOR* of a control: text colour and brush from its row.
    HBRUSH CtlColor(HDC dc, HWND control) const;
    // Brush of a colour, created once.
    HBRUSH Brush(COLORREF c) const;

private:
    size_t Index(int id) const;
    void MakeFonts();
    void FreeFonts();
    // The row's font, or a smaller one of its face where a button's caption
    // would otherwise touch the button's edges.
    HFONT FontFor(size_t i);
    HFONT FontOfHeight(FontId id, int height);
    int TextWidth(HWND hwnd, HFONT font, const std::wstring& text) const;
    RECT PlaceOf(size_t i) const;        // rectangle in the real parent's client area
    HWND RealParent(size_t i) const;     // group box rows live on the group's parent
    bool CreateRow(size_t i);
    size_t FirstPageOf(int tabId) const;
    void AutoSize(size_t i);
    void PlaceAll();

    const ControlDef* rows_;
    size_t count_;
    const FontDef* fontDefs_;
    UINT dpi_ = 96;
    HWND form_ = nullptr;
    std::vector<HWND> hwnds_;
    std::vector<char> wanted_;   // enabled state asked for by Enable, parallel to rows
    std::vector<char> blocked_;  // held disabled by Block, parallel to rows
    std::vector<std::unique_ptr<TPanel>> panels_;  // parallel to rows, null for non-panels
    HFONT fonts_[static_cast<size_t>(FontId::Count)] = {};
    std::vector<std::pair<int, HFONT>> fitted_;  // smaller fonts of captions, by height
    mutable std::vector<std::pair<COLORREF, HBRUSH>> brushes_;
};

}  // namespace tool
