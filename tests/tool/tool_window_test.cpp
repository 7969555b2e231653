// The real KLIX_PD_Tool.exe in a fresh folder, driven through its window:
// layout, texts and states at start, every function page, the scripted
// rolled capture, the message boxes and the close question. Each test starts
// one tool process and makes many checks in it (closing a window under Wine
// takes a while).
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "control_ids.h"
#include "overlay_pixels.h"
#include "scenario.h"
#include "tool_driver.h"
#include "tool_steps.h"

namespace {

using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;
using klixtest::Vendor;
using namespace tooltest;

const wchar_t kNotInitText[] = L"MAIN_init를 수행하지 않았습니다.\nMAIN_init를 먼저 수행해주십시오.";
const wchar_t kScannerText[] = L"연결된 지문스캐너가 있습니다.";
const wchar_t kGuidanceCaption[] = L"회전지문 채취 안내";

// Place and size of a control in its parent's client area, in 96-dpi pixels.
RECT PlaceInParent(HWND control, int dpi) {
    RECT rc = {};
    GetWindowRect(control, &rc);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rc), 2);
    return RECT{MulDiv(rc.left, 96, dpi), MulDiv(rc.top, 96, dpi), MulDiv(rc.right - rc.left, 96, dpi),
                MulDiv(rc.bottom - rc.top, 96, dpi)};
}

int ScreenDpi() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// Controls at start: class, text, enabled, place (x, y, w, h) in the
// parent's client area. Buttons of the scenario groups are placed on the page
// at the group's place plus their place in the group.
struct ExpectedControl {
    int id;
    const wchar_t* cls;
    const wchar_t* text;  // null: not compared
    bool enabled;
    int x, y, w, h;  // w < 0: place not compared
};

const ExpectedControl kStartControls[] = {
    {IDC_pnlTop, L"TPanel", nullptr, true, 1, 1, 798, 130},
    {IDC_Shape1, L"Static", nullptr, true, 0, 97, 798, 33},
    {IDC_imgProduct, L"Static", nullptr, true, 11, 31, 300, 60},
    {IDC_lblTitle, L"Static", L"KLIX_PD Tool for KEVRA", true, 17, 101, 741, 23},
    {IDC_btnExit, L"Button", L"X", true, 738, 16, 39, 29},
    {IDC_pnlStatus, L"TPanel", nullptr, true, 1, 711, 798, 28},
    {IDC_imgCopyright_W, L"Static", nullptr, true, 17, 6, 310, 20},
    {IDC_lbTime, L"Static", nullptr, true, 611, 5, 166, 17},
    {IDC_pnlBody, L"TPanel", nullptr, true, 1, 131, 798, 580},
    {IDC_pcMenu, L"SysTabControl32", nullptr, true, 0, 0, 798, 209},
    {IDC_pnlPreview, L"TPanel", nullptr, true, 11, 217, 327, 356},
    {IDC_lbLog, L"ListBox", nullptr, true, 347, 209, 451, 371},

    {IDC_GroupBox1, L"Button", L" 일지 지문스캔 ", true, 20, 20, 273, 137},
    {IDC_btnAEO_Begin, L"Button", L"Step1. 시작", true, 39, 46, 121, 25},
    {IDC_btnAEO_Capture, L"Button", L"Step2. 취득", false, 39, 81, 121, 25},
    {IDC_btnAEO_End, L"Button", L"Step3. 종료", false, 39, 116, 121, 25},
    {IDC_btnOptimizeRoll, L"Button", L"이미지 최적화", false, 166, 81, 111, 25},
    {IDC_btnAEO_Cancel, L"Button", L"취득 취소 (Cancel)", false, 166, 116, 111, 25},
    {IDC_GroupBox2, L"Button", L" 4지 평면지문 스캔 ", true, 372, 20, 277, 137},
    {IDC_Button9, L"Button", L"Step1. 시작", true, 391, 44, 121, 25},
    {IDC_Button12, L"Button", L"Step2. 취득", false, 391, 81, 121, 25},
    {IDC_Button13, L"Button", L"Step3. 종료", false, 391, 116, 121, 25},
    {IDC_btnOptimizeFlat, L"Button", L"이미지 최적화", false, 518, 81, 111, 25},
    {IDC_btnFlat_Cancel, L"Button", L"취득 취소 (Cancel)", false, 518, 116, 111, 25},
    {IDC_lblAEO_Wait, L"Static", L"", true, 656, 30, 134, 120},

    {IDC_btnMAIN_Init, L"Button", L"MAIN_Init", true, 7, 10, 105, 25},
    {IDC_btnMAIN_Exit, L"Button", L"MAIN_Exit", false, 118, 10, 105, 25},
    {IDC_btnMAIN_CheckDevice, L"Button", L"MAIN_CheckDevice", true, 229, 10, 125, 25},

    {IDC_btnFINGER_Init, L"Button", L"FINGER_Init", true, 7, 10, 105, 25},
    {IDC_btnFINGER_takePicture, L"Button", L"FINGER_takePicture", false, 118, 10, 105, 25},
    {IDC_btnFINGER_Exit, L"Button", L"FINGER_Exit", false, 229, 10, 105, 25},
    {IDC_btnFINGER_setDisplayScalFactors, L"Button", L"FINGER_setDisplayScalFactors", true, 7, 41, 173, 25},
    {IDC_btnFINGER_optimizeContrast, L"Button", L"FINGER_optimizeContrast", true, 7, 71, 173, 25},
    {IDC_Label1, L"Static", L"Contrast(2>=)", true, 189, 79, -1, -1},
    {IDC_edtFINGER_ContrastMode, L"Edit", L"2", true, 267, 75, 65, 21},
    {IDC_btnFINGER_Cancel, L"Button", L"취소 (Cancel)", false, 340, 10, 105, 25},
    {IDC_lblFINGER_Wait, L"Static", L"", true, 452, 15, 336, 16},

    {IDC_btnPALM_Init, L"Button", L"PALM_Init", true, 7, 10, 105, 25},
    {IDC_btnPALM_takePicture, L"Button", L"PALM_takePicture", false, 118, 10, 105, 25},
    {IDC_btnPALM_Exit, L"Button", L"PALM_Exit", false, 229, 10, 105, 25},
    {IDC_btnPALM_setDisplayScalFactors, L"Button", L"PALM_setDisplayScalFactors", true, 7, 41, 173, 25},
    {IDC_btnPALM_optimizeContrast, L"Button", L"PALM_optimizeContrast", true, 7, 71, 173, 25},
    {IDC_Label4, L"Static", L"Contrast(2>=)", true, 189, 79, -1, -1},
    {IDC_edtPALM_ContrastMode, L"Edit", L"2", true, 267, 75, 65, -1},
    {IDC_btnPALM_Cancel, L"Button", L"취소 (Cancel)", false, 340, 10, 105, 25},
    {IDC_lblPALM_Wait, L"Static", L"", true, 452, 15, 336, 16},

    {IDC_btnGRABBER_live, L"Button", L"GRABBER_live", true, 7, 10, 173, 25},
    {IDC_btnGRABBER_free, L"Button", L"GRABBER_freeze", true, 190, 10, 173, 25},
    {IDC_btnGRABBER_JobKind, L"Button", L"GRABBER_JobKind", true, 7, 41, 173, 25},
    {IDC_Label3, L"Static", L"Job Kind", true, 190, 46, -1, -1},
    {IDC_Edit1, L"Edit", L"1", true, 267, 43, 65, -1},
    {IDC_btnGRABBER_overlayText, L"Button", L"GRABBER_overlayText", true, 7, 72, 173, 25},
    {IDC_Label2, L"Static", L"Overlay Text", true, 190, 78, -1, -1},
    {IDC_Edit2, L"Edit", L"오른손 엄지손가락", true, 267, 74, 121, -1},
    {IDC_btnGRABBER_overlayQuadrangle, L"Button", L"GRABBER_overlayQuadrangle", true, 7, 103, 173, 25},
    {IDC_cbQuadrangle, L"Button", L"Visible", true, 190, 107, 97, -1},
    {IDC_btnGRABBER_overlayCross, L"Button", L"GRABBER_overlayCross", true, 7, 134, 173, 25},
    {IDC_cbCross, L"Button", L"Visible", true, 190, 138, 65, -1},
    {IDC_btnStartTimer, L"Button", L"Start Timer", true, 527, 54, 173, 25},
    {IDC_btnStopTimer, L"Button", L"Stop Timer", true, 527, 85, 173, 25},

    {IDC_btnKEYPAD_setActiveKey, L"Button", L"KEYPAD_setActiveKey", true, 7, 10, 173, 25},
    {IDC_Edit4, L"Edit", L"23", true, 190, 12, 46, -1},
    {IDC_btnKEYPAD_getActualState, L"Button", L"KEYPAD_getActualState", true, 7, 41, 173, 25},
};

