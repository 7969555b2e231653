// The log list: a system list box (owner-drawn, with strings) whose rows are
// kept in LogRows. Each row's string is the entry's line as it always was
// ("HH:MM:SS.mmm >> call text result"); what the result means and how often
// the line came again are painted beside it. The list paints through a
// memory bitmap, so that each change reaches the screen in one piece: with
// the check timer adding entries as fast as the system's timers allow, a list
// that erased its background and then drew its lines one by one would
// flicker visibly. It follows new lines only while its end is in view: an
// operator who scrolled back keeps the place.
#pragma once
#include <windows.h>

#include <string>

#include "log_rows.h"

namespace tool {

class TLogList {
public:
    TLogList() = default;
    ~TLogList();
    TLogList(const TLogList&) = delete;
    TLogList& operator=(const TLogList&) = delete;

    // Takes over the painting of `listBox` (LBS_OWNERDRAWFIXED |
    // LBS_HASSTRINGS) and the drawing of its rows, which its parent is
    // asked for; false when it cannot.
    bool Attach(HWND listBox);
    void Detach();
    HWND Hwnd() const { return list_; }

    // Adds an entry: counted on the row it repeats, or appended as a new
    // last row, which is selected (and so scrolled into view) when the end
    // of the list was in view. Painted at once: the caller's next call may
    // block.
    void Append(const LogEntry& entry);
    // Removes every row and paints the empty list.
    void Clear();

    const LogRows& Rows() const { return rows_; }

    // Asked of the list box by another process (a support script, the
    // tests): wParam a row; the answer is the address, in this process, of
    // a block holding that row's text as painted (a 32-bit length, then the
    // characters), null for no such row. The block is this object's own
    // and changes only at the next such question.
    static UINT ShownTextMessage();
    static constexpr size_t kShownTextChars = 1024;

private:
    struct ShownBlock {
        unsigned length;
        wchar_t text[kShownTextChars];
    };

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    static LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR data);
    void Paint();
    void DrawItem(const DRAWITEMSTRUCT& di) const;
    // Changes made between Freeze and Thaw are shown by one paint in Thaw.
    void Freeze();
    void Thaw();
    // True while the last row is in view (or the list is empty).
    bool EndInView() const;
    // Widens the horizontal scroll range to a row's painted text.
    void FitWidth(size_t row);
    LRESULT ShownText(WPARAM row);

    HWND list_ = nullptr;
    HWND parent_ = nullptr;
    LogRows rows_;
    int widest_ = 0;
    ShownBlock shown_ = {};
};

}  // namespace tool
