#include "uFrmMain.h"

#include <commctrl.h>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

#include "control_ids.h"
#include "edit_values.h"
#include "frm_main_layout.h"
#include "log_text.h"
#include "pictures.h"
#include "result_names.h"

namespace tool {
namespace {

// Both timers arrive as WM_TIMER at the same window, so the ids must differ; HandleMessage tells
// them apart by wParam.
enum TimerId : UINT_PTR { tmrClock = 1, tmrCheck = 2 };
constexpr UINT kClockInterval = 500;
// SetTimer raises an interval below USER_TIMER_MINIMUM (10 ms) to that minimum.
constexpr UINT kCheckInterval = 1;  // as often as the system's timers allow

constexpr wchar_t kCaption[] = L"KLIX_PD 점검 프로그램 Ver 2.0";
constexpr wchar_t kCloseCaption[] = L"종료 확인";
constexpr wchar_t kCloseText[] = L"프로그램을 종료하시겠습니까 ?";
constexpr wchar_t kErrorCaption[] = L"KLIX_PD_Tool";
constexpr wchar_t kOutOfMemoryText[] = L"Out of memory.";
constexpr wchar_t kClearListText[] = L"목록 지우기 (Clear list)";
constexpr int kLogLineHeight = 13;
constexpr uint32_t kGreen = 65280;  // 0x00BBGGRR
constexpr unsigned short kLineWidth = 2;
constexpr int kLogScrollExtent = 600;

// The controls a picture wait holds off: a second picture request inside the
// first (which the library does not allow), and the scenario's guides and
// live start, which would show again the guides the library hid for the
// picture. Step 3 and the exit buttons stay: they abandon the picture.
constexpr int kBlockedDuringPicture[] = {IDC_btnAEO_Begin,    IDC_btnAEO_Capture,      IDC_btnOptimizeRoll,
                                         IDC_Button9,         IDC_Button12,            IDC_btnOptimizeFlat,
                                         IDC_btnFINGER_takePicture, IDC_btnPALM_takePicture};

// Finds the open close question among the thread's windows by the system's dialog class, "#32770",
// and its caption. Returning FALSE ends the enumeration at the first match, TRUE moves on to the
// next window.
BOOL CALLBACK RaiseQuestionProc(HWND hwnd, LPARAM) {
    wchar_t cls[16] = {}, caption[32] = {};
    GetClassNameW(hwnd, cls, 16);
    GetWindowTextW(hwnd, caption, 32);
    if (lstrcmpW(cls, L"#32770") == 0 && lstrcmpW(caption, kCloseCaption) == 0 && IsWindowVisible(hwnd)) {
        SetForegroundWindow(hwnd);
        return FALSE;
    }
    return TRUE;
}

// Horizontal DPI of the screen. A failed query yields 0 and falls back to 96, the unscaled size,
// so the callers' scaling never works with zero.
UINT ScreenDpi() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

const TfrmMain::ClickHandler TfrmMain::kClickHandlers[] = {
    {IDC_btnExit, &TfrmMain::btnExitClick},
    {IDC_btnAEO_Begin, &TfrmMain::btnAEO_BeginClick},
    {IDC_btnAEO_Capture, &TfrmMain::btnAEO_CaptureClick},
    {IDC_btnAEO_End, &TfrmMain::btnAEO_EndClick},
    {IDC_btnOptimizeRoll, &TfrmMain::btnOptimizeRollClick},
    {IDC_btnOptimizeFlat, &TfrmMain::btnOptimizeFlatClick},
    {IDC_btnMAIN_Init, &TfrmMain::btnMAIN_InitClick},
    {IDC_btnMAIN_Exit, &TfrmMain::btnMAIN_ExitClick},
    {IDC_btnMAIN_CheckDevice, &TfrmMain::btnMAIN_CheckDeviceClick},
    {IDC_btnFINGER_Init, &TfrmMain::btnFINGER_InitClick},
    {IDC_btnFINGER_takePicture, &TfrmMain::btnFINGER_takePictureClick},
    {IDC_btnFINGER_Exit, &TfrmMain::btnFINGER_ExitClick},
    {IDC_btnFINGER_setDisplayScalFactors, &TfrmMain::btnFINGER_setDisplayScalFactorsClick},
    {IDC_btnFINGER_optimizeContrast, &TfrmMain::btnFINGER_optimizeContrastClick},
    {IDC_btnPALM_Init, &TfrmMain::btnPALM_InitClick},
    {IDC_btnPALM_takePicture, &TfrmMain::btnPALM_takePictureClick},
    {IDC_btnPALM_Exit, &TfrmMain::btnPALM_ExitClick},
    {IDC_btnPALM_setDisplayScalFactors, &TfrmMain::btnPALM_setDisplayScalFactorsClick},
    {IDC_btnPALM_optimizeContrast, &TfrmMain::btnPALM_optimizeContrastClick},
    {IDC_btnGRABBER_live, &TfrmMain::btnGRABBER_liveClick},
    {IDC_btnGRABBER_free, &TfrmMain::btnGRABBER_freeClick},
    {IDC_btnGRABBER_JobKind, &TfrmMain::btnGRABBER_JobKindClick},
    {IDC_btnGRABBER_overlayText, &TfrmMain::btnGRABBER_overlayTextClick},
    {IDC_btnGRABBER_overlayQuadrangle, &TfrmMain::btnGRABBER_overlayQuadrangleClick},
    {IDC_btnGRABBER_overlayCross, &TfrmMain::btnGRABBER_overlayCrossClick},
    {IDC_btnStartTimer, &TfrmMain::btnStartTimerClick},
    {IDC_btnStopTimer, &TfrmMain::btnStopTimerClick},
    {IDC_btnKEYPAD_setActiveKey, &TfrmMain::btnKEYPAD_setActiveKeyClick},
    {IDC_btnKEYPAD_getActualState, &TfrmMain::btnKEYPAD_getActualStateClick},
    {IDC_Button9, &TfrmMain::btnFlat_BeginClick},
    {IDC_Button12, &TfrmMain::btnFlat_CaptureClick},
    {IDC_Button13, &TfrmMain::btnFlat_EndClick},
    {IDC_btnAEO_Cancel, &TfrmMain::PictureCancelClick},
    {IDC_btnFlat_Cancel, &TfrmMain::PictureCancelClick},
    {IDC_btnFINGER_Cancel, &TfrmMain::PictureCancelClick},
    {IDC_btnPALM_Cancel, &TfrmMain::PictureCancelClick},
};

TfrmMain::HandlerScope::HandlerScope(TfrmMain& form) : form_(form) { ++form_.handlerDepth_; }

TfrmMain::HandlerScope::~HandlerScope() {
    // Only the outermost handler destroys the window. Example: a picture click runs at depth 1 and
    // an Exit click inside its wait at depth 2. Accepting the close sets closing_; the Exit scope
    // goes from 2 to 1 and does nothing, then the picture handler goes from 1 to 0 and destroys
    // the window.
    if (--form_.handlerDepth_ == 0 && form_.closing_ && form_.m_hwnd) DestroyWindow(form_.m_hwnd);
}

TfrmMain::BusyScope::BusyScope(TfrmMain& form, ToolState state, const wchar_t* call, const PictureOrigin* origin)
    : form_(form), state_(state), oldState_(form.state_), oldCall_(form.stateCall_), oldOrigin_(form.waitOrigin_),
      oldStart_(form.waitStart_) {
    if (state_ == ToolState::PictureWait && form_.pictureWaits_++ == 0) form_.BlockDuringPicture(true);
    if (origin) {
        form_.waitOrigin_ = origin;
        form_.waitStart_ = GetTickCount();
        form_.controls_.Enable(origin->btnCancel, true);
        form_.ShowWaitTime();
    }
    form_.SetState(state, call);
}

TfrmMain::BusyScope::~BusyScope() {
    if (state_ == ToolState::PictureWait && --form_.pictureWaits_ == 0) form_.BlockDuringPicture(false);
    if (const PictureOrigin* origin = form_.waitOrigin_) {
        if (origin != oldOrigin_) {
            form_.controls_.Enable(origin->btnCancel, false);
            form_.controls_.SetText(origin->lblWait, L"");
        }
    }
    form_.waitOrigin_ = oldOrigin_;
    form_.waitStart_ = oldStart_;
    if (!form_.closing_) form_.SetState(oldState_, oldCall_);
}

TfrmMain::TfrmMain() : controls_(kFrmMainControls, kFrmMainControlCount, kFrmMainFonts) {}

TfrmMain::~TfrmMain() {
    // A popup menu that belongs to no window's menu bar is not freed with the window, so it is
    // destroyed here.
    if (pmLog_) DestroyMenu(pmLog_);
}

void TfrmMain::ShowWaitTime() {
    if (!waitOrigin_) return;
    controls_.SetText(waitOrigin_->lblWait,
                      WaitText(waitOrigin_->waitFor, GetTickCount() - waitStart_, waitOrigin_->narrow));
}

PCWSTR TfrmMain::ClassName() const { return KLIX_TOOL_FORM_CLASS; }

void TfrmMain::PrepareClass(WNDCLASSEXW& wc) const {
    // The form's colour is black: its 1-pixel margin frames the panels.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
}

bool TfrmMain::Open(int showCommand) {
    const UINT dpi = ScreenDpi();
    // The layout sizes are meant for 96 DPI: a length of 100 becomes 150 at 144 DPI.
    const int w = MulDiv(kFormWidth, static_cast<int>(dpi), 96);
    const int h = MulDiv(kFormHeight, static_cast<int>(dpi), 96);
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    // No title bar and no border; the caption shows on the taskbar button only.
    if (!Create(kCaption, WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX,
                WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, x, y, w, h, nullptr, nullptr))
        return false;
    ShowWindow(m_hwnd, showCommand);
    UpdateWindow(m_hwnd);
    return true;
}

bool TfrmMain::FormCreate() {
    if (!controls_.Create(m_hwnd, ScreenDpi())) return false;
    controls_.Panel(IDC_pnlTop)->OnMouseDown = [this] {
        if (closing_) return;
        HandlerScope scope(*this);  // the system's move loop processes messages
        pnlTopMouseDown();
    };

    pmLog_ = CreatePopupMenu();
    AppendMenuW(pmLog_, MF_STRING, IDM_Clearlist1, kClearListText);

    controls_.SetText(IDC_lVersion, OwnVersionText());
    tmrClockTimer();
    TabCtrl_SetCurSel(controls_.Hwnd(IDC_pcMenu), 0);
    controls_.ShowPage(IDC_pcMenu, 0);
    SetupLogList();
    if (!log_.Attach(controls_.Hwnd(IDC_lbLog))) return false;
    result_.OnSave = [this] { SaveResultImage(); };
    UpdatePages();
    UpdateScenarioButtons();
    // Plug and unplug notices from the start (the scanner library is loaded
    // with KLIX_PD); without the library the status says what is missing.
    extras_.WatchDevices(m_hwnd);
    if (!extras_.ScannerLibraryFileExists()) {
        notice_ = DiagnoseLibrary().status;
        libraryNotice_ = true;
    }
    SetState(ToolState::Ready, nullptr);
    SetTimer(m_hwnd, tmrClock, kClockInterval, nullptr);
    return true;
}

// Both values are in pixels, so this runs again after a DPI change. A list box does not work out
// its own horizontal extent; without one it would not scroll sideways to long entries.
void TfrmMain::SetupLogList() {
    const HWND lb = controls_.Hwnd(IDC_lbLog);
    SendMessageW(lb, LB_SETITEMHEIGHT, 0, controls_.Scale(kLogLineHeight));
    SendMessageW(lb, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(controls_.Scale(kLogScrollExtent)), 0);
}

bool TfrmMain::FormCloseQuery() {
    if (closing_) return true;
    // The second button is the default, so pressing Enter at once answers No. A box that cannot be
    // shown returns 0 and also counts as No.
    return MessageBoxW(m_hwnd, kCloseText, kCloseCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Nothing resets closing_. From here on clicks and check ticks are ignored, and the last
// HandlerScope to end destroys the window.
void TfrmMain::FormClose() { closing_ = true; }

void TfrmMain::RequestClose() {
    if (questionOpen_) {
        // One question at a time: a second request (the taskbar, "X" again)
        // brings the open question forward instead of stacking another.
        EnumThreadWindows(GetCurrentThreadId(), RaiseQuestionProc, 0);
        return;
    }
    if (!closing_) {
        // The message box runs its own message loop, so another WM_CLOSE can arrive before
        // FormCloseQuery returns; the flag catches it.
        questionOpen_ = true;
        const bool yes = FormCloseQuery();
        questionOpen_ = false;
        if (!yes) return;
        FormClose();
    }
    if (handlerDepth_ > 0) {
        AbandonRunningCall();  // the window ends when that handler returns
        return;
    }
    // Reached only when no handler is running, for example on a close from the taskbar while the
    // tool is idle.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

void TfrmMain::AbandonRunningCall() {
    // Stopped first, so that no further check ticks are generated while the running call winds
    // down.
    StopCheckTimer();
    SetState(ToolState::Closing, nullptr);
    // Without a waiting picture, as with a plain Exit click, there is nothing to give up.
    // abandoned_ keeps repeated close requests from freezing the grabber a second time.
    if (abandoned_ || pictureWaits_ == 0) return;
    abandoned_ = true;
    // A picture that is late or never comes is given up: the library ends its
    // wait at its next poll. Closing the scanner stays with the library's
    // unload when the program ends.
    AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze());
}

// Sent, not posted, so RequestClose runs inside this click's HandlerScope. It therefore finds
// handlerDepth_ at 1 or more and leaves the destruction to the end of the scope.
void TfrmMain::btnExitClick() { SendMessageW(m_hwnd, WM_CLOSE, 0, 0); }

void TfrmMain::pnlTopMouseDown() {
    // Let the system move the window with the mouse until the button is released.
    ReleaseCapture();
    // HTCAPTION in the low bits tells the system that the move starts by dragging the caption. The
    // call returns when the drag is over.
    SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void TfrmMain::tmrClockTimer() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    controls_.SetText(IDC_lbTime, ClockText(t));
    ShowWaitTime();
}

void TfrmMain::Clearlist1Click() { log_.Clear(); }

// Starting it while it already runs replaces the timer under the same id; a second one is not
// added.
void TfrmMain::StartCheckTimer() { SetTimer(m_hwnd, tmrCheck, kCheckInterval, nullptr); }

// KillTimer leaves a WM_TIMER that is already queued, which is why HandleMessage also checks
// closing_ before a check tick.
void TfrmMain::StopCheckTimer() { KillTimer(m_hwnd, tmrCheck); }

void TfrmMain::SetNotice(const std::wstring& notice) {
    notice_ = notice;
    SetState(state_, stateCall_);
}

void TfrmMain::SetState(ToolState state, const wchar_t* call) {
    state_ = state;
    stateCall_ = call;
    if (!m_hwnd) return;
    controls_.SetText(IDC_lblState,
                      state == ToolState::Ready && !notice_.empty() ? notice_ : StateText(state, call));
    // Shown now: a Busy call does not process messages.
    UpdateWindow(controls_.Hwnd(IDC_lblState));
    RefreshCursor();
}

// Null means that the state imposes no cursor, and WM_SETCURSOR then leaves the choice to the
// controls.
HCURSOR TfrmMain::StateCursor() const {
    switch (state_) {
    case ToolState::Ready:
        return nullptr;
    case ToolState::PictureWait:  // busy, but the window still takes clicks
        return LoadCursorW(nullptr, IDC_APPSTARTING);
    case ToolState::Busy:
    case ToolState::Closing:
        return LoadCursorW(nullptr, IDC_WAIT);
    }
    return nullptr;
}

// Windows asks for a cursor when the mouse moves. A state change under a resting mouse would keep
// the old cursor, so this repeats the question: first the hit test, then WM_SETCURSOR with its
// answer.
void TfrmMain::RefreshCursor() const {
    POINT pt;
    if (!m_hwnd || !GetCursorPos(&pt)) return;
    const HWND under = WindowFromPoint(pt);
    if (!under || (under != m_hwnd && !IsChild(m_hwnd, under))) return;
    if (GetWindowThreadProcessId(under, nullptr) != GetCurrentThreadId()) {
        // A window of another thread (a scanner library's own) is not asked.
        SetCursor(StateCursor() ? StateCursor() : LoadCursorW(nullptr, IDC_ARROW));
        return;
    }
    // The position travels as two 16-bit halves; the casts keep the bit pattern of negative
    // coordinates, which occur on monitors left of or above the primary one.
    const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under), MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
}

void TfrmMain::BlockDuringPicture(bool blocked) {
    for (const int id : kBlockedDuringPicture) controls_.Block(id, blocked);
}

void TfrmMain::AddLog(const std::wstring& text, const std::wstring& note, bool cycle) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    // Painted now, in one piece: the next call of the same handler may block.
    log_.Append(LogEntry(LogPrefix(t), text, note, cycle));
}

void TfrmMain::AddCall(const wchar_t* callText, short result) { AddCall(callText, result, results::ResultMeaning(result)); }

void TfrmMain::AddCall(const wchar_t* callText, short result, const std::wstring& note) {
    AddLog(CallEntry(callText, result), note);
}

short TfrmMain::Noted(Call call, short result) {
    view_.Note(call, result);
    UpdatePages();
    return result;
}

void TfrmMain::UpdatePages() {
    const PageButtons b = ButtonsFor(view_);
    controls_.Enable(IDC_btnMAIN_Init, b.mainInit);
    controls_.Enable(IDC_btnMAIN_Exit, b.mainExit);
    controls_.Enable(IDC_btnFINGER_Init, b.fingerInit);
    controls_.Enable(IDC_btnFINGER_takePicture, b.fingerPicture);
    controls_.Enable(IDC_btnFINGER_Exit, b.fingerExit);
    controls_.Enable(IDC_btnPALM_Init, b.palmInit);
    controls_.Enable(IDC_btnPALM_takePicture, b.palmPicture);
    controls_.Enable(IDC_btnPALM_Exit, b.palmExit);
}

bool TfrmMain::TypedValue(const TypedField& field, int editId, int* value) {
    const std::wstring text = controls_.Text(editId);
    std::wstring refusal;
    if (CheckTyped(field, text, value, &refusal)) return true;
    AddLog(std::wstring(L"입력값 거부 (value refused) : ") + field.korean + L" (" + field.english + L") \"" + text +
           L"\"");
    MessageBoxOk(refusal.c_str(), MB_ICONWARNING);
    return false;
}

void TfrmMain::CallQuadrangle(int inset, int visible) {
    RECT rc = {};
    GetWindowRect(controls_.Hwnd(IDC_pnlPreview), &rc);
    // The last pixel of a width W is W - 1. With a panel of 400 by 300 and an inset of 2, right is
    // 397 and bottom 297; the corners then run clockwise from the top left.
    const int right = rc.right - rc.left - 1 - inset, bottom = rc.bottom - rc.top - 1 - inset;
    AddCall(L"NTGTEN_GRABBER_overlayQuadrangle() : ",
            NTGTEN_GRABBER_overlayQuadrangle(inset, inset, right, inset, right, bottom, inset, bottom, visible,
                                             kGreen, kLineWidth));
}

// While the box is open its owner window is disabled, so WM_COMMAND drops button clicks, but
// timers go on ticking.
void TfrmMain::MessageBoxOk(const wchar_t* text, UINT icon) { MessageBoxW(m_hwnd, text, L"알림", MB_OK | icon); }

void TfrmMain::OutOfMemory() { MessageBoxW(m_hwnd, kOutOfMemoryText, kErrorCaption, MB_OK | MB_ICONERROR); }

void TfrmMain::DrawItem(const DRAWITEMSTRUCT& di) {
    const ControlDef* row = controls_.Row(static_cast<int>(di.CtlID));
    if (!row) return;
    switch (di.CtlID) {
    case IDC_Shape1:
        DrawShape(di.hDC, di.rcItem, row->bg, row->fg);
        break;
    case IDC_imgProduct:
        DrawProductPicture(di.hDC, di.rcItem, row->bg);
        break;
    case IDC_imgCopyright_W:
        DrawCopyrightPicture(di.hDC, di.rcItem, row->bg);
        break;
    case IDC_btnExit: {
        // Flat: the panel's colour, a little lighter while pressed.
        const bool pressed = (di.itemState & ODS_SELECTED) != 0;
        const COLORREF bg = pressed ? RGB(40, 120, 210) : row->bg;
        FillRect(di.hDC, &di.rcItem, controls_.Brush(bg));
        const HGDIOBJ old = SelectObject(di.hDC, controls_.Font(row->font));
        SetTextColor(di.hDC, row->fg);
        SetBkMode(di.hDC, TRANSPARENT);
        RECT rc = di.rcItem;
        DrawTextW(di.hDC, row->text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(di.hDC, old);
        // Reached with the keyboard: a dotted frame says so.
        if (di.itemState & ODS_FOCUS) {
            RECT focus = di.rcItem;
            InflateRect(&focus, -3, -3);
            DrawFocusRect(di.hDC, &focus);
        }
        break;
    }
    }
}

LRESULT TfrmMain::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE:
        return FormCreate() ? 0 : -1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        if (!control) {
            if (id == IDM_Clearlist1) Clearlist1Click();
            return 0;
        }
        // A disabled control cannot be clicked, whatever sends it BM_CLICK;
        // nor can any while a modal box of the window is open (the window is
        // disabled then) or once the window is closing.
        if (HIWORD(wParam) != BN_CLICKED || !IsWindowEnabled(control)) return 0;
        if (!IsWindowEnabled(m_hwnd) || closing_) return 0;
        HandlerScope scope(*this);
        for (const ClickHandler& h : kClickHandlers) {
            if (h.id == id) {
                (this->*h.handler)();
                break;
            }
        }
        return 0;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->idFrom == IDC_pcMenu && hdr->code == TCN_SELCHANGE)
            controls_.ShowPage(IDC_pcMenu, TabCtrl_GetCurSel(hdr->hwndFrom));
        return 0;
    }
    case WM_DRAWITEM:
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (const HBRUSH brush = controls_.CtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == controls_.Hwnd(IDC_lbLog)) {
            POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (lParam == -1) {  // from the keyboard: at the list's corner
                RECT rc;
                GetWindowRect(controls_.Hwnd(IDC_lbLog), &rc);
                pt = {rc.left, rc.top};
            }
            HandlerScope scope(*this);  // the menu's loop processes messages
            TrackPopupMenu(pmLog_, TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, 0, m_hwnd, nullptr);
        }
        return 0;
    case WM_TIMER:
        if (wParam == tmrClock) tmrClockTimer();
        if (wParam == tmrCheck && !closing_) {
            HandlerScope scope(*this);
            tmrCheckTimer();
        }
        return 0;
    case WM_SETCURSOR:
        // Busy: the state's cursor over the whole window (the controls ask
        // their parents first); otherwise each control shows its own.
        if (const HCURSOR busy = StateCursor()) {
            SetCursor(busy);
            return TRUE;
        }
        if (reinterpret_cast<HWND>(wParam) != m_hwnd) return FALSE;
        break;
    case KlixExtras::kDeviceCountMessage:
        DeviceCountChanged(static_cast<int>(wParam), lParam != 0);
        return 0;
    case WM_CLOSE:
        RequestClose();
        return 0;
    case WM_DPICHANGED: {
        controls_.Layout(HIWORD(wParam));
        SetupLogList();
        const RECT* rc = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(m_hwnd, nullptr, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(m_hwnd, tmrClock);
        KillTimer(m_hwnd, tmrCheck);
        extras_.StopWatching();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(m_hwnd, uMsg, wParam, lParam);
}

}  // namespace tool
