// Handlers of the MAIN, FINGER, PALM, GRABBER and KEYPAD pages: each makes
// its call, logs the call text with the result, then updates the page.
#include "control_ids.h"
#include "edit_values.h"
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

// The values are matched to FamilyDef by position, so their order must follow the struct. The 0 is
// the overlay argument of the picture call, logged as FALSE; the final true makes FamilyExit stop
// when the exit call fails.
const FamilyDef kFingerFamily = {
    NTGTEN_FINGER_Init,
    NTGTEN_FINGER_takePicture,
    NTGTEN_FINGER_exit,
    L"NTGTEN_FINGER_Init() : ",
    L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : ",
    L"NTGTEN_FINGER_exit() : ",
    L"NTGTEN_FINGER_takePicture",
    0,
    IDC_btnFINGER_Init,
    IDC_btnFINGER_takePicture,
    IDC_btnFINGER_Exit,
    true,
};

// Differs from FINGER in more than names: the picture call gets 1 for the overlays, and the exit
// resets the page whatever the call returns.
const FamilyDef kPalmFamily = {
    NTGTEN_PALM_Init,
    NTGTEN_PALM_takePicture,
    NTGTEN_PALM_exit,
    L"NTGTEN_PALM_Init() : ",
    L"NTGTEN_PALM_takePicture(g_ResultImage, TRUE) : ",
    L"NTGTEN_PALM_exit() : ",
    L"NTGTEN_PALM_takePicture",
    1,
    IDC_btnPALM_Init,
    IDC_btnPALM_takePicture,
    IDC_btnPALM_Exit,
    false,
};

// ---- shared by the FINGER and PALM pages -------------------------------

short TfrmMain::CallInit(const FamilyDef& f, InitOutputs& out) {
    // The preview panel and its client rectangle (inside the 1-pixel border).
    const HWND preview = controls_.Hwnd(IDC_pnlPreview);
    RECT rc = {};
    // A client rectangle starts at 0, 0, so right and bottom are the width and height handed to
    // the Init function.
    GetClientRect(preview, &rc);
    const short r = f.init(preview, 0, 0, rc.right, rc.bottom, &out.height, &out.width, &out.rollHeight,
                           &out.rollWidth);
    AddCall(f.initText, r);
    return r;
}

// Moves the page to its initialised state only after the call succeeded and the result buffer was
// renewed. An early return leaves the buttons as they were, so Init can be clicked again.
void TfrmMain::FamilyInit(const FamilyDef& f) {
    InitOutputs out;
    const short r = CallInit(f, out);
    // Checked apart from other errors because the user can cure it by running MAIN_Init first;
    // other failures show only in the log.
    if (r == NTGTEN_ERR_NOT_READY) {
        MessageBoxOk(kNotInitText, MB_ICONWARNING);
        return;
    }
    if (r != NTGTEN_OK) return;
    if (!RenewResultImage(out)) return;
    controls_.Enable(f.btnInit, false);
    controls_.Enable(f.btnTakePicture, true);
    controls_.Enable(f.btnExit, true);
}

void TfrmMain::FamilyTakePicture(const FamilyDef& f) {
    // The picture can be requested without sizes from an Init, so a buffer is made here if there
    // is none.
    if (!EnsureResultImage()) return;
    // Held for the whole call: an exit clicked inside the wait releases only
    // the tool's reference, never the memory the library writes into.
    const std::shared_ptr<ResultImage> image = g_ResultImage;
    short r;
    {
        // The inner block ends the wait before the result is logged: the held-off buttons are
        // released and the former state returns, unless the window is closing.
        BusyScope wait(*this, ToolState::PictureWait, f.pictureName);
        r = f.takePicture(image->Data(), f.showOverlays);
    }
    AddCall(f.pictureText, r);
}

// Example with a failed call: FINGER logs the result and keeps its buffer and buttons; PALM logs
// it too, but still drops the buffer and offers Init again.
void TfrmMain::FamilyExit(const FamilyDef& f) {
    const short r = f.exit();
    AddCall(f.exitText, r);
    if (f.exitNeedsSuccess && r != NTGTEN_OK) return;
    // Drops only the tool's reference. A picture call still waiting holds its own, and the memory
    // goes when that call's handler ends.
    g_ResultImage.reset();
    controls_.Enable(f.btnInit, true);
    controls_.Enable(f.btnTakePicture, false);
    controls_.Enable(f.btnExit, false);
}

// ---- MAIN ---------------------------------------------------------------

