// TfrmMain: the one window of the test tool. Its function pages call the
// NTGTEN interface one function at a time and log each result; its first
// page runs the scripted one-finger rolled capture and a four-finger flat
// one. Beside the calls it shows what happened: what each failing result
// means, the scanner leaving and coming back, the picture it waits for, and
// the result image (TfrmResult).
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "NTGTEN_API.h"
#include "base_window.h"
#include "klix_extras.h"
#include "library_view.h"
#include "log_list.h"
#include "log_text.h"
#include "result_image.h"
#include "result_window.h"
#include "ui_controls.h"

namespace tool {

struct TypedField;

// Why no scanner can be found when it is the scanner library's fault.
struct LibraryDiagnosis {
    std::wstring line;    // for the log entry: what and where
    std::wstring status;  // short, for the status panel
    std::wstring box;     // the operator's message: what is wrong, where the file must be
    bool Found() const { return !line.empty(); }
};

// The FINGER and PALM pages differ only in these values.
struct FamilyDef {
    NTGTEN_RESULT(WINAPI* init)(HWND, int, int, int, int, short*, short*, short*, short*);
    NTGTEN_RESULT(WINAPI* takePicture)(unsigned char*, int);
    NTGTEN_RESULT(WINAPI* exit)();
    const wchar_t* initText;
    const wchar_t* pictureText;
    const wchar_t* exitText;
    const wchar_t* pictureName;  // shown while the picture call waits
    const wchar_t* familyName;   // names a saved image
    int showOverlays;
    int btnInit, btnTakePicture, btnExit;
    Call initCall, exitCall;
    WaitFor waitFor;
    int btnCancel, lblWait;  // the page's cancel button and wait text
    int edtContrast;
    NTGTEN_RESULT(WINAPI* optimizeContrast)(unsigned char);
    const wchar_t* optimizeText;
};

extern const FamilyDef kFingerFamily;
extern const FamilyDef kPalmFamily;

// The two scenario groups of the first page differ only in these values.
enum class ScenarioState { Idle, Live, Captured };
struct ScenarioDef {
    int btnBegin, btnCapture, btnEnd, btnOptimize, btnCancel;
    int fixedJob;              // 0: the job typed on the GRABBER page, chosen after live
    const wchar_t* jobText;    // call text of Step 1's job
    const wchar_t* guideText;  // the red guidance text on the preview
    int index;                 // its place in TfrmMain::groups_
};

extern const ScenarioDef kRollScenario;
extern const ScenarioDef kFlatScenario;

class TfrmMain : public BaseWindow<TfrmMain> {
public:
    TfrmMain();
    ~TfrmMain() override;

    // Creates the window centred on the screen and shows it.
    bool Open(int showCommand);
    // The result image window, for the message loop's keyboard handling.
    HWND ResultWindow() const { return result_.Window(); }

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

    // Where a picture call was asked from: the cancel button and the wait
    // text of that page or group.
    struct PictureOrigin {
        int btnCancel;
        int lblWait;
        WaitFor waitFor;
        bool narrow;  // the wait text goes on three lines
    };

    // A blocking call (Busy) or a picture call (PictureWait) in progress:
    // status text and cursor for the tester; during a picture wait the
    // controls that would start a second picture or draw the guides again
    // are held off, and the page it came from shows how long it has waited
    // and offers to cancel it.
    class BusyScope {
    public:
        BusyScope(TfrmMain& form, ToolState state, const wchar_t* call, const PictureOrigin* origin = nullptr);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        TfrmMain& form_;
        ToolState state_;
        ToolState oldState_;
        const wchar_t* oldCall_;
        const PictureOrigin* oldOrigin_;
        DWORD oldStart_;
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
    // The scanner library's plug notice: the count now, and whether the
    // scanner that was open left.
    void DeviceCountChanged(int count, bool openScannerLeft);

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
    // Every cancel button: gives the waiting picture up.
    void PictureCancelClick();