// Step 1 without a scanner library: every call is made, each with its
// entry; the device checks' entries say that the library is missing.
void RunStep1WithoutScanner(ToolProcess& tool) {
    const size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnAEO_Begin));
    // The check timer started at the end of Step 1 counts its ticks on two rows.
    ASSERT_TRUE(WaitForTicks(tool, from + 10, 3, 10000));
    const std::vector<std::wstring> got = Entries(tool, from, 12);
    ASSERT_EQ(got.size(), 12u);
    // The check says why no scanner can be used: no library (-10), not "none attached".
    EXPECT_EQ(Utf8(got[0]), "NTGTEN_MAIN_CheckDevice(true) : -10");
    ASSERT_EQ(got[1].rfind(L"NTGTEN_MAIN_Init(NULL, 0) : -", 0), 0u) << Utf8(got[1]);  // the failed open
    EXPECT_EQ(Utf8(got[2]), "NTGTEN_MAIN_CheckDevice(true) : -10");
    EXPECT_EQ(Utf8(got[3]), "NTGTEN_FINGER_Init() : -204");
    EXPECT_EQ(Utf8(got[4]), "NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : 0");
    EXPECT_EQ(Utf8(got[5]), "NTGTEN_KEYPAD_setActiveKey() : 0");
    EXPECT_EQ(Utf8(got[6]), "NTGTEN_GRABBER_live() : -204");
    EXPECT_EQ(Utf8(got[7]), "NTGTEN_GRABBER_JobKind() : 0");
    EXPECT_EQ(Utf8(got[8]), "NTGTEN_GRABBER_overlayText() : 0");
    EXPECT_EQ(Utf8(got[9]), "NTGTEN_GRABBER_overlayQuadrangle() : 0");
    EXPECT_EQ(Utf8(got[10]), "NTGTEN_KEYPAD_getActualState() : 0");
    EXPECT_EQ(Utf8(got[11]), "NTGTEN_GRABBER_live() : -204");
    // Shown beside the lines: what each failure means, and why no scanner.
    for (size_t i : {0u, 2u}) {
        const std::wstring shown = tool.RowShown(from + i);
        EXPECT_NE(shown.find(L"스캐너 라이브러리(IBScanUltimate.dll) 없음 (scanner library IBScanUltimate.dll not available)"),
                  std::wstring::npos)
            << Utf8(shown);
        EXPECT_NE(shown.find(L"스캐너 라이브러리 없음 (scanner library missing) : "), std::wstring::npos) << Utf8(shown);
        EXPECT_NE(shown.find(L"IBScanUltimate.dll"), std::wstring::npos) << Utf8(shown);
    }
    for (size_t i : {3u, 6u, 11u})
        EXPECT_NE(tool.RowShown(from + i).find(L"스캐너가 열리지 않았거나 Init 전 (not ready"), std::wstring::npos)
            << Utf8(tool.RowShown(from + i));
    EXPECT_EQ(Utf8(tool.RowShown(from + 4)), Utf8(tool.Log(from + 4, 1).at(0))) << "a result of 0 has nothing beside it";
    ExpectStates(tool,
                 {{IDC_btnAEO_Begin, false}, {IDC_btnAEO_Capture, true}, {IDC_btnAEO_End, false},
                  {IDC_btnOptimizeRoll, true}, {IDC_Button9, false}},
                 "after Step 1");
}

