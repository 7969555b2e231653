// TfrmMain: the one window of the test tool. Its function pages call the
// NTGTEN interface one function at a time and log each result; its first
// page runs the scripted one-finger rolled capture.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "NTGTEN_API.h"
#include "base_window.h"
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
    using Handler = void (TfrmMain::*)();
    struct ClickHandler {
        int id;
        Handler handler;
    };
    static const ClickHandler kClickHandlers[];

    // Window events
    bool FormCreate();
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

    ControlSet controls_;
    std::shared_ptr<ResultImage> g_ResultImage;  // result buffer handed to the picture calls
    bool closing_ = false;                       // the window has decided to close
    HMENU pmLog_ = nullptr;
};

}  // namespace tool
