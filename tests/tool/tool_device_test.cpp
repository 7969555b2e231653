// The scanner as the station sees it through the real KLIX_PD_Tool.exe:
// unplugged during live and plugged in again (the simulated scanner's cable
// pulled inside the tool's process), and a scanner library that is missing
// or is not one.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "control_ids.h"
#include "tool_steps.h"

namespace {

using klixtest::CountOf;
using klixtest::ScenarioDir;
using klixtest::Vendor;
using namespace tooltest;

const wchar_t kFingerWait[] = L"취득 대기 중 : NTGTEN_FINGER_takePicture";
const wchar_t kSerial[] = L"Quillomark_KJ_SIM1001";
// Results come only when the test hands them over, so that a picture can be
// watched waiting and given up.
const char kManualIni[] = "[Simulator]\r\nMode=automatic\r\nResultDelivery=manual\r\nDevice0=KOJAK|SIM1001|1\r\n";

bool Has(const std::vector<std::wstring>& entries, const std::wstring& start) {
    for (const std::wstring& e : entries)
        if (e.rfind(start, 0) == 0) return true;
    return false;
}

// Live on the FINGER page, the cable pulled and put back: the tool says
// which scanner left and that it came back, offers no picture meanwhile, and
// MAIN_Exit and MAIN_Init get it going again without a restart: a new
// preview, a picture given up from its page, and a rolled picture on the
// rolled canvas.
TEST(ToolDevice, UnpluggedScannerIsShownAndTheToolGetsGoingAgain) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, kManualIni));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_JobKind));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    ASSERT_TRUE(tool.WaitForPrint(30000));
    EXPECT_EQ(Utf8(tool.State()), "준비");

    // --- the cable pulled ---
    size_t from = tool.LogCount();
    ASSERT_EQ(tool.SimCall("IBSIM_Plug", {0, 0}), 0);
    ASSERT_TRUE(tool.WaitForState(std::wstring(L"스캐너 분리됨 : ") + kSerial, 10000)) << Utf8(tool.State());
    EXPECT_TRUE(Has(Entries(tool, from), std::wstring(L"스캐너 분리됨 (scanner unplugged) : ") + kSerial))
        << Utf8(RowsShown(tool, from));
    ExpectStates(tool,
                 {{IDC_btnFINGER_takePicture, false}, {IDC_btnFINGER_Exit, true}, {IDC_btnMAIN_Exit, true},
                  {IDC_btnMAIN_Init, false}},
                 "unplugged");
    tool.BringToFront();
    if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-unplugged.png"))
        std::printf("no screenshot taken (no ImageMagick import)\n");
    // The calls that reach the scanner say so in words; the check finds no
    // scanner (the library is there: "connect a scanner").
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    ExpectEntries(tool, from, {L"NTGTEN_GRABBER_live() : -15"});
    EXPECT_NE(tool.RowShown(from).find(L"스캐너 연결 끊김 (scanner unplugged)"), std::wstring::npos)
        << Utf8(tool.RowShown(from));
    tool.PostClick(IDC_btnMAIN_CheckDevice);
    AnswerBox(tool, kNotice, kNoScannerText, IDOK);
    ASSERT_TRUE(tool.WaitForLogCount(from + 2, 5000));
    ExpectEntries(tool, from + 1, {L"NTGTEN_MAIN_CheckDevice(true) : -201"});

    // --- plugged in again ---
    from = tool.LogCount();
    ASSERT_EQ(tool.SimCall("IBSIM_Plug", {0, 1}), 0);
    ASSERT_TRUE(tool.WaitForState(std::wstring(L"스캐너 다시 연결됨 : ") + kSerial, 10000)) << Utf8(tool.State());
    EXPECT_TRUE(Has(Entries(tool, from), std::wstring(L"스캐너 다시 연결됨 (scanner plugged in again) : ") + kSerial +
                                             L" - MAIN_Exit, MAIN_Init"))
        << Utf8(RowsShown(tool, from));

    // MAIN_Exit ends the FINGER family first, so that its next Init makes a
    // new preview; then the pages are as at the start.
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Exit));
    ExpectEntries(tool, from, {L"NTGTEN_FINGER_exit() : 0", L"NTGTEN_MAIN_Exit() : 0"});
    ExpectStates(tool,
                 {{IDC_btnMAIN_Init, true}, {IDC_btnMAIN_Exit, false}, {IDC_btnFINGER_Init, true},
                  {IDC_btnFINGER_takePicture, false}, {IDC_btnFINGER_Exit, false}},
                 "closed");
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    EXPECT_EQ(Utf8(tool.State()), "준비") << "the scanner is open again";
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));  // the job chosen before the unplug stays
    ExpectEntries(tool, from,
                  {L"NTGTEN_MAIN_Init(NULL, 0) : 0", L"NTGTEN_FINGER_Init() : 0", L"NTGTEN_GRABBER_live() : 0"});
    ASSERT_TRUE(tool.WaitForPrint(30000)) << "a new preview";

    // A picture waits, its page says for how long, and its cancel gives it up.
    from = tool.LogCount();
    tool.PostClick(IDC_btnFINGER_takePicture);
    ASSERT_TRUE(tool.WaitForState(kFingerWait, 15000)) << Utf8(tool.State());
    EXPECT_TRUE(tool.Enabled(IDC_btnFINGER_Cancel));
    EXPECT_FALSE(tool.Enabled(IDC_btnAEO_Cancel)) << "only the page that asked";
    EXPECT_EQ(tool.Text(IDC_lblFINGER_Wait).rfind(L"손가락을 기다리는 중 : ", 0), 0u) << Utf8(tool.Text(IDC_lblFINGER_Wait));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Cancel));
    ASSERT_TRUE(tool.WaitForState(L"준비", 15000)) << Utf8(tool.State());
    ExpectEntries(tool, from,
                  {L"NTGTEN_GRABBER_freeze() : 0", L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 999"});
    EXPECT_NE(tool.RowShown(from + 1).find(L"취소됨 (canceled)"), std::wstring::npos);
    EXPECT_FALSE(tool.Enabled(IDC_btnFINGER_Cancel));
    EXPECT_EQ(Utf8(tool.Text(IDC_lblFINGER_Wait)), "");

    // The next picture: the rolled canvas, shown with its size.
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    Sleep(1500);  // the finger lands a second after the live start
    from = tool.LogCount();
    tool.PostClick(IDC_btnFINGER_takePicture);
    ASSERT_TRUE(tool.WaitForState(kFingerWait, 15000)) << Utf8(tool.State());
    ASSERT_EQ(tool.SimCall("IBSIM_DeliverResult", {0, 0}), 0);
    ASSERT_TRUE(tool.WaitForState(L"준비", 15000)) << Utf8(tool.State());
    ExpectEntries(tool, from, {L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 0"});
    EXPECT_EQ(Utf8(tool.RowShown(from)), Utf8(tool.Log(from, 1).at(0) + L"  600 x 600"));
    ASSERT_TRUE(tool.WaitForResultWindow(5000));
    EXPECT_EQ(Utf8(tool.Text(tool.ResultControl(IDC_lblResultSize))), "600 x 600  (360000 바이트 / bytes)");
    tool.BringToFront();
    if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-after-replug.png"))
        std::printf("no screenshot taken (no ImageMagick import)\n");

    // A picture without an image: the window no longer shows the last one.
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_live));
    Sleep(1500);  // the finger lands (a picture before it is refused, not waited for)
    tool.PostClick(IDC_btnFINGER_takePicture);
    ASSERT_TRUE(tool.WaitForState(kFingerWait, 15000)) << Utf8(tool.State());
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Cancel));
    ASSERT_TRUE(tool.WaitForState(L"준비", 15000)) << Utf8(tool.State());
    EXPECT_EQ(Utf8(tool.Text(tool.ResultControl(IDC_lblResultSize))), "이미지 없음 (no image)");
    EXPECT_NE(tool.Text(tool.ResultControl(IDC_lblResultWhat)).find(L": 999"), std::wstring::npos);
    EXPECT_FALSE(IsWindowEnabled(tool.ResultControl(IDC_btnResultSave))) << "nothing to save";
    CloseWithYes(tool);

    const std::string log = LibraryLog(dir);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"), 1);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] NTGTEN_FINGER_Init : Already init\n"), 0) << "every Init made its preview";
    EXPECT_EQ(CountOf(dir.ReadJournal(), "IBSU_CreateClientWindow("), 2) << "a preview window before and after";
}