TEST(ToolWindow, WithoutScannerEveryPageLogsAndWarns) {
    ScenarioDir dir(ToolSetup(Vendor::None));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();
    const int dpi = ScreenDpi();
    const HWND form = tool.Form();

    // --- the window ---
    EXPECT_EQ(Utf8(tool.Text(form)), "KLIX_PD 점검 프로그램 Ver 2.0");
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CAPTION) << "no title bar";
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_BORDER | WS_DLGFRAME)) << "no system border";
    EXPECT_TRUE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "own taskbar button";
    RECT client = {}, outer = {};
    GetClientRect(form, &client);
    GetWindowRect(form, &outer);
    EXPECT_EQ(MulDiv(client.right, 96, dpi), 800);
    EXPECT_EQ(MulDiv(client.bottom, 96, dpi), 740);
    EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1) << "centred";
    EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1) << "centred";

    // --- controls at start (on a screen of other than 96 dpi, scaled places
    // may round by a pixel) ---
    const int tol = dpi == 96 ? 0 : 1;
    for (const ExpectedControl& e : kStartControls) {
        const HWND h = tool.Control(e.id);
        ASSERT_TRUE(h) << "control " << e.id;
        wchar_t cls[64] = {};
        GetClassNameW(h, cls, 64);
        EXPECT_EQ(lstrcmpiW(cls, e.cls), 0) << "control " << e.id << " is " << Utf8(cls);
        if (e.text) {
            EXPECT_EQ(Utf8(tool.Text(h)), Utf8(e.text)) << "control " << e.id;
        }
        EXPECT_EQ(IsWindowEnabled(h) != FALSE, e.enabled) << "control " << e.id;
        const RECT p = PlaceInParent(h, dpi);
        EXPECT_NEAR(p.left, e.x, tol) << "control " << e.id;
        EXPECT_NEAR(p.top, e.y, tol) << "control " << e.id;
        if (e.w >= 0) {
            EXPECT_NEAR(p.right, e.w, tol) << "control " << e.id;
        }
        if (e.h >= 0) {
            EXPECT_NEAR(p.bottom, e.h, tol) << "control " << e.id;
        }
    }
    EXPECT_TRUE(tool.Checked(IDC_cbQuadrangle));
    EXPECT_TRUE(tool.Checked(IDC_cbCross));
    RECT previewClient = {};
    GetClientRect(tool.Control(IDC_pnlPreview), &previewClient);
    EXPECT_NEAR(MulDiv(previewClient.right, 96, dpi), 325, tol) << "inside a 1-pixel border";
    EXPECT_NEAR(MulDiv(previewClient.bottom, 96, dpi), 354, tol);
    RECT previewOuter = {};
    GetWindowRect(tool.Control(IDC_pnlPreview), &previewOuter);
    const int W = previewOuter.right - previewOuter.left, H = previewOuter.bottom - previewOuter.top;

    // Six tabs of 120 x 30 in order, the first page shown.
    const std::vector<std::wstring> tabs = tool.TabCaptions(IDC_pcMenu);
    const wchar_t* kTabs[] = {L"ActiveX 동작환경", L"MAIN 함수",     L"FINGER 함수",
                              L"PALM 함수",        L"GRABBER 함수", L"KEYPAD 함수"};
    ASSERT_EQ(tabs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Utf8(tabs[i]), Utf8(kTabs[i]));
    const RECT tab0 = tool.TabItemRect(IDC_pcMenu, 1);
    EXPECT_EQ(MulDiv(tab0.right - tab0.left, 96, dpi), 120);
    EXPECT_EQ(MulDiv(tab0.bottom - tab0.top, 96, dpi), 30);
    EXPECT_EQ(SendMessageW(tool.Control(IDC_pcMenu), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(tool.Control(IDC_btnAEO_Begin)));
    EXPECT_FALSE(IsWindowVisible(tool.Control(IDC_btnMAIN_Init)));

    // Version label from the program's own version resource; the clock runs.
    EXPECT_EQ(Utf8(tool.Text(IDC_lVersion)), "Version : " KLIX_VERSION_TEXT);
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::wstring clock = tool.Text(IDC_lbTime);
    wchar_t date[16];
    wsprintfW(date, L"%04u.%02u.%02u  ", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(clock.size(), 22u) << Utf8(clock);
    EXPECT_EQ(clock.substr(0, 12), date) << Utf8(clock);
    EXPECT_EQ(clock.substr(14, 1), L":");
    EXPECT_EQ(clock.substr(17, 3), L" . ");
    const HWND lb = tool.Control(IDC_lbLog);
    EXPECT_EQ(SendMessageW(lb, LB_GETHORIZONTALEXTENT, 0, 0), MulDiv(600, dpi, 96));
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0), MulDiv(13, dpi, 96));
    EXPECT_EQ(tool.LogCount(), 0u) << "no call at start";

    // --- FINGER and PALM Init before MAIN_Init: -204 and the warning ---
    SYSTEMTIME before;
    GetLocalTime(&before);
    tool.PostClick(IDC_btnFINGER_Init);
    AnswerBox(tool, kNotice, kNotInitText, IDOK);
    tool.PostClick(IDC_btnPALM_Init);
    AnswerBox(tool, kNotice, kNotInitText, IDOK);
    ASSERT_TRUE(tool.WaitForLogCount(2, 5000));
    ExpectEntries(tool, 0, {L"NTGTEN_FINGER_Init() : -204", L"NTGTEN_PALM_Init() : -204"});
    std::wstring prefix;
    ASSERT_TRUE(tooltest::SplitLogLine(tool.Log()[0], &prefix, nullptr));
    wchar_t earliest[16];
    wsprintfW(earliest, L"%02u:%02u:%02u", before.wHour, before.wMinute, before.wSecond);
    if (before.wHour < 23) {
        EXPECT_GE(prefix.substr(0, 8), std::wstring(earliest)) << "local time of the entry";
    }
    ExpectStates(tool,
                 {{IDC_btnFINGER_Init, true}, {IDC_btnFINGER_takePicture, false}, {IDC_btnFINGER_Exit, false},
                  {IDC_btnPALM_Init, true}, {IDC_btnPALM_takePicture, false}, {IDC_btnPALM_Exit, false}},
                 "after the refused Inits");

    // --- MAIN page without a scanner library: the check says what is
    // missing and where it must be, not "connect a scanner" ---
    EXPECT_EQ(Utf8(tool.State()), "스캐너 라이브러리 없음 (IBScanUltimate.dll)") << "said from the start";
    tool.PostClick(IDC_btnMAIN_CheckDevice);
    const HWND missing = tool.WaitForBox(kNotice, kBoxWait);
    ASSERT_TRUE(missing);
    const std::wstring missingText = tool.BoxText(missing);
    EXPECT_EQ(missingText.rfind(L"스캐너 라이브러리 IBScanUltimate.dll 이(가) 없습니다.", 0), 0u) << Utf8(missingText);
    EXPECT_NE(missingText.find(klixtest::Widen(dir.Path())), std::wstring::npos)
        << "names the folder of KLIXu.dll: " << Utf8(missingText);
    EXPECT_NE(missingText.find(L"(The scanner library IBScanUltimate.dll is missing."), std::wstring::npos);
    ASSERT_TRUE(tool.PressBoxButton(missing, IDOK));
    ASSERT_TRUE(tool.WaitForLogCount(3, 5000));
    size_t from = 2;
    EXPECT_NE(tool.RowShown(2).find(L"스캐너 라이브러리 없음 (scanner library missing) : " +
                                    klixtest::Widen(dir.Path()) + L"IBScanUltimate.dll"),
              std::wstring::npos)
        << Utf8(tool.RowShown(2));
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Exit)) << "a disabled button is not clicked";
    std::vector<std::wstring> got = Entries(tool, from);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(Utf8(got[0]), "NTGTEN_MAIN_CheckDevice(true) : -10") << "(true), no longer (ture)";
    EXPECT_EQ(Utf8(got[1]), "NTGTEN_MAIN_Init(NULL, 0) : -10");
    EXPECT_NE(tool.RowShown(3).find(L"스캐너 라이브러리(IBScanUltimate.dll) 없음 (scanner library IBScanUltimate.dll "
                                    L"not available)"),
              std::wstring::npos)
        << Utf8(tool.RowShown(3));
    ExpectStates(tool, {{IDC_btnMAIN_Init, true}, {IDC_btnMAIN_Exit, false}}, "after a failed MAIN_Init");

    // --- typed values outside what their call takes are refused, never
    // changed: the message names the value and the range, no call is made
    // (one value for each box that feeds a call; the ranges themselves are
    // EditValues.TypedValuesOutsideTheirRangeAreRefusedNeverChanged) ---
    struct Refused {
        int edit;
        const wchar_t* text;
        int button;
        const wchar_t* range;
    };
    const Refused kRefused[] = {
        {IDC_Edit4, L"279", IDC_btnKEYPAD_setActiveKey, L"0 ~ 255"},
        {IDC_Edit1, L"99999", IDC_btnGRABBER_JobKind, L"1 ~ 14"},
        {IDC_edtFINGER_ContrastMode, L"1", IDC_btnFINGER_optimizeContrast, L"2 ~ 35"},
        {IDC_edtPALM_ContrastMode, L"300", IDC_btnPALM_optimizeContrast, L"2 ~ 35"},
        // Step 1 sends the typed key too: refused before its first call.
        {IDC_Edit4, L"abc", IDC_btnAEO_Begin, L"0 ~ 255"},
    };
    for (const Refused& r : kRefused) {
        tool.SetText(r.edit, r.text);
        ExpectRefusal(tool, r.button, r.text, r.range);
    }
    // The overlay text: characters the code page cannot carry, or too long.
    tool.SetText(IDC_Edit2, L"ก");
    ExpectRefusal(tool, IDC_btnGRABBER_overlayText, L"ก", L"코드 페이지");
    const std::wstring longText(70, L'가');  // 140 bytes in code page 949
    tool.SetText(IDC_Edit2, longText);
    ExpectRefusal(tool, IDC_btnGRABBER_overlayText, longText, L"140 바이트");
    tool.SetText(IDC_Edit2, L"오른손 엄지손가락");

    // --- KEYPAD: the library's value; the highest key is sent as typed ---
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_getActualState));
    EXPECT_EQ(Utf8(tool.Text(IDC_Edit4)), "0") << "the library's value, not the preset 23";
    tool.SetText(IDC_Edit4, L"255");
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_setActiveKey));
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_getActualState));
    EXPECT_EQ(Utf8(tool.Text(IDC_Edit4)), "255");
    tool.SetText(IDC_Edit4, L"23");
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_setActiveKey));
    ExpectEntries(tool, from,
                  {L"NTGTEN_KEYPAD_getActualState() : 0", L"NTGTEN_KEYPAD_setActiveKey() : 0",
                   L"NTGTEN_KEYPAD_getActualState() : 0", L"NTGTEN_KEYPAD_setActiveKey() : 0"});

    // --- FINGER, PALM and GRABBER calls that need no scanner ---
    from = tool.LogCount();
    tool.SetText(IDC_edtFINGER_ContrastMode, L"");
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_optimizeContrast));
    tool.SetText(IDC_edtPALM_ContrastMode, L"35");
    ASSERT_TRUE(tool.Click(IDC_btnPALM_optimizeContrast));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_setDisplayScalFactors));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_setDisplayScalFactors));
    tool.SetText(IDC_Edit1, L"14");
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_JobKind));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_free));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_overlayText));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_overlayQuadrangle));
    tool.SetChecked(IDC_cbCross, false);
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_overlayCross));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_takePicture)) << "disabled: no call";
    ASSERT_TRUE(tool.Click(IDC_btnOptimizeFlat)) << "disabled: no call";
    ExpectEntries(tool, from,
                  {L"NTGTEN_FINGER_optimizeContrast() : 0", L"NTGTEN_PALM_optimizeContrast() : 0",
                   L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : 0",
                   L"NTGTEN_PALM_setDisplayScalFactors(0.99667, 0.99667) : 0", L"NTGTEN_GRABBER_JobKind() : 0",
                   L"NTGTEN_GRABBER_live() : -204", L"NTGTEN_GRABBER_freeze() : 0",
                   L"NTGTEN_GRABBER_overlayText() : 0", L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
                   L"NTGTEN_GRABBER_overlayCross() : 0"});

    // --- the check timer: its ticks counted on two rows until stopped ---
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnStartTimer));
    ASSERT_TRUE(WaitForTicks(tool, from, 10, 10000));
    ASSERT_TRUE(tool.Click(IDC_btnStopTimer));
    got = Entries(tool, from);
    ASSERT_EQ(got.size(), 2u) << "each tick repeats the one before: two rows";
    EXPECT_EQ(Utf8(got[0]), "NTGTEN_KEYPAD_getActualState() : 0");
    EXPECT_EQ(Utf8(got[1]), "NTGTEN_GRABBER_live() : -204");
    const int ticks = tool.RowCount(from + 1);
    EXPECT_GE(ticks, 10);
    const std::wstring liveShown = tool.RowShown(from + 1);
    EXPECT_NE(liveShown.find(L"스캐너가 열리지 않았거나 Init 전 (not ready: no scanner open, or Init not done)"),
              std::wstring::npos)
        << Utf8(liveShown);
    EXPECT_NE(liveShown.find(L"\u00D7" + std::to_wstring(ticks) + L" (마지막 / last "), std::wstring::npos)
        << Utf8(liveShown);
    ExpectNoMoreTicks(tool, from + 1, "after Stop Timer");

    // --- "Clear list" empties the log; the next entry is the first line ---
    tool.SendToForm(WM_COMMAND, IDM_Clearlist1, 0);
    EXPECT_EQ(tool.LogCount(), 0u);
    tool.SendToForm(WM_COMMAND, IDM_Clearlist1, 0);
    EXPECT_EQ(tool.LogCount(), 0u);

    // --- the scenario without a scanner: the buttons move on all the same ---
    tool.SetText(IDC_Edit4, L"23");
    tool.SetText(IDC_Edit1, L"1");
    RunStep1WithoutScanner(tool);
    ASSERT_TRUE(tool.Click(IDC_btnAEO_Capture));
    const size_t afterStep2 = tool.LogCount();
    ASSERT_GE(afterStep2, 7u);
    // Step 2 stops the timer before its first call: its seven entries come last.
    ExpectEntries(tool, afterStep2 - 7,
                  {L"NTGTEN_KEYPAD_setActiveKey(23) : 0", L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : -204",
                   L"NTGTEN_GRABBER_JobKind(1) : 0", L"NTGTEN_GRABBER_overlayText() : 0",
                   L"NTGTEN_GRABBER_overlayQuadrangle() : 0", L"NTGTEN_GRABBER_freeze() : 0",
                   L"NTGTEN_KEYPAD_setActiveKey(0) : 0"});
    ExpectStates(tool,
                 {{IDC_btnAEO_Begin, false}, {IDC_btnAEO_Capture, false}, {IDC_btnAEO_End, true},
                  {IDC_btnOptimizeRoll, false}},
                 "after Step 2");
    ExpectNoMoreTicks(tool, afterStep2 - 8, "Step 2 stopped the check timer");
    ASSERT_TRUE(tool.Click(IDC_btnAEO_End));
    ExpectEntries(tool, afterStep2,
                  {L"NTGTEN_GRABBER_freeze() : 0", L"NTGTEN_FINGER_exit() : 0", L"NTGTEN_MAIN_Exit() : 0"});
    ExpectStates(tool,
                 {{IDC_btnAEO_Begin, true}, {IDC_btnAEO_Capture, false}, {IDC_btnAEO_End, false},
                  {IDC_btnOptimizeRoll, false}, {IDC_btnMAIN_Init, true}, {IDC_btnFINGER_Init, true}},
                 "after Step 3");

    // --- closing: Enter answers No (the default), then "X" and Yes ---
    PostMessageW(form, WM_CLOSE, 0, 0);
    HWND box = tool.WaitForBox(kCloseCaption, kBoxWait);
    ASSERT_TRUE(box);
    EXPECT_EQ(Utf8(tool.BoxText(box)), Utf8(kCloseText));
    tool.PressBoxKey(box, VK_RETURN);
    for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(50);
    EXPECT_FALSE(IsWindow(box)) << "Enter closes the question";
    EXPECT_TRUE(IsWindow(form)) << "and keeps the window";
    tool.PostClick(IDC_btnExit);
    AnswerBox(tool, kCloseCaption, kCloseText, IDNO);
    EXPECT_TRUE(IsWindow(form)) << "No keeps the window";
    tool.PostClick(IDC_btnExit);
    AnswerBox(tool, kCloseCaption, kCloseText, IDYES);
    EXPECT_EQ(tool.WaitExit(30000), 0);

    // --- what reached the library ---
    const std::string log = LibraryLog(dir);
    // The refused values never reached the library; the accepted ones did
    // as typed. 23: the KEYPAD page, Step 1 (Edit4) and Step 2.
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_KEYPAD_setActiveKey() : 23\n"), 3);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_KEYPAD_setActiveKey() : 255\n"), 1);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_KEYPAD_setActiveKey() : 0\n"), 1) << "Step 2's last call";
    EXPECT_NE(log.find("[KLIX_PD] NTGTEN_FINGER_optimizeContrast() : 2\n"), std::string::npos) << "empty box: 2";
    EXPECT_NE(log.find("[KLIX_PD] NTGTEN_PALM_optimizeContrast() : 35\n"), std::string::npos);
    EXPECT_EQ(klixtest::CountOf(log, "optimizeContrast() : 1\n"), 0);
    EXPECT_EQ(klixtest::CountOf(log, "optimizeContrast() : 44\n"), 0) << "300 was never cut to 8 bits";
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_GRABBER_JobKind : Job kind : 14\n"), 1);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_GRABBER_JobKind : Job kind : 1\n"), 2) << "Step 1 and Step 2";
    EXPECT_EQ(klixtest::CountOf(log, "Job kind : 15\n") + klixtest::CountOf(log, "Job kind : 34463\n"), 0);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_GRABBER_JobKind() : 0\n"), 0);
    // The quadrangles follow the preview panel's outer size W x H (327 x 356 at 96 dpi).
    char quad[200];
    std::snprintf(quad, sizeof quad,
                  "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle : x1=1, y1=1, x2=%d, y2=1, x3=%d, y3=%d, x4=1, y4=%d, "
                  "Width=2, Color=ff00\n",
                  W - 2, W - 2, H - 2, H - 2);
    EXPECT_NE(log.find(quad), std::string::npos) << "the GRABBER page's quadrangle";
    std::snprintf(quad, sizeof quad,
                  "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle : x1=2, y1=2, x2=%d, y2=2, x3=%d, y3=%d, x4=2, y4=%d, "
                  "Width=2, Color=ff00\n",
                  W - 3, W - 3, H - 3, H - 3);
    EXPECT_NE(log.find(quad), std::string::npos) << "the guide quadrangle of Step 1";
    if (dpi == 96) {
        EXPECT_EQ(W, 327);
        EXPECT_EQ(H, 356);
    }
    EXPECT_NE(log.find("[KLIX_PD] NTGTEN_GRABBER_overlayCross : Not visible>>\n"), std::string::npos)
        << "cbCross unchecked: visible 0";
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_GRABBER_overlayQuadrangle : Not visible\n"), 1)
        << "only Step 2 hides the quadrangle";
}

