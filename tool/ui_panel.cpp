/*
 * Paints a container in one colour and passes its children's messages to the top-level window,
 * whose answer goes back to the child.
 */
#include "ui_panel.h"

namespace tool {

TPanel::TPanel(COLORREF color, bool handCursor)
    : color_(color), brush_(CreateSolidBrush(color)), handCursor_(handCursor) {}

TPanel::~TPanel() {
    // The window goes before the brush, because WM_ERASEBKGND still paints with it.
    if (m_hwnd) DestroyWindow(m_hwnd);
    DeleteObject(brush_);
}

LRESULT TPanel::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(m_hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, brush_);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The background is filled during erasing; this pair only validates the area, without
        // which WM_PAINT would keep coming.
        BeginPaint(m_hwnd, &ps);
        EndPaint(m_hwnd, &ps);
        return 0;
    }
    case WM_SETCURSOR:
        // The parent first (the form's busy cursor covers everything); then
        // the hand, which covers the children too as they ask the panel.
        if (const HWND parent = GetParent(m_hwnd)) {
            // Nested panels repeat this upwards, so the outermost window decides first.
            if (SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        }
        if (handCursor_) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (OnMouseDown) {
            OnMouseDown();
            return 0;
        }
        break;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CONTEXTMENU:
        // The result must be returned, as colour messages expect a brush.
        return SendMessageW(GetAncestor(m_hwnd, GA_ROOT), uMsg, wParam, lParam);
    }
    return DefWindowProcW(m_hwnd, uMsg, wParam, lParam);
}

}  // namespace tool