    // Scenario page (uFrmMain_scenario.cpp)
    void btnAEO_BeginClick();
    void btnAEO_CaptureClick();
    void btnAEO_EndClick();
    void btnOptimizeRollClick();
    void btnOptimizeFlatClick();
    void btnFlat_BeginClick();
    void btnFlat_CaptureClick();
    void btnFlat_EndClick();
    void ScenarioBegin(const ScenarioDef& s);
    void ScenarioCapture(const ScenarioDef& s);
    void ScenarioEnd(const ScenarioDef& s);
    void SetScenario(const ScenarioDef& s, ScenarioState state);
    void UpdateScenarioButtons();

    // Shared steps
    void FamilyInit(const FamilyDef& f);
    void FamilyTakePicture(const FamilyDef& f);
    void FamilyExit(const FamilyDef& f);
    void FamilyOptimizeContrast(const FamilyDef& f);
    // Calls the family's Init with the preview panel, logs it, returns its result.
    short CallInit(const FamilyDef& f, InitOutputs& out);
    // The picture call of a page or a scenario, with its wait shown on the
    // page it came from; logs it and shows the result image. False when no
    // call was made (no memory for the buffer).
    bool TakePicture(const FamilyDef& f, const PictureOrigin& origin, short* result);
    // Before NTGTEN_MAIN_Exit: the families still initialised end first, so
    // that the next Init after the next MAIN_Init makes a new preview.
    void EndFamiliesBeforeClose();
    // NTGTEN_MAIN_Init and NTGTEN_MAIN_Exit with what follows them here.
    short CallMainInit();
    short CallMainExit();
    // NTGTEN_MAIN_CheckDevice with its entry; a failure's entry says why
    // when the scanner library is missing.
    short CallCheckDevice(const wchar_t* callText);
    // Replaces g_ResultImage after an Init that wrote its outputs; keeps it otherwise.
    bool RenewResultImage(const InitOutputs& out);
    // Makes sure a buffer exists before a picture call.
    bool EnsureResultImage();
    void MessageBoxOk(const wchar_t* text, UINT icon);
    void OutOfMemory();
    // The value typed in an edit box, or false after the message saying why
    // it is not sent.
    bool TypedValue(const TypedField& field, int editId, int* value);
    // Why no scanner can be found when it is the scanner library: missing or
    // not loadable; nothing found when the library is there.
    LibraryDiagnosis DiagnoseLibrary();
    // The result image of a picture call, in the result window.
    void ShowResultImage(const ResultImage& image, short result, const wchar_t* call, const wchar_t* family);
    void SaveResultImage();

    void AddLog(const std::wstring& text, const std::wstring& note = std::wstring(), bool cycle = false);
    void AddCall(const wchar_t* callText, short result);
    void AddCall(const wchar_t* callText, short result, const std::wstring& note);
    // A call of the MAIN, FINGER or PALM family, noted in the library's view.
    short Noted(Call call, short result);
    void UpdatePages();
    // The quadrangle inset `inset` pixels into the preview panel's outer
    // size, logged: (inset, inset) to (W - 1 - inset, H - 1 - inset).
    void CallQuadrangle(int inset, int visible);
    void SetupLogList();
    void DrawItem(const DRAWITEMSTRUCT& di);
    void StartCheckTimer();
    void StopCheckTimer();
    void SetState(ToolState state, const wchar_t* call);
    // A lasting message in the status panel while the tool is ready
    // (the scanner left, the scanner library is missing); empty clears it.
    void SetNotice(const std::wstring& notice);
    void ShowWaitTime();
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
    const PictureOrigin* waitOrigin_ = nullptr;  // the page of the picture waiting
    DWORD waitStart_ = 0;                        // when it began (GetTickCount)

    KlixExtras extras_;
    LibraryView view_;
    TfrmResult result_;
    ScenarioState groups_[2] = {ScenarioState::Idle, ScenarioState::Idle};
    std::wstring notice_;
    bool libraryNotice_ = false;  // notice_ says the scanner library is missing
    std::wstring openName_;  // serial text of the scanner NTGTEN_MAIN_Init opened
    int lastCount_ = -1;     // scanners attached at the last plug notice; -1 none yet
};

}  // namespace tool
