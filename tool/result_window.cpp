#include "result_window.h"

#include "control_ids.h"

namespace tool {
namespace {

constexpr int kImageSide = 300;  // the image area, 96-dpi pixels
constexpr int kMargin = 10;
constexpr int kClientWidth = kImageSide + 2 * kMargin;
constexpr int kClientHeight = 404;
constexpr wchar_t kCaption[] = L"결과 이미지 (result image)";
constexpr int kLogTop = 340;  // the main window's log list begins this far down

HFONT MakeFont(int height, int weight) {
    LOGFONTW lf = {};
    lf.lfHeight = -height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, L"Tahoma", LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

// A grey palette DIB header for 8-bit rows of `width` bytes, first row first.
struct GreyDib {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

}  // namespace

TfrmResult::~TfrmResult() {
    if (m_hwnd) DestroyWindow(m_hwnd);
    if (font_) DeleteObject(font_);
    if (bold_) DeleteObject(bold_);
}

PCWSTR TfrmResult::ClassName() const { return KLIX_TOOL_RESULT_CLASS; }

bool TfrmResult::CreateWindowFor(HWND owner, UINT dpi) {
    dpi_ = dpi ? dpi : 96;
    font_ = MakeFont(Scale(11), FW_NORMAL);
    bold_ = MakeFont(Scale(13), FW_BOLD);
    RECT rc = {0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT;
    AdjustWindowRectEx(&rc, style, FALSE, exStyle);
    if (!Create(kCaption, style, exStyle, 0, 0, rc.right - rc.left, rc.bottom - rc.top, owner, nullptr)) return false;
    struct Child {
        int id;
        const wchar_t* cls;
        const wchar_t* text;
        DWORD style;
        int x, y, w, h;
        HFONT font;
    };
    const Child children[] = {
        {IDC_imgResult, L"STATIC", L"", SS_OWNERDRAW, kMargin, kMargin, kImageSide, kImageSide, font_},
        {IDC_lblResultSize, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMargin, 316, kImageSide, 18, bold_},
        {IDC_lblResultWhat, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kMargin, 338, kImageSide, 16, font_},
        {IDC_btnResultSave, L"BUTTON", L"PNG로 저장 (Save PNG)", WS_TABSTOP | BS_PUSHBUTTON, kMargin, 366, 150, 28, font_},
        {IDC_btnResultClose, L"BUTTON", L"닫기 (Close)", WS_TABSTOP | BS_PUSHBUTTON, 170, 366, 140, 28, font_},
    };
    for (const Child& c : children) {
        const HWND h = CreateWindowExW(0, c.cls, c.text, WS_CHILD | WS_VISIBLE | c.style, Scale(c.x), Scale(c.y),
                                       Scale(c.w), Scale(c.h), m_hwnd,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr),
                                       nullptr);
        if (!h) return false;
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    }
    PlaceBeside(owner);
    return true;
}

void TfrmResult::PlaceBeside(HWND owner) {
    RECT o = {}, me = {};
    GetWindowRect(owner, &o);
    GetWindowRect(m_hwnd, &me);
    const int w = me.right - me.left, h = me.bottom - me.top;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& work = mi.rcWork;
    int x;
    if (o.right + w <= work.right) {
        x = o.right;  // beside, right
    } else if (o.left - w >= work.left) {
        x = o.left - w;  // beside, left
    } else {
        x = work.right - w;  // over the main window's right edge: its log list
    }
    int y = o.top + (o.bottom - o.top - h) / 2;
    if (x > o.left && x < o.right) y = o.top + Scale(kLogTop);  // below the pages, the preview stays in view
    if (y + h > work.bottom) y = work.bottom - h;
    if (y < work.top) y = work.top;
    SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmResult::SetTexts(const std::wstring& sizeText, const std::wstring& what) {
    SetDlgItemTextW(m_hwnd, IDC_lblResultSize, sizeText.c_str());
    SetDlgItemTextW(m_hwnd, IDC_lblResultWhat, what.c_str());
    EnableWindow(GetDlgItem(m_hwnd, IDC_btnResultSave), pixels_.empty() ? FALSE : TRUE);
    InvalidateRect(GetDlgItem(m_hwnd, IDC_imgResult), nullptr, TRUE);
}

bool TfrmResult::ShowPicture(HWND owner, UINT dpi, const unsigned char* pixels, CanvasSize size,
                             const std::wstring& what) {
    if (!m_hwnd && !CreateWindowFor(owner, dpi)) return false;
    pixels_.assign(pixels, pixels + size.Bytes());
    size_ = size;
    SetTexts(std::to_wstring(size.width) + L" x " + std::to_wstring(size.height) + L"  (" +
                 std::to_wstring(size.Bytes()) + L" 바이트 / bytes)",
             what);
    ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(m_hwnd);
    return true;
}

void TfrmResult::ShowNoImage(const std::wstring& what) {
    if (!m_hwnd || !IsWindowVisible(m_hwnd)) return;
    pixels_.clear();
    size_ = CanvasSize{};
    SetTexts(L"이미지 없음 (no image)", what);
    UpdateWindow(m_hwnd);
}

void TfrmResult::DrawImage(const DRAWITEMSTRUCT& di) const {
    const RECT& rc = di.rcItem;
    FillRect(di.hDC, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(di.hDC, &rc, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    if (pixels_.empty() || size_.width <= 0 || size_.height <= 0) return;
    // Fitted into the area with its proportions, centred.
    const int areaW = rc.right - rc.left - 2, areaH = rc.bottom - rc.top - 2;
    int w = areaW, h = MulDiv(areaW, size_.height, size_.width);
    if (h > areaH) {
        h = areaH;
        w = MulDiv(areaH, size_.width, size_.height);
    }
    const int x = rc.left + 1 + (areaW - w) / 2, y = rc.top + 1 + (areaH - h) / 2;
    GreyDib dib = {};
    dib.header.biSize = sizeof dib.header;
    dib.header.biWidth = size_.width;
    dib.header.biHeight = -size_.height;  // first row first
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 8;
    dib.header.biCompression = BI_RGB;
    dib.header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        dib.colors[i] = RGBQUAD{v, v, v, 0};
    }
    // Canvas widths are multiples of 4: the rows need no padding.
    SetStretchBltMode(di.hDC, HALFTONE);
    SetBrushOrgEx(di.hDC, 0, 0, nullptr);
    StretchDIBits(di.hDC, x, y, w, h, 0, 0, size_.width, size_.height, pixels_.data(),
                  reinterpret_cast<const BITMAPINFO*>(&dib), DIB_RGB_COLORS, SRCCOPY);
}

LRESULT TfrmResult::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_DRAWITEM: {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (di->CtlID == IDC_imgResult) DrawImage(*di);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(m_hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wParam), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDC_btnResultSave && OnSave && !pixels_.empty()) OnSave();
            if (LOWORD(wParam) == IDC_btnResultClose) ShowWindow(m_hwnd, SW_HIDE);
        }
        return 0;
    case WM_CLOSE:
        ShowWindow(m_hwnd, SW_HIDE);  // kept for the next picture
        return 0;
    }
    return DefWindowProcW(m_hwnd, uMsg, wParam, lParam);
}

}  // namespace tool
