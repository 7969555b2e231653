// Handlers of the MAIN, FINGER, PALM, GRABBER and KEYPAD pages: each makes
// its call, logs the call text with the result, then updates the page.
#include "control_ids.h"
#include "edit_values.h"
#include "result_names.h"
#include "text_block.h"
#include "uFrmMain.h"

namespace tool {
namespace {

// The log texts of both setDisplayScalFactors handlers spell this value out, so a change here must
// be made there too.
constexpr double kScaleFactor = 0.99667;
constexpr uint32_t kGreen = 65280;  // 0x00BBGGRR
constexpr unsigned short kLineWidth = 2;

constexpr wchar_t kNotInitText[] = L"MAIN_init를 수행하지 않았습니다.\nMAIN_init를 먼저 수행해주십시오.";
constexpr wchar_t kNoScannerText[] = L"연결된 지문스캐너가 없습니다.\n지문스캐너를 먼저 연결해 주십시오.";
constexpr wchar_t kScannerText[] = L"연결된 지문스캐너가 있습니다.";

}  // namespace

const FamilyDef kFingerFamily = {
    NTGTEN_FINGER_Init,
    NTGTEN_FINGER_takePicture,
    NTGTEN_FINGER_exit,
    L"NTGTEN_FINGER_Init() : ",
    L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : ",
    L"NTGTEN_FINGER_exit() : ",
    L"NTGTEN_FINGER_takePicture",
    L"FINGER",
    0,
    IDC_btnFINGER_Init,
    IDC_btnFINGER_takePicture,
    IDC_btnFINGER_Exit,
    Call::FingerInit,
    Call::FingerExit,
    WaitFor::Finger,
    IDC_btnFINGER_Cancel,
    IDC_lblFINGER_Wait,
    IDC_edtFINGER_ContrastMode,
    NTGTEN_FINGER_optimizeContrast,
    L"NTGTEN_FINGER_optimizeContrast() : ",
};

const FamilyDef kPalmFamily = {
    NTGTEN_PALM_Init,
    NTGTEN_PALM_takePicture,
    NTGTEN_PALM_exit,
    L"NTGTEN_PALM_Init() : ",
    L"NTGTEN_PALM_takePicture(g_ResultImage, TRUE) : ",
    L"NTGTEN_PALM_exit() : ",
    L"NTGTEN_PALM_takePicture",
    L"PALM",
    1,
    IDC_btnPALM_Init,
    IDC_btnPALM_takePicture,
    IDC_btnPALM_Exit,
    Call::PalmInit,
    Call::PalmExit,
    WaitFor::Palm,
    IDC_btnPALM_Cancel,
    IDC_lblPALM_Wait,
    IDC_edtPALM_ContrastMode,
    NTGTEN_PALM_optimizeContrast,
    L"NTGTEN_PALM_optimizeContrast() : ",
};

// ---- shared by the FINGER and PALM pages -------------------------------

short TfrmMain::CallInit(const FamilyDef& f, InitOutputs& out) {
    // The preview panel and its client rectangle (inside the 1-pixel border).
    const HWND preview = controls_.Hwnd(IDC_pnlPreview);
    RECT rc = {};
    GetClientRect(preview, &rc);
    const short r = f.init(preview, 0, 0, rc.right, rc.bottom, &out.height, &out.width, &out.rollHeight,
                           &out.rollWidth);
    AddCall(f.initText, r);
    return Noted(f.initCall, r);
}

void TfrmMain::FamilyInit(const FamilyDef& f) {
    InitOutputs out;
    const short r = CallInit(f, out);
    if (r == NTGTEN_ERR_NOT_READY) {
        MessageBoxOk(kNotInitText, MB_ICONWARNING);
        return;
    }
    if (r != NTGTEN_OK) return;
    RenewResultImage(out);
}

void TfrmMain::FamilyTakePicture(const FamilyDef& f) {
    const PictureOrigin origin = {f.btnCancel, f.lblWait, f.waitFor, false};
    short r = 0;
    TakePicture(f, origin, &r);
}

void TfrmMain::FamilyExit(const FamilyDef& f) {
    const short r = Noted(f.exitCall, f.exit());
    AddCall(f.exitText, r);
    // FINGER: the buffer follows a successful exit only; PALM: any exit.
    if (f.exitCall == Call::FingerExit && r != NTGTEN_OK) return;
    g_ResultImage.reset();
}

void TfrmMain::FamilyOptimizeContrast(const FamilyDef& f) {
    int n = 0;
    if (!TypedValue(kContrastField, f.edtContrast, &n)) return;
    AddCall(f.optimizeText, f.optimizeContrast(static_cast<unsigned char>(n)));
}

// ---- MAIN ---------------------------------------------------------------

void TfrmMain::btnMAIN_InitClick() { CallMainInit(); }

void TfrmMain::btnMAIN_ExitClick() {
    EndFamiliesBeforeClose();
    CallMainExit();
}

void TfrmMain::btnMAIN_CheckDeviceClick() {
    const short r = CallCheckDevice(L"NTGTEN_MAIN_CheckDevice(true) : ");
    if (r == NTGTEN_OK) {
        MessageBoxOk(kScannerText, MB_ICONINFORMATION);
        return;
    }
    // The scanner library itself missing is not "connect a scanner".
    const LibraryDiagnosis problem = DiagnoseLibrary();
    MessageBoxOk(problem.Found() ? problem.box.c_str() : kNoScannerText, MB_ICONWARNING);
}

// ---- FINGER -------------------------------------------------------------

void TfrmMain::btnFINGER_InitClick() { FamilyInit(kFingerFamily); }
void TfrmMain::btnFINGER_takePictureClick() { FamilyTakePicture(kFingerFamily); }
void TfrmMain::btnFINGER_ExitClick() { FamilyExit(kFingerFamily); }

void TfrmMain::btnFINGER_setDisplayScalFactorsClick() {
    AddCall(L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_FINGER_setDisplayScalFactors(kScaleFactor, kScaleFactor));
}

void TfrmMain::btnFINGER_optimizeContrastClick() { FamilyOptimizeContrast(kFingerFamily); }

// ---- PALM ---------------------------------------------------------------

void TfrmMain::btnPALM_InitClick() { FamilyInit(kPalmFamily); }
void TfrmMain::btnPALM_takePictureClick() { FamilyTakePicture(kPalmFamily); }
void TfrmMain::btnPALM_ExitClick() { FamilyExit(kPalmFamily); }

void TfrmMain::btnPALM_setDisplayScalFactorsClick() {
    AddCall(L"NTGTEN_PALM_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_PALM_setDisplayScalFactors(kScaleFactor, kScaleFactor));
}

void TfrmMain::btnPALM_optimizeContrastClick() { FamilyOptimizeContrast(kPalmFamily); }

// ---- GRABBER ------------------------------------------------------------

void TfrmMain::btnGRABBER_liveClick() { AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live()); }

void TfrmMain::btnGRABBER_freeClick() { AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze()); }

