// Closing the tool while a picture call waits for a result that comes late
// or never, and the tool's state during a picture wait: the real program
// under Wine against the simulated scanner.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "control_ids.h"
#include "tool_steps.h"

namespace {

using klixtest::CountOf;
using klixtest::ScenarioDir;
using klixtest::Vendor;
using namespace tooltest;

const wchar_t kReady[] = L"준비";
const wchar_t kFingerWait[] = L"취득 대기 중 : NTGTEN_FINGER_takePicture";
constexpr int kStateWait = 15000;

// Results that never come unless a test delivers them.
const char kNeverIni[] = "[Simulator]\r\nMode=automatic\r\nResultDelivery=manual\r\nJournalFile=journal.txt\r\n";
// Results that come a minute after they are asked for.
const char kLateIni[] =
    "[Simulator]\r\nMode=automatic\r\nResultDelivery=async\r\nResultDelayMs=60000\r\nJournalFile=journal.txt\r\n";

// Step 2 posted: its picture call waits.
void StartStep2(ToolProcess& tool) {
    tool.PostClick(IDC_btnAEO_Capture);
    ASSERT_TRUE(tool.WaitForState(kFingerWait, kStateWait)) << "state: " << Utf8(tool.State());
}

// "X" then Yes while the picture waits: the program ends (exit code 0).
void CloseDuringTheWait(ToolProcess& tool) {
    tool.PostClick(IDC_btnExit);
    AnswerBox(tool, kCloseCaption, kCloseText, IDYES);
    EXPECT_EQ(tool.WaitExit(30000), 0) << "the program ends once the abandoned picture call has returned";
}

// What one tool process (its part of the day's log from `from` on) did after
// the close accepted during Step 2's wait.
void ExpectAbandonedStep2(const std::string& log, const std::string& journal) {
    const size_t request = log.find("[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n");
    const size_t freeze = log.find("[KLIX_PD] NTGTEN_GRABBER_freeze() ----<<\n", request);
    const size_t given = log.find("[KLIX_PD] NTGTEN_FINGER_takePicture : g_bRequestCancel = true\n", request);
    const size_t returned = log.find("[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n", request);
    const size_t shutdown = log.find("[KLIX_PD] Shutdown() ----<<\n", request);
    ASSERT_NE(request, std::string::npos);
    ASSERT_NE(freeze, std::string::npos) << "the close gives the picture up";
    ASSERT_NE(given, std::string::npos);
    ASSERT_NE(returned, std::string::npos);
    ASSERT_NE(shutdown, std::string::npos) << "the program ended and unloaded the library";
    EXPECT_LT(freeze, given);
    EXPECT_LT(returned, shutdown);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex() ----<<\n"), 0) << "no result arrived";
    // Nothing of Step 2 after the picture: no job, overlay or key call.
    const std::string after = log.substr(returned, shutdown - returned);
    EXPECT_EQ(after.find("NTGTEN_GRABBER_JobKind"), std::string::npos) << after;
    EXPECT_EQ(after.find("NTGTEN_GRABBER_overlay"), std::string::npos) << after;
    EXPECT_EQ(after.find("NTGTEN_KEYPAD_setActiveKey"), std::string::npos) << after;
    // The program ended: the system closes the scanner with the process
    // (the library leaves it to the system then), so the next start opens it.
    EXPECT_NE(log.find("[KLIX_PD] Shutdown() : process ending", shutdown), std::string::npos);
    // The scanner library was told to cancel the capture, and nothing was
    // started or drawn after the picture request.
    const size_t asked = journal.rfind("IBSU_TakeResultImageManually(");
    ASSERT_NE(asked, std::string::npos);
    const std::string later = journal.substr(asked + 1);
    EXPECT_NE(later.find("IBSU_CancelCaptureImage("), std::string::npos);
    EXPECT_EQ(later.find("IBSU_AddOverlay"), std::string::npos) << later;
    EXPECT_EQ(later.find("IBSU_BeginCaptureImage"), std::string::npos) << later;
    EXPECT_EQ(later.find("IBSU_TakeResultImageManually"), std::string::npos) << later;
}

// The window and the scanner of one run: a result that never comes, then
// one that comes a minute late. Each time the close question is answered
// inside the picture's wait, the program ends, the scanner is released and
// the next start opens it again.
TEST(ToolClose, ClosingWhileAPictureWaitsEndsTheProgramAndReleasesTheScanner) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, kNeverIni));
    size_t from = 0;
    {
        ToolProcess tool(dir.Path());
        ASSERT_TRUE(tool.Started()) << tool.StartError();
        EXPECT_EQ(Utf8(tool.State()), Utf8(kReady));
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        StartStep2(tool);

        // Two close requests in a row (from the taskbar): one question.
        PostMessageW(tool.Form(), WM_CLOSE, 0, 0);
        PostMessageW(tool.Form(), WM_CLOSE, 0, 0);
        const HWND box = tool.WaitForBox(kCloseCaption, kBoxWait);
        ASSERT_TRUE(box);
        Sleep(1500);  // time for a second box to appear
        EXPECT_EQ(tool.Boxes(kCloseCaption).size(), 1u) << "one question at a time";
        ASSERT_TRUE(tool.PressBoxButton(box, IDNO));
        Sleep(1000);
        EXPECT_TRUE(tool.Boxes(kCloseCaption).empty()) << "the second request asks nothing afterwards";
        EXPECT_TRUE(tool.Running());
        EXPECT_EQ(Utf8(tool.State()), Utf8(kFingerWait)) << "No: the picture still waits";

        CloseDuringTheWait(tool);
    }
    std::string log = LibraryLog(dir);
    ExpectAbandonedStep2(log, dir.ReadJournal());
    from = log.size();

    // The next start opens the scanner; now the result would come a minute
    // after the request.
    dir.WriteFile("IBScanUltimate.ini", kLateIni);
    {
        ToolProcess tool(dir.Path());
        ASSERT_TRUE(tool.Started()) << tool.StartError();
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        StartStep2(tool);
        CloseDuringTheWait(tool);
    }
    log = LibraryLog(dir);
    ASSERT_GT(log.size(), from);
    ExpectAbandonedStep2(log.substr(from), dir.ReadJournal());
    from = log.size();

    // And again: the scanner opens and the scenario runs to its end.
    dir.WriteFile("IBScanUltimate.ini", "[Simulator]\r\nMode=automatic\r\nJournalFile=journal.txt\r\n");
    {
        ToolProcess tool(dir.Path());
        ASSERT_TRUE(tool.Started()) << tool.StartError();
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        Step2(tool, kStep2AllGood);
        Step3(tool);
        CloseWithYes(tool);
    }
    log = LibraryLog(dir).substr(from);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"), 1);
}

