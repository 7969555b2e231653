// A window class template in the classic Win32 style: the derived class
// names its window class and handles messages; the static window procedure
// finds the C++ object through GWLP_USERDATA.
#pragma once
#include <windows.h>

#include <exception>
#include <new>

template <class DERIVED_TYPE>
class BaseWindow {
public:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        DERIVED_TYPE* pThis = nullptr;
        if (uMsg == WM_NCCREATE) {
            auto* pCreate = reinterpret_cast<CREATESTRUCTW*>(lParam);
            pThis = static_cast<DERIVED_TYPE*>(pCreate->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pThis));
            pThis->m_hwnd = hwnd;
        } else {
            pThis = reinterpret_cast<DERIVED_TYPE*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (!pThis) return DefWindowProcW(hwnd, uMsg, wParam, lParam);
        BaseWindow* base = pThis;  // the override is reached through the base's access
        LRESULT result = 0;
        // No exception leaves a window procedure: it would unwind through
        // the system's frames (and through KLIX_PD's wait when the message
        // came inside one). The handler's work stops there; the program goes on.
        try {
            result = base->HandleMessage(uMsg, wParam, lParam);
        } catch (const std::bad_alloc&) {
            base->HandlerFailed(L"메모리가 부족합니다. (Out of memory.)");
        } catch (...) {
            base->HandlerFailed(L"처리 중 예기치 않은 오류가 났습니다. (An unexpected error stopped the handler.)");
        }
        if (uMsg == WM_NCDESTROY) {
            // The object may outlive its window; it must not keep a dead handle.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            pThis->m_hwnd = nullptr;
        }
        return result;
    }

    BaseWindow() = default;
    virtual ~BaseWindow() = default;
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    BOOL Create(PCWSTR lpWindowName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int nWidth, int nHeight,
                HWND hWndParent, HMENU hMenu) {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc = {};
        if (!GetClassInfoExW(instance, ClassName(), &wc)) {
            wc = {};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DERIVED_TYPE::WindowProc;
            wc.hInstance = instance;
            wc.lpszClassName = ClassName();
            wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            PrepareClass(wc);
            if (!RegisterClassExW(&wc)) return FALSE;
        }
        CreateWindowExW(dwExStyle, ClassName(), lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu,
                        instance, this);
        return m_hwnd ? TRUE : FALSE;
    }

    HWND Window() const { return m_hwnd; }

protected:
    virtual PCWSTR ClassName() const = 0;
    // Lets a class set its cursor, icon or background before registration.
    virtual void PrepareClass(WNDCLASSEXW&) const {}
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    // A handler ended by an exception: says so to the operator.
    virtual void HandlerFailed(const wchar_t* text) {
        MessageBoxW(m_hwnd, text, L"KLIX_PD_Tool", MB_OK | MB_ICONERROR);
    }

    HWND m_hwnd = nullptr;
};
