// TPanel: a plain coloured container window. It hands the notifications of
// its child controls (commands, owner drawing, colours, context menus) to the
// top-level window, so that the form handles every control in one place,
// however deeply the control is nested.
#pragma once
#include <windows.h>

#include <functional>

#include "base_window.h"

namespace tool {

class TPanel : public BaseWindow<TPanel> {
public:
    TPanel(COLORREF color, bool handCursor);
    ~TPanel() override;

    // Called on any mouse button pressed on the panel itself or on a child that
    // lets the mouse through (labels, shapes and pictures).
    std::function<void()> OnMouseDown;

    COLORREF Color() const { return color_; }
    HBRUSH Brush() const { return brush_; }

protected:
    PCWSTR ClassName() const override { return L"TPanel"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    COLORREF color_;
    HBRUSH brush_;
    bool handCursor_;
};

}  // namespace tool
