// The scripted captures of the first page, one group each: the one-finger
// rolled capture and the four-finger flat one. Step 1 opens the scanner and
// starts the live preview with its guides, Step 2 takes the picture, Step 3
// closes everything. No step looks at a result; the values typed on the
// other pages that a step sends are checked before its first call.
#include "control_ids.h"
#include "edit_values.h"
#include "text_block.h"
#include "uFrmMain.h"

namespace tool {
namespace {

constexpr double kScaleFactor = 0.99667;
constexpr uint32_t kRed = 255;  // 0x00BBGGRR
constexpr UINT kKoreanCodePage = 949;

NTGTEN_TEXT_BLOCK ScenarioTextBlock(const wchar_t* text) {
    const std::string bytes = ToCodePage(text, kKoreanCodePage, sizeof(NTGTEN_TEXT_BLOCK::text) - 1);
    return MakeTextBlock(10, 10, bytes, 16, "Tahoma", 1, kRed);
}

NTGTEN_TEXT_BLOCK BlankText() { return ScenarioTextBlock(L"  "); }

struct GroupButtons {
    bool begin, capture, end, optimize;
};

// The states of a group's steps (the cancel button follows its picture).
GroupButtons ButtonsOf(ScenarioState state) {
    switch (state) {
    case ScenarioState::Idle:
        return {true, false, false, false};
    case ScenarioState::Live:
        return {false, true, false, true};
    case ScenarioState::Captured:
        return {false, false, true, false};
    }
    return {false, false, false, false};
}

}  // namespace

// "Right hand, first finger", with its trailing blank: 19 bytes in code page
// 949. The roll group chooses the job typed on the GRABBER page after the
// live start, so that the job sets the LEDs and the result's canvas.
const ScenarioDef kRollScenario = {IDC_btnAEO_Begin,    IDC_btnAEO_Capture, IDC_btnAEO_End,
                                   IDC_btnOptimizeRoll, IDC_btnAEO_Cancel,  0,
                                   L"NTGTEN_GRABBER_JobKind() : ", L"오른손첫번째손가락 ", 0};
// "Right hand, four fingers": the right four-finger slap (job 13), chosen
// before the live start so that the capture itself is a four-finger one.
const ScenarioDef kFlatScenario = {IDC_Button9,         IDC_Button12,       IDC_Button13,
                                   IDC_btnOptimizeFlat, IDC_btnFlat_Cancel, 13,
                                   L"NTGTEN_GRABBER_JobKind(13) : ", L"오른손 네손가락 ", 1};

void TfrmMain::btnAEO_BeginClick() { ScenarioBegin(kRollScenario); }
void TfrmMain::btnAEO_CaptureClick() { ScenarioCapture(kRollScenario); }
void TfrmMain::btnAEO_EndClick() { ScenarioEnd(kRollScenario); }
void TfrmMain::btnFlat_BeginClick() { ScenarioBegin(kFlatScenario); }
void TfrmMain::btnFlat_CaptureClick() { ScenarioCapture(kFlatScenario); }
void TfrmMain::btnFlat_EndClick() { ScenarioEnd(kFlatScenario); }

void TfrmMain::ScenarioBegin(const ScenarioDef& s) {
    int key = 0, job = s.fixedJob;
    if (!TypedValue(kKeyField, IDC_Edit4, &key)) return;
    if (!s.fixedJob && !TypedValue(kJobKindField, IDC_Edit1, &job)) return;
    const auto chooseJob = [&] { AddCall(s.jobText, NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(job))); };
    CallCheckDevice(L"NTGTEN_MAIN_CheckDevice(true) : ");
    CallMainInit();
    CallCheckDevice(L"NTGTEN_MAIN_CheckDevice(true) : ");
    InitOutputs out;
    CallInit(kFingerFamily, out);
    if (!RenewResultImage(out)) return;
    AddCall(L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : ",
            NTGTEN_FINGER_setDisplayScalFactors(kScaleFactor, kScaleFactor));
    AddCall(L"NTGTEN_KEYPAD_setActiveKey() : ", NTGTEN_KEYPAD_setActiveKey(static_cast<unsigned char>(key)));
    if (s.fixedJob) chooseJob();
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
    if (!s.fixedJob) chooseJob();
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(ScenarioTextBlock(s.guideText)));
    CallQuadrangle(2, 1);  // the guide
    StartCheckTimer();
    SetScenario(s, ScenarioState::Live);
}