// During a picture wait the tool says so (status text and cursor) and holds
// off "이미지 최적화" (which would draw again the guides the library hid for
// the picture) and a second picture request; the other pages go on, and
// "GRABBER_free" gives the picture up.
TEST(ToolClose, PictureWaitIsShownAndHoldsOffTheGuides) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, kNeverIni));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();
    Step1(tool);
    ASSERT_TRUE(tool.WaitForPrint(30000));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_Init));  // "Already init": the page's picture button comes on
    ASSERT_TRUE(tool.Enabled(IDC_btnFINGER_takePicture));
    ASSERT_TRUE(tool.Enabled(IDC_btnOptimizeRoll));
    // The cursor shown is the one the foreground window's thread sets for
    // the window under the mouse: the tool's, over its log list.
    tool.BringToFront();
    tool.PointAt(IDC_lbLog);
    Sleep(300);
    const HCURSOR idle = ToolProcess::ShownCursor();

    // The check timer stops first: its ticks can come faster than they are
    // handled under Wine, and the library's wait, which handles every message
    // there is before it looks at its flags again, may then not see the
    // freeze for a long time.
    ASSERT_TRUE(tool.Click(IDC_btnStopTimer));
    tool.PostClick(IDC_btnFINGER_takePicture);
    ASSERT_TRUE(tool.WaitForState(kFingerWait, kStateWait)) << "state: " << Utf8(tool.State());
    if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-picture-wait.png"))
        std::printf("no screenshot taken (no ImageMagick import)\n");
    const HCURSOR busy = ToolProcess::ShownCursor();
    EXPECT_NE(busy, idle) << "a busy cursor while the picture waits";
    ExpectStates(tool,
                 {{IDC_btnOptimizeRoll, false}, {IDC_btnFINGER_takePicture, false}, {IDC_btnAEO_Capture, false},
                  {IDC_btnAEO_Begin, false}, {IDC_btnFINGER_Exit, true}, {IDC_btnGRABBER_free, true},
                  {IDC_btnAEO_End, false}, {IDC_btnFINGER_Cancel, true}, {IDC_btnAEO_Cancel, false},
                  {IDC_Button9, false}},
                 "picture waiting");
    EXPECT_EQ(tool.Text(IDC_lblFINGER_Wait).rfind(L"손가락을 기다리는 중 : ", 0), 0u)
        << "the page that asked says so: " << Utf8(tool.Text(IDC_lblFINGER_Wait));
    EXPECT_EQ(Utf8(tool.Text(IDC_lblAEO_Wait)), "") << "not the scenario's page";

    // "이미지 최적화" and a second picture make no call; other calls run
    // inside the wait.
    size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnOptimizeRoll));
    ASSERT_TRUE(tool.Click(IDC_btnFINGER_takePicture));
    ASSERT_TRUE(tool.Click(IDC_btnKEYPAD_getActualState));
    ExpectEntries(tool, from, {L"NTGTEN_KEYPAD_getActualState() : 0"});

    // "GRABBER_free" gives the picture up: white image, result 999, the state
    // and the held-off controls come back.
    ASSERT_TRUE(tool.Click(IDC_btnGRABBER_free));
    ASSERT_TRUE(tool.WaitForState(kReady, kStateWait)) << "state: " << Utf8(tool.State());
    ASSERT_TRUE(WaitEnabled(tool, IDC_btnOptimizeRoll, 5000));
    EXPECT_TRUE(tool.Enabled(IDC_btnFINGER_takePicture));
    EXPECT_EQ(ToolProcess::ShownCursor(), idle) << "the cursor of the idle window again";
    bool freed = false, returned = false;
    for (const std::wstring& e : Entries(tool, from)) {
        if (e == L"NTGTEN_GRABBER_freeze() : 0") freed = true;
        if (e == L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 999") returned = freed;
    }
    EXPECT_TRUE(returned) << "the freeze's entry, then the picture's";

    // A close with no call running ends the program at once.
    CloseWithYes(tool);
    const std::string log = LibraryLog(dir);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n"), 1) << "one picture request";
    EXPECT_EQ(CountOf(log, "[KLIX_PD] NTGTEN_GRABBER_overlayText() ----<<\n"), 1) << "Step 1's text only";
}

