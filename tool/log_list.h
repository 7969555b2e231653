// The log list: a system list box that paints through a memory bitmap, so
// that each change reaches the screen in one piece. With the check timer
// adding two entries a millisecond, a list that erased its background and
// then drew its lines one by one would flicker visibly.
#pragma once
#include <windows.h>

#include <string>

namespace tool {

class TLogList {
public:
    TLogList() = default;
    ~TLogList();
    TLogList(const TLogList&) = delete;
    TLogList& operator=(const TLogList&) = delete;

    // Takes over the painting of `listBox`; false when it cannot.
    bool Attach(HWND listBox);
    void Detach();
    HWND Hwnd() const { return list_; }

    // Appends a line as the new last line, selects it (which scrolls it into
    // view) and paints the list at once: the caller's next call may block.
    void Append(const std::wstring& line);
    // Removes every line and paints the empty list.
    void Clear();

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    void Paint();
    // Changes made between Freeze and Thaw are shown by one paint in Thaw.
    void Freeze();
    void Thaw();

    HWND list_ = nullptr;
};

}  // namespace tool