void TfrmMain::btnMAIN_InitClick() {
    short r;
    {
        // Busy, unlike PictureWait, blocks no buttons; it shows the state text and the wait
        // cursor, painted before the call starts.
        BusyScope busy(*this, ToolState::Busy, L"NTGTEN_MAIN_Init");
        r = NTGTEN_MAIN_Init(nullptr, 0);
    }
    AddCall(L"NTGTEN_MAIN_Init(NULL, 0) : ", r);
    // Init and Exit take turns: a success enables one and disables the other, while a failure
    // leaves both unchanged so that the call can be repeated.
    if (r != NTGTEN_OK) return;
    controls_.Enable(IDC_btnMAIN_Init, false);
    controls_.Enable(IDC_btnMAIN_Exit, true);
}

void TfrmMain::btnMAIN_ExitClick() {
    short r;
    {
        BusyScope busy(*this, ToolState::Busy, L"NTGTEN_MAIN_Exit");
        r = NTGTEN_MAIN_Exit();
    }
    AddCall(L"NTGTEN_MAIN_Exit() : ", r);
    if (r != NTGTEN_OK) return;
    controls_.Enable(IDC_btnMAIN_Init, true);
    controls_.Enable(IDC_btnMAIN_Exit, false);
}

void TfrmMain::btnMAIN_CheckDeviceClick() {
    const short r = NTGTEN_MAIN_CheckDevice(TRUE);
    AddCall(L"NTGTEN_MAIN_CheckDevice(ture) : ", r);
    // Every result other than NTGTEN_OK gets the "no scanner" message; the actual code is in the
    // log line above it.
    if (r == NTGTEN_OK) {
        MessageBoxOk(kScannerText, MB_ICONINFORMATION);
    } else {
        MessageBoxOk(kNoScannerText, MB_ICONWARNING);
    }
}

// ---- FINGER -------------------------------------------------------------

void TfrmMain::btnFINGER_InitClick() { FamilyInit(kFingerFamily); }
void TfrmMain::btnFINGER_takePictureClick() { FamilyTakePicture(kFingerFamily); }
void TfrmMain::btnFINGER_ExitClick() { FamilyExit(kFingerFamily); }

void TfrmMain::btnFINGER_setDisplayScalFactorsClick() {
    AddCall(L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_FINGER_setDisplayScalFactors(kScaleFactor, kScaleFactor));
}

void TfrmMain::btnFINGER_optimizeContrastClick() {
    const int n = EditInt(IDC_edtFINGER_ContrastMode, 2);
    // The cast keeps the low 8 bits: 2 stays 2, but 258 is also sent as 2.
    AddCall(L"NTGTEN_FINGER_optimizeContrast() : ", NTGTEN_FINGER_optimizeContrast(static_cast<unsigned char>(n)));
}

// ---- PALM ---------------------------------------------------------------

void TfrmMain::btnPALM_InitClick() { FamilyInit(kPalmFamily); }
void TfrmMain::btnPALM_takePictureClick() { FamilyTakePicture(kPalmFamily); }
void TfrmMain::btnPALM_ExitClick() { FamilyExit(kPalmFamily); }

void TfrmMain::btnPALM_setDisplayScalFactorsClick() {
    AddCall(L"NTGTEN_PALM_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_PALM_setDisplayScalFactors(kScaleFactor, kScaleFactor));
}

void TfrmMain::btnPALM_optimizeContrastClick() {
    const int n = EditInt(IDC_edtPALM_ContrastMode, 2);
    AddCall(L"NTGTEN_PALM_optimizeContrast() : ", NTGTEN_PALM_optimizeContrast(static_cast<unsigned char>(n)));
}

// ---- GRABBER ------------------------------------------------------------

void TfrmMain::btnGRABBER_liveClick() { AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live()); }

void TfrmMain::btnGRABBER_freeClick() { AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze()); }

void TfrmMain::btnGRABBER_JobKindClick() {
    const int n = EditInt(IDC_Edit1, 1);
    // The cast keeps the low 16 bits, so 65537 is sent as 1.
    AddCall(L"NTGTEN_GRABBER_JobKind() : ", NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(n)));
}

void TfrmMain::btnGRABBER_overlayTextClick() {
    // The text is converted to the system's ANSI code page and limited to one byte less than the
    // block's field, leaving room for a closing zero.
    const std::string text = ToCodePage(controls_.Text(IDC_Edit2), CP_ACP, sizeof(NTGTEN_TEXT_BLOCK::text) - 1);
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

// Runs at each check tick until the timer is stopped, adding two log lines a time. The keypad
// state itself is not used; only the result of the call is logged.
void TfrmMain::tmrCheckTimer() {
    unsigned char state = 23;
    AddCall(L"NTGTEN_KEYPAD_getActualState() : ", NTGTEN_KEYPAD_getActualState(&state));
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
}

// ---- KEYPAD -------------------------------------------------------------

void TfrmMain::btnKEYPAD_setActiveKeyClick() {
    const int n = EditInt(IDC_Edit4, 0);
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