void TfrmMain::ScenarioCapture(const ScenarioDef& s) {
    // No live or keypad poll may run inside the picture's wait.
    StopCheckTimer();
    // Off before the picture call: a second click inside the wait would start
    // a second picture request inside the first.
    controls_.Enable(s.btnCapture, false);
    AddCall(L"NTGTEN_KEYPAD_setActiveKey(23) : ", NTGTEN_KEYPAD_setActiveKey(23));
    // The page's wait text stands beside the groups, where it has room for lines only.
    const PictureOrigin origin = {s.btnCancel, IDC_lblAEO_Wait, WaitFor::Finger, true};
    short r = 0;
    if (!TakePicture(kFingerFamily, origin, &r)) {
        controls_.Enable(s.btnCapture, true);
        return;
    }
    // Closed during the wait: the picture was given up and the program ends
    // when this handler returns; nothing more is asked of the library.
    if (closing_) return;
    AddCall(L"NTGTEN_GRABBER_JobKind(1) : ", NTGTEN_GRABBER_JobKind(1));
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(BlankText()));
    CallQuadrangle(1, 0);  // hides the guide
    AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze());
    AddCall(L"NTGTEN_KEYPAD_setActiveKey(0) : ", NTGTEN_KEYPAD_setActiveKey(0));
    SetScenario(s, ScenarioState::Captured);
}

void TfrmMain::ScenarioEnd(const ScenarioDef& s) {
    AddCall(L"NTGTEN_GRABBER_freeze() : ", NTGTEN_GRABBER_freeze());
    AddCall(L"NTGTEN_FINGER_exit() : ", Noted(Call::FingerExit, NTGTEN_FINGER_exit()));
    g_ResultImage.reset();
    // A PALM family initialised from its page ends too before the close.
    EndFamiliesBeforeClose();
    CallMainExit();
    SetScenario(s, ScenarioState::Idle);
}

void TfrmMain::btnOptimizeRollClick() {
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(ScenarioTextBlock(kRollScenario.guideText)));
    CallQuadrangle(2, 1);  // the guide
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
}

// The four-finger group's: both contrasts automatic, then the group's own
// guides again and the live start.
void TfrmMain::btnOptimizeFlatClick() {
    AddCall(L"NTGTEN_PALM_optimizeContrast(2) : ", NTGTEN_PALM_optimizeContrast(2));
    AddCall(L"NTGTEN_FINGER_optimizeContrast(2) : ", NTGTEN_FINGER_optimizeContrast(2));
    AddCall(L"NTGTEN_GRABBER_overlayText() : ", NTGTEN_GRABBER_overlayText(ScenarioTextBlock(kFlatScenario.guideText)));
    CallQuadrangle(2, 1);
    AddCall(L"NTGTEN_GRABBER_live() : ", NTGTEN_GRABBER_live());
}

void TfrmMain::SetScenario(const ScenarioDef& s, ScenarioState state) {
    groups_[s.index] = state;
    UpdateScenarioButtons();
}

// Each group follows its own steps; a group starts only while the other
// one is idle (both use the FINGER family and the one scanner).
void TfrmMain::UpdateScenarioButtons() {
    for (const ScenarioDef* s : {&kRollScenario, &kFlatScenario}) {
        const GroupButtons b = ButtonsOf(groups_[s->index]);
        const bool otherIdle = groups_[1 - s->index] == ScenarioState::Idle;
        controls_.Enable(s->btnBegin, b.begin && otherIdle);
        controls_.Enable(s->btnCapture, b.capture);
        controls_.Enable(s->btnEnd, b.end);
        controls_.Enable(s->btnOptimize, b.optimize);
    }
}

}  // namespace tool