void TfrmMain::PictureCancelClick() { btnGRABBER_freeClick(); }

void TfrmMain::btnGRABBER_JobKindClick() {
    int n = 0;
    if (!TypedValue(kJobKindField, IDC_Edit1, &n)) return;
    AddCall(L"NTGTEN_GRABBER_JobKind() : ", NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(n)));
}

void TfrmMain::btnGRABBER_overlayTextClick() {
    const std::wstring typed = controls_.Text(IDC_Edit2);
    std::string text;
    std::wstring refusal;
    if (!CheckOverlayText(typed, CP_ACP, sizeof(NTGTEN_TEXT_BLOCK::text) - 1, &text, &refusal)) {
        AddLog(L"입력값 거부 (value refused) : 오버레이 글자 (overlay text) \"" + typed + L"\"");
        MessageBoxOk(refusal.c_str(), MB_ICONWARNING);
        return;
    }
    const NTGTEN_TEXT_BLOCK block = MakeTextBlock(10, 10, text, 30, "Tahoma", 1, kGreen);
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(block));
}

// An inset of 1 on a panel of 400 by 300 gives the corners (1, 1) and (398, 298). An unticked box
// sends the same corners with visible 0.
void TfrmMain::btnGRABBER_overlayQuadrangleClick() { CallQuadrangle(1, controls_.Checked(IDC_cbQuadrangle) ? 1 : 0); }

void TfrmMain::btnGRABBER_overlayCrossClick() {
    RECT rc = {};
    GetWindowRect(controls_.Hwnd(IDC_pnlPreview), &rc);
    const SIZE s = {rc.right - rc.left, rc.bottom - rc.top};
    const int visible = controls_.Checked(IDC_cbCross) ? 1 : 0;
    // The centre comes from the panel's outer size by whole-number division: 401 by 300 gives
    // (200, 150).
    AddCall(L"NTGTEN_GRABBER_overlayCross() : ",
            NTGTEN_GRABBER_overlayCross(s.cx / 2, s.cy / 2, 50, 50, visible, kGreen, kLineWidth));
}

void TfrmMain::btnStartTimerClick() { StartCheckTimer(); }
void TfrmMain::btnStopTimerClick() { StopCheckTimer(); }

// Each tick's two entries are the timer's: a tick that repeats the one
// before is counted on its rows.
void TfrmMain::tmrCheckTimer() {
    unsigned char state = 23;
    const short keypad = NTGTEN_KEYPAD_getActualState(&state);
    AddLog(CallEntry(L"NTGTEN_KEYPAD_getActualState() : ", keypad), results::ResultMeaning(keypad), true);
    const short live = NTGTEN_GRABBER_live();
    AddLog(CallEntry(L"NTGTEN_GRABBER_live() : ", live), results::ResultMeaning(live), true);
}

// ---- KEYPAD -------------------------------------------------------------

void TfrmMain::btnKEYPAD_setActiveKeyClick() {
    int n = 0;
    if (!TypedValue(kKeyField, IDC_Edit4, &n)) return;
    AddCall(L"NTGTEN_KEYPAD_setActiveKey() : ", NTGTEN_KEYPAD_setActiveKey(static_cast<unsigned char>(n)));
}

void TfrmMain::btnKEYPAD_getActualStateClick() {
    // The starting value remains if the call writes nothing, and the edit field then shows 23.
    unsigned char state = 23;
    const short r = NTGTEN_KEYPAD_getActualState(&state);
    AddCall(L"NTGTEN_KEYPAD_getActualState() : ", r);
    // IDC_Edit4 is also the input of setActiveKey, so the state read here becomes the value that
    // the next setActiveKey click sends unless the user changes it.
    controls_.SetText(IDC_Edit4, std::to_wstring(static_cast<unsigned>(state)));
}

}  // namespace tool