TEST(ToolWindow, ScenarioWithAutomaticScannerTakesTheRolledPrint) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, "[Simulator]\r\nMode=automatic\r\n"));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();

    tool.PostClick(IDC_btnMAIN_CheckDevice);
    AnswerBox(tool, kNotice, kScannerText, IDOK);
    ASSERT_TRUE(tool.WaitForLogCount(1, 5000));
    ExpectEntries(tool, 0, {L"NTGTEN_MAIN_CheckDevice(true) : 0"});

    // Step 1: the live preview with the red finger text and the green guide.
    Step1(tool);
    ASSERT_TRUE(tool.WaitForPrint(30000)) << "the finger lands a second after the first frame";
    Sleep(1000);  // pressed down, rolling
    const std::string shot = std::string(KLIX_SCREENSHOT_DIR) + "/tool.png";
    if (!tool.Screenshot(shot)) std::printf("no screenshot taken (no ImageMagick import)\n");
    // The red finger text reads as Hangul on the display: the scanner library
    // draws the code page 949 bytes it was given in the system's code page,
    // which is Korean as on a station.
    tool.BringToFront();
    const TextMatch finger =
        MatchOverlayText(tool.Control(IDC_pnlPreview), L"오른손첫번째손가락 ", 10, 10, 16, RGB(255, 0, 0));
    std::printf("red finger text: %d pixels, overlap %.2f with the Hangul text, %.2f with its Western reading\n",
                finger.pixels, finger.expected, finger.western);
    EXPECT_GT(finger.pixels, 150) << "the red text is drawn";
    EXPECT_GT(finger.expected, 0.6) << "the red text is the Hangul text (overlap " << finger.expected
                                    << ", with its Western reading " << finger.western << ")";
    EXPECT_LT(finger.western, finger.expected - 0.25) << "not the Western reading of its bytes";

    // "이미지 최적화" twice: guides redrawn, live finds the capture running.
    for (int i = 0; i < 2; ++i) {
        const size_t from = tool.LogCount();
        ASSERT_TRUE(tool.Click(IDC_btnOptimizeRoll));
        EXPECT_TRUE(HasRun(Entries(tool, from, 200), {L"NTGTEN_GRABBER_overlayText() : 0",
                                                 L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
                                                 L"NTGTEN_GRABBER_live() : 0"}))
            << "click " << i;
    }
    Step2(tool, kStep2AllGood);
    const size_t captured = tool.LogCount();
    Sleep(300);
    EXPECT_EQ(tool.LogCount(), captured) << "no tick after Step 2";
    Step3(tool);

    // Step 1 can run again and opens everything anew.
    Step1(tool);
    ASSERT_TRUE(tool.WaitForPrint(30000));
    Step2(tool, kStep2AllGood);
    Step3(tool);

    // The MAIN, FINGER, PALM and GRABBER pages with the scanner.
    size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Init));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_overlayText));
    ExpectEntries(tool, from,
                  {L"NTGTEN_MAIN_Init(NULL, 0) : 0", L"NTGTEN_FINGER_Init() : 0", L"NTGTEN_PALM_Init() : 0",
                   L"NTGTEN_GRABBER_overlayText() : 0"});
    // The GRABBER page's green text (Edit2, in the system's code page) on
    // the preview window, which shows no image now: Hangul as well.
    tool.BringToFront();
    Sleep(300);  // drawn by the preview window's own paint
    if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-grabber-text.png"))
        std::printf("no screenshot taken (no ImageMagick import)\n");
    const TextMatch thumb =
        MatchOverlayText(tool.Control(IDC_pnlPreview), L"오른손 엄지손가락", 10, 10, 30, RGB(0, 255, 0));
    std::printf("green GRABBER text: %d pixels, overlap %.2f with the Hangul text, %.2f with its Western reading\n",
                thumb.pixels, thumb.expected, thumb.western);
    EXPECT_GT(thumb.pixels, 300) << "the green text is drawn";
    EXPECT_GT(thumb.expected, 0.6) << "the green text is the Hangul text (overlap " << thumb.expected
                                   << ", with its Western reading " << thumb.western << ")";
    EXPECT_LT(thumb.western, thumb.expected - 0.25) << "not the Western reading of its bytes";
    ExpectStates(tool,
                 {{IDC_btnMAIN_Init, false}, {IDC_btnMAIN_Exit, true}, {IDC_btnFINGER_Init, false},
                  {IDC_btnFINGER_takePicture, true}, {IDC_btnFINGER_Exit, true}, {IDC_btnPALM_Init, false},
                  {IDC_btnPALM_takePicture, true}, {IDC_btnPALM_Exit, true}},
                 "all open");
    // The PALM exit releases the shared buffer; the FINGER picture still gets one.
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Exit));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_JobKind));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    Sleep(1500);  // no preview window since the PALM exit: nothing to watch
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_takePicture));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_free));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Exit));
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Exit));
    ExpectEntries(tool, from,
                  {L"NTGTEN_PALM_exit() : 0", L"NTGTEN_GRABBER_JobKind() : 0", L"NTGTEN_GRABBER_live() : 0",
                   L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 0", L"NTGTEN_GRABBER_freeze() : 0",
                   L"NTGTEN_FINGER_exit() : 0", L"NTGTEN_MAIN_Exit() : 0"});
    ExpectStates(tool,
                 {{IDC_btnMAIN_Init, true}, {IDC_btnMAIN_Exit, false}, {IDC_btnFINGER_Init, true},
                  {IDC_btnFINGER_takePicture, false}, {IDC_btnFINGER_Exit, false}, {IDC_btnPALM_Init, true},
                  {IDC_btnPALM_takePicture, false}, {IDC_btnPALM_Exit, false}},
                 "all closed");

    // MAIN_Init left open on purpose: closing the tool does not call MAIN_Exit,
    // the library's unload does.
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    CloseWithYes(tool);

    const std::string log = LibraryLog(dir);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"), 3)
        << "two scenario pictures and the FINGER page's picture";
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 1\n"), 0);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_MAIN_Exit() ----<<\n"), 3) << "two Step 3s and the MAIN page";
    // The tool's end makes no call: the last MAIN call before the library's
    // unload is the MAIN page's Init.
    const size_t lastInit = log.rfind("[KLIX_PD] NTGTEN_MAIN_Init() ----<<\n");
    const size_t lastExit = log.rfind("[KLIX_PD] NTGTEN_MAIN_Exit() ----<<\n");
    const size_t shutdown = log.find("[KLIX_PD] Shutdown() ----<<\n");
    ASSERT_NE(lastInit, std::string::npos);
    ASSERT_NE(shutdown, std::string::npos);
    EXPECT_LT(lastExit, lastInit);
    EXPECT_LT(lastInit, shutdown);
    // The finger text reached the scanner library as 19 bytes of code page 949.
    const std::string journal = dir.ReadJournal();
    const std::string finger949 = "\xBF\xC0\xB8\xA5\xBC\xD5\xC3\xB9\xB9\xF8\xC2\xB0\xBC\xD5\xB0\xA1\xB6\xF4\x20";
    EXPECT_NE(journal.find("\"" + finger949 + "\""), std::string::npos) << "finger text in the simulator's journal";
    // The GRABBER page sends Edit2's text in the system's ANSI code page,
    // which is 949 as on a station's Korean Windows.
    EXPECT_EQ(GetACP(), 949u) << "Wine runs in the Korean locale";
    const std::string thumb949 = "\xBF\xC0\xB8\xA5\xBC\xD5\x20\xBE\xF6\xC1\xF6\xBC\xD5\xB0\xA1\xB6\xF4";
    EXPECT_NE(journal.find("\"" + thumb949 + "\", 10, 10, 0x0000FF00"), std::string::npos)
        << "Edit2's text in the journal";
}