// Seconds in the scenario page's wait text "손가락을 기다리는 중\n3.5 초\n(...)"
// (three lines beside the groups); -1 when the text is not one.
double WaitSeconds(const std::wstring& text) {
    const std::wstring start = L"손가락을 기다리는 중\n";
    if (text.rfind(start, 0) != 0) return -1;
    return std::wcstod(text.c_str() + start.size(), nullptr);
}

// Step 2's picture waits for a result the test hands over: its group shows
// how long it has waited and gives it up from its own cancel button; a result
// that comes while the close question is open leaves the answer to the
// question (No: the picture completes and Step 2 goes on; Yes: the program
// ends, and Step 2 asks nothing more of the library).
TEST(ToolClose, PictureWaitShowsItsTimeAndTheCloseQuestionDecides) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, kNeverIni));
    std::string log;
    {
        ToolProcess tool(dir.Path());
        ASSERT_TRUE(tool.Started()) << tool.StartError();
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        StartStep2(tool);
        ExpectStates(tool, {{IDC_btnAEO_Cancel, true}, {IDC_btnFlat_Cancel, false}, {IDC_btnFINGER_Cancel, false}},
                     "waiting");
        const double first = WaitSeconds(tool.Text(IDC_lblAEO_Wait));
        EXPECT_GE(first, 0.0) << Utf8(tool.Text(IDC_lblAEO_Wait));
        Sleep(1600);
        const double later = WaitSeconds(tool.Text(IDC_lblAEO_Wait));
        EXPECT_GT(later, first + 0.9) << "the time waited goes on: " << Utf8(tool.Text(IDC_lblAEO_Wait));
        if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-step2-waits.png"))
            std::printf("no screenshot taken (no ImageMagick import)\n");

        size_t from = tool.LogCount();
        ASSERT_TRUE(tool.Click(IDC_btnAEO_Cancel));
        ASSERT_TRUE(WaitEnabled(tool, IDC_btnAEO_End, 15000)) << "Step 2 goes on to its end";
        std::vector<std::wstring> canceled = {L"NTGTEN_GRABBER_freeze() : 0",
                                              L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 999"};
        canceled.insert(canceled.end(), kStep2AllGood.begin() + 2, kStep2AllGood.end());
        ExpectEntries(tool, from, canceled);
        EXPECT_NE(tool.RowShown(from + 1).find(L"취소됨 (canceled)"), std::wstring::npos);
        EXPECT_FALSE(tool.Enabled(IDC_btnAEO_Cancel));
        EXPECT_EQ(Utf8(tool.Text(IDC_lblAEO_Wait)), "");
        EXPECT_EQ(tool.ResultWindow(), nullptr) << "no image to show";
        Step3(tool);

        // The result comes while the question is open; No.
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        StartStep2(tool);
        PostMessageW(tool.Form(), WM_CLOSE, 0, 0);
        HWND box = tool.WaitForBox(kCloseCaption, kBoxWait);
        ASSERT_TRUE(box);
        from = tool.LogCount();
        ASSERT_EQ(tool.SimCall("IBSIM_DeliverResult", {0, 0}), 0);
        Sleep(1000);
        EXPECT_TRUE(IsWindow(box)) << "the question stays until it is answered";
        EXPECT_EQ(tool.LogCount(), from) << "the picture's call waits under the question";
        ASSERT_TRUE(tool.PressBoxButton(box, IDNO));
        ASSERT_TRUE(WaitEnabled(tool, IDC_btnAEO_End, 15000));
        // Step 2's entries after its first (made before the picture's wait).
        ExpectEntries(tool, from, std::vector<std::wstring>(kStep2AllGood.begin() + 1, kStep2AllGood.end()));
        ASSERT_TRUE(tool.WaitForResultWindow(5000));
        EXPECT_EQ(Utf8(tool.Text(tool.ResultControl(IDC_lblResultSize))), "600 x 600  (360000 바이트 / bytes)");
        Step3(tool);

        // The same, Yes: the program ends.
        Step1(tool);
        ASSERT_TRUE(tool.WaitForPrint(30000));
        StartStep2(tool);
        PostMessageW(tool.Form(), WM_CLOSE, 0, 0);
        box = tool.WaitForBox(kCloseCaption, kBoxWait);
        ASSERT_TRUE(box);
        ASSERT_EQ(tool.SimCall("IBSIM_DeliverResult", {0, 0}), 0);
        Sleep(500);
        ASSERT_TRUE(tool.PressBoxButton(box, IDYES));
        EXPECT_EQ(tool.WaitExit(30000), 0);
    }
    log = LibraryLog(dir);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] NTGTEN_FINGER_takePicture() ----<<\n"), 3);
    const size_t last = log.rfind("[KLIX_PD] NTGTEN_FINGER_takePicture() ---->>\n");
    const size_t shutdown = log.find("[KLIX_PD] Shutdown() ----<<\n", last);
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(shutdown, std::string::npos);
    const std::string after = log.substr(last, shutdown - last);
    EXPECT_EQ(after.find("NTGTEN_GRABBER_JobKind"), std::string::npos) << after;
    EXPECT_EQ(after.find("NTGTEN_KEYPAD_setActiveKey"), std::string::npos) << after;
}

}  // namespace