// A file named IBScanUltimate.dll that is not a scanner library: the check
// says that it cannot be loaded and where it lies.
TEST(ToolDevice, UnloadableScannerLibraryIsNamed) {
    ScenarioDir dir(ToolSetup(Vendor::Junk));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();
    EXPECT_EQ(Utf8(tool.State()), "준비") << "the file is there";
    tool.PostClick(IDC_btnMAIN_CheckDevice);
    const HWND box = tool.WaitForBox(kNotice, kBoxWait);
    ASSERT_TRUE(box);
    const std::wstring text = tool.BoxText(box);
    const std::wstring path = klixtest::Widen(dir.Path()) + L"IBScanUltimate.dll";
    EXPECT_EQ(text.rfind(L"IBScanUltimate.dll 을(를) 스캐너 라이브러리로 불러올 수 없습니다:\n" + path, 0), 0u)
        << Utf8(text);
    ASSERT_TRUE(tool.PressBoxButton(box, IDOK));
    ASSERT_TRUE(tool.WaitForLogCount(1, 5000));
    EXPECT_NE(tool.RowShown(0).find(L"스캐너 라이브러리를 불러올 수 없음 (scanner library cannot be loaded) : " + path),
              std::wstring::npos)
        << Utf8(tool.RowShown(0));
    EXPECT_EQ(Utf8(tool.State()), "스캐너 라이브러리를 불러올 수 없음");
    CloseWithYes(tool);
}

}  // namespace