const wchar_t kFlatGuidanceCaption[] = L"평면지문 채취 안내";
const wchar_t kGuidanceText[] =
    L"올바른 지문 입력이 감지되지 않았습니다.\n\n지문 채취가 완료될 때까지 스캐너 상단 테두리 금속면에서 "
    L"\n손가락이 떨어지지 않도록 주의하시기 바랍니다.\n\n화면에 지문입력상태를 확인한 후 [지문채취] 를 "
    L"클릭하십시오";

// A scanner whose native image (800 x 750) is smaller than a flat result, and
// results that come three seconds after they are asked for.
TEST(ToolWindow, PictureCallsKeepTheirBufferAndCannotBeRepeated) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator,
                              "[Simulator]\r\nMode=automatic\r\nDevice0=WATSON MINI|W0001\r\nResultDelayMs=3000\r\n"));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();

    // Step 2 switches its button off before the picture call: a click inside
    // the wait starts no second request.
    Step1(tool);
    ASSERT_TRUE(tool.WaitForPrint(30000));
    tool.PostClick(IDC_btnAEO_Capture);
    Sleep(700);
    EXPECT_FALSE(tool.Enabled(IDC_btnAEO_Capture)) << "off while the picture waits";
    EXPECT_FALSE(tool.Enabled(IDC_btnAEO_End));
    ASSERT_TRUE(tool.Click(IDC_btnAEO_Capture, 10000));
    ASSERT_TRUE(WaitEnabled(tool, IDC_btnAEO_End, 20000)) << "Step 2 ends";
    const size_t afterStep2 = tool.LogCount();
    ExpectEntries(tool, afterStep2 - kStep2AllGood.size(), kStep2AllGood);
    Step3(tool);

    // PALM cannot take a four-finger image here: the entry only, no box.
    size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Init));
    EXPECT_EQ(tool.WaitForBox(kNotice, 1000), nullptr);
    ExpectStates(tool, {{IDC_btnPALM_Init, true}, {IDC_btnPALM_takePicture, false}, {IDC_btnPALM_Exit, false}},
                 "PALM refused");

    // A flat thumb: 1576 x 1572 bytes written, more than the 800 x 750 the
    // Init reports.
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));
    tool.SetText(IDC_Edit1, L"11");
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_JobKind));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    ASSERT_TRUE(tool.WaitForPrint(30000));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_takePicture));
    ExpectEntries(tool, from,
                  {L"NTGTEN_MAIN_Init(NULL, 0) : 0", L"NTGTEN_PALM_Init() : -207", L"NTGTEN_FINGER_Init() : 0",
                   L"NTGTEN_GRABBER_JobKind() : 0", L"NTGTEN_GRABBER_live() : 0",
                   L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 0"});

    // FINGER_Exit clicked inside the picture's wait releases the tool's
    // buffer and abandons the picture: it ends as canceled (999), and the
    // program goes on.
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    Sleep(1500);  // the finger count is no longer "not a finger" after the first capture
    tool.PostClick(IDC_btnFINGER_takePicture);
    Sleep(700);
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Exit));
    ASSERT_TRUE(tool.WaitForLogCount(from + 3, 10000));
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_getActualState));
    ExpectEntries(tool, from,
                  {L"NTGTEN_GRABBER_live() : 0", L"NTGTEN_FINGER_exit() : 0",
                   L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 999", L"NTGTEN_KEYPAD_getActualState() : 0"});
    ExpectStates(tool, {{IDC_btnFINGER_Init, true}, {IDC_btnFINGER_takePicture, false}, {IDC_btnFINGER_Exit, false}},
                 "FINGER ended");
    EXPECT_TRUE(tool.Running());
    CloseWithYes(tool);

    const std::string log = LibraryLog(dir);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n"), 3)
        << "one request for each of the three clicks that were on";
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : FOUR_FINGER\n"), 1) << "the flat thumb";
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture : g_bRequestCancel = true\n"), 1)
        << "the picture abandoned by the exit";
}

// Nothing on the platen (the scripted scanner reports no finger): the library
// refuses each picture with its guidance box, and the tool goes on.
TEST(ToolWindow, RefusedPicturesShowTheGuidanceAndMoveOn) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, "[Simulator]\r\nMode=scripted\r\n"));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();

    Step1(tool);
    tool.PostClick(IDC_btnAEO_Capture);
    const HWND box = tool.WaitForBox(kGuidanceCaption, kBoxWait);
    ASSERT_TRUE(box);
    EXPECT_FALSE(tool.Enabled(IDC_btnAEO_Capture)) << "off while its picture call runs";
    EXPECT_FALSE(tool.Enabled(IDC_btnAEO_End));
    EXPECT_EQ(Utf8(tool.BoxText(box)), Utf8(kGuidanceText));
    ASSERT_TRUE(tool.PressBoxButton(box, IDOK));
    ASSERT_TRUE(WaitEnabled(tool, IDC_btnAEO_End, 10000));
    // The refused picture reports "not a finger" (994); Step 2 goes on.
    std::vector<std::wstring> refused = kStep2AllGood;
    refused[1] = L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 994";
    const size_t n = tool.LogCount();
    ExpectEntries(tool, n - refused.size(), refused);
    Step3(tool);

    // The PALM exit releases the buffer both pages share; the FINGER picture
    // that follows gets a new one.
    size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Init));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Exit));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    tool.PostClick(IDC_btnFINGER_takePicture);
    AnswerBox(tool, kGuidanceCaption, kGuidanceText, IDOK, false);
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Init));
    tool.PostClick(IDC_btnPALM_takePicture);
    AnswerBox(tool, kFlatGuidanceCaption, kGuidanceText, IDOK, false);
    ASSERT_TRUE(tool.WaitForLogCount(from + 8, 10000));
    ExpectEntries(tool, from,
                  {L"NTGTEN_MAIN_Init(NULL, 0) : 0", L"NTGTEN_FINGER_Init() : 0", L"NTGTEN_PALM_Init() : 0",
                   L"NTGTEN_PALM_exit() : 0", L"NTGTEN_GRABBER_live() : 0",
                   L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 994", L"NTGTEN_PALM_Init() : 0",
                   L"NTGTEN_PALM_takePicture(g_ResultImage, TRUE) : 994"});
    CloseWithYes(tool);

    const std::string log = LibraryLog(dir);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture() : Non finger 1\n"), 2);
    EXPECT_EQ(klixtest::CountOf(log, "[KLIX_PD] NTGTEN_PALM_takePicture() : Non finger 1\n"), 1);
}

}  // namespace
