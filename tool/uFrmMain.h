// TfrmMain: the one window of the test tool. Its function pages call the
// NTGTEN interface one function at a time and log each result; its first
// page runs the scripted one-finger rolled capture.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "NTGTEN_API.h"
#include "base_window.h"
#include "log_list.h"
#include "log_text.h"
#include "result_image.h"
#include "ui_controls.h"

namespace tool {

// The FINGER and PALM pages differ only in these values.
struct FamilyDef {
    NTGTEN_RESULT(WINAPI* init)(HWND, int, int, int, int, short*, short*, short*, short*);
    NTGTEN_RESULT(WINAPI* takePicture)(unsigned char*, int);
    NTGTEN_RESULT(WINAPI* exit)();
    const wchar_t* initText;
    const wchar_t* pictureText;
    const wchar_t* exitText;
    const wchar_t* pictureName;  // shown while the picture call waits
    int showOverlays;
    int btnInit, btnTakePicture, btnExit;
    bool exitNeedsSuccess;  // FINGER: buttons and buffer follow a successful exit only
};

extern const FamilyDef kFingerFamily;
extern const FamilyDef kPalmFamily;

class TfrmMain : public BaseWindow<TfrmMain> {
public:
    TfrmMain();
    ~TfrmMain() override;

    // Creates the window centred on the screen and shows it.
    bool Open(int showCommand);

protected:
    PCWSTR ClassName() const override;
    void PrepareClass(WNDCLASSEXW& wc) const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // Counts a running handler. The window is destroyed only when no handler
    // runs any more: a close accepted inside a call's wait (whose message
    // processing runs the close question) ends the program once that call
    // has returned, so no handler ever goes on against a destroyed window.
    class HandlerScope {
    public:
        explicit HandlerScope(TfrmMain& form);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        TfrmMain& form_;
    };

    // A blocking call (Busy) or a picture call (PictureWait) in progress:
    // status text and cursor for the tester; during a picture wait the
    // controls that would start a second picture or draw the guides again
    // are held off.
    class BusyScope {
    public:
        BusyScope(TfrmMain& form, ToolState state, const wchar_t* call);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TfrmMain& form_;
        ToolState state_;
        ToolState oldState_;
        const wchar_t* oldCall_;
    };

    using Handler = void (TfrmMain::*)();
    struct ClickHandler {
        int id;
        Handler handler;
    };
    static const ClickHandler kClickHandlers[];

    // Window events
    bool FormCreate();
    // WM_CLOSE: the close question (one at a time), then the end of the
    // window, at once or when the running handler returns.
    void RequestClose();
    // A close was accepted while a handler runs: the picture it waits for is
    // abandoned, nothing more is started.
    void AbandonRunningCall();
    bool FormCloseQuery();
    void FormClose();
    void btnExitClick();
    void pnlTopMouseDown();
    void tmrClockTimer();
    void tmrCheckTimer();
    void Clearlist1Click();

    // MAIN, FINGER, PALM, GRABBER and KEYPAD pages (uFrmMain_functions.cpp)
    void btnMAIN_InitClick();
    void btnMAIN_ExitClick();
    void btnMAIN_CheckDeviceClick();
    void btnFINGER_InitClick();
    void btnFINGER_takePictureClick();
    void btnFINGER_ExitClick();
    void btnFINGER_setDisplayScalFactorsClick();
    void btnFINGER_optimizeContrastClick();
    void btnPALM_InitClick();
    void btnPALM_takePictureClick();
    void btnPALM_ExitClick();
    void btnPALM_setDisplayScalFactorsClick();
    void btnPALM_optimizeContrastClick();
    void btnGRABBER_liveClick();
    void btnGRABBER_freeClick();
    void btnGRABBER_JobKindClick();
    void btnGRABBER_overlayTextClick();
    void btnGRABBER_overlayQuadrangleClick();
    void btnGRABBER_overlayCrossClick();
    void btnStartTimerClick();
    void btnStopTimerClick();
    void btnKEYPAD_setActiveKeyClick();
    void btnKEYPAD_getActualStateClick();

    // Scenario page (uFrmMain_scenario.cpp)
    void btnAEO_BeginClick();
    void btnAEO_CaptureClick();
    void btnAEO_EndClick();
    void btnOptimizeRollClick();
    void btnOptimizeFlatClick();

    // Shared steps
    void FamilyInit(const FamilyDef& f);
    void FamilyTakePicture(const FamilyDef& f);
    void FamilyExit(const FamilyDef& f);
    // Calls the family's Init with the preview panel, logs it, returns its result.
    short CallInit(const FamilyDef& f, InitOutputs& out);
    // Replaces g_ResultImage after an Init that wrote its outputs; keeps it otherwise.
    bool RenewResultImage(const InitOutputs& out);
    // Makes sure a buffer exists before a picture call.
    bool EnsureResultImage();
    void MessageBoxOk(const wchar_t* text, UINT icon);
    void OutOfMemory();

    void AddLog(const std::wstring& text);
    void AddCall(const wchar_t* callText, short result);
    int EditInt(int id, int fallback) const;
    // The quadrangle inset `inset` pixels into the preview panel's outer
    // size, logged: (inset, inset) to (W - 1 - inset, H - 1 - inset).
    void CallQuadrangle(int inset, int visible);
    void SetupLogList();
    void DrawItem(const DRAWITEMSTRUCT& di);
    void StartCheckTimer();
    void StopCheckTimer();
    void SetState(ToolState state, const wchar_t* call);
    HCURSOR StateCursor() const;
    // Asks the window under the mouse for its cursor again.
    void RefreshCursor() const;
    // Holds off, or lets go, the controls a picture wait must not run.
    void BlockDuringPicture(bool blocked);

    ControlSet controls_;
    std::shared_ptr<ResultImage> g_ResultImage;  // result buffer handed to the picture calls
    bool closing_ = false;                       // the window has decided to close
    HMENU pmLog_ = nullptr;
    TLogList log_;
    int handlerDepth_ = 0;         // handlers running, nested inside calls' waits
    int pictureWaits_ = 0;         // picture calls waiting
    bool questionOpen_ = false;    // the close question is on the screen
    bool abandoned_ = false;       // the running call was given up for the close
    ToolState state_ = ToolState::Ready;
    const wchar_t* stateCall_ = nullptr;
};

}  // namespace tool
