// The scripted one-finger rolled capture of the first page: Step 1 opens the
// scanner and starts the live preview with its guides, Step 2 takes the
// picture, Step 3 closes everything. No step looks at a result.
#include "control_ids.h"
#include "text_block.h"
#include "uFrmMain.h"

namespace tool {
namespace {

constexpr double kScaleFactor = 0.99667;
constexpr uint32_t kRed = 255;      // 0x00BBGGRR
constexpr UINT kKoreanCodePage = 949;

NTGTEN_TEXT_BLOCK ScenarioTextBlock(const wchar_t* text) {
    const std::string bytes = ToCodePage(text, kKoreanCodePage, sizeof(NTGTEN_TEXT_BLOCK::text) - 1);
    return MakeTextBlock(10, 10, bytes, 16, "Tahoma", 1, kRed);
}

// "Right hand, first finger", with its trailing blank: 19 bytes in code page 949.
NTGTEN_TEXT_BLOCK FingerText() { return ScenarioTextBlock(L"오른손첫번째손가락 "); }
NTGTEN_TEXT_BLOCK BlankText() { return ScenarioTextBlock(L"  "); }

}  // namespace

void TfrmMain::btnAEO_BeginClick() {
    AddCall(L"NTGTEN_MAIN_CheckDevice(true) : ", NTGTEN_MAIN_CheckDevice(TRUE));
    AddCall(L"NTGTEN_MAIN_Init(NULL, 0) : ", NTGTEN_MAIN_Init(nullptr, 0));
    AddCall(L"NTGTEN_MAIN_CheckDevice(true) : ", NTGTEN_MAIN_CheckDevice(TRUE));
    InitOutputs out;
    CallInit(kFingerFamily, out);
    if (!RenewResultImage(out)) return;
    AddCall(L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_FINGER_setDisplayScalFactors(kScaleFactor, kScaleFactor));
    AddCall(L"NTGTEN_KEYPAD_setActiveKey() : ",
            NTGTEN_KEYPAD_setActiveKey(static_cast<unsigned char>(EditInt(IDC_Edit4, 0))));
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
    AddCall(L"NTGTEN_GRABBER_JobKind() : ",
            NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(EditInt(IDC_Edit1, 1))));
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(FingerText()));
    CallQuadrangle(2, 1);  // the guide
    StartCheckTimer();
    controls_.Enable(IDC_btnAEO_Begin, false);
    controls_.Enable(IDC_btnAEO_Capture, true);
    controls_.Enable(IDC_btnAEO_End, false);
    controls_.Enable(IDC_btnOptimizeRoll, true);
}

void TfrmMain::btnAEO_CaptureClick() {
    // No live or keypad poll may run inside the picture's wait.
    StopCheckTimer();
    // Off before the picture call: a second click inside the wait would start
    // a second picture request inside the first.
    controls_.Enable(IDC_btnAEO_Capture, false);
    AddCall(L"NTGTEN_KEYPAD_setActiveKey(23) : ", NTGTEN_KEYPAD_setActiveKey(23));
    if (!EnsureResultImage()) {
        controls_.Enable(IDC_btnAEO_Capture, true);
        return;
    }
    const std::shared_ptr<ResultImage> image = g_ResultImage;  // alive for the whole wait
    short r;
    {
        BusyScope wait(*this, ToolState::PictureWait, L"NTGTEN_FINGER_takePicture");
        r = NTGTEN_FINGER_takePicture(image->Data(), 0);
    }
    AddCall(L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : ", r);
    // Closed during the wait: the picture was given up and the program ends
    // when this handler returns; nothing more is asked of the library.
    if (closing_) return;
    AddCall(L"NTGTEN_GRABBER_JobKind(1) : ", NTGTEN_GRABBER_JobKind(1));
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(BlankText()));
    CallQuadrangle(1, 0);  // hides the guide
    AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze());
    AddCall(L"NTGTEN_KEYPAD_setActiveKey(0) : ", NTGTEN_KEYPAD_setActiveKey(0));
    controls_.Enable(IDC_btnAEO_Capture, false);
    controls_.Enable(IDC_btnAEO_End, true);
    controls_.Enable(IDC_btnOptimizeRoll, false);
}

void TfrmMain::btnAEO_EndClick() {
    AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze());
    AddCall(L"NTGTEN_FINGER_exit() : ", NTGTEN_FINGER_exit());
    g_ResultImage.reset();
    AddCall(L"NTGTEN_MAIN_Exit() : ", NTGTEN_MAIN_Exit());
    controls_.Enable(IDC_btnAEO_Begin, true);
    controls_.Enable(IDC_btnAEO_Capture, false);
    controls_.Enable(IDC_btnAEO_End, false);
}

void TfrmMain::btnOptimizeRollClick() {
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(FingerText()));
    CallQuadrangle(2, 1);  // the guide
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
}

// Bound to the four-finger group's optimise button, which nothing enables.
void TfrmMain::btnOptimizeFlatClick() {
    AddCall(L"NTGTEN_PALM_optimizeContrast(2) : ", NTGTEN_PALM_optimizeContrast(2));
    AddCall(L"NTGTEN_FINGER_optimizeContrast(2) : ", NTGTEN_FINGER_optimizeContrast(2));
    btnOptimizeRollClick();
}

}  // namespace tool
