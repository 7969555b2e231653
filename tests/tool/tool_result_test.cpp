// What a picture gave, through the real KLIX_PD_Tool.exe against the
// simulated scanner in automatic mode: the result image window with the
// canvas as the client gets it and its size, saved as PNG files and read
// back; the four-finger group's scenario; and the pages following the
// library's state when the scenario closes what they opened.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "control_ids.h"
#include "png_read.h"
#include "tool_steps.h"

namespace {

using klixtest::CountOf;
using klixtest::ScenarioDir;
using klixtest::Vendor;
using namespace tooltest;

const wchar_t kSaveTitle[] = L"PNG로 저장 (Save as PNG)";

// The result window's save button, a file name typed into the save dialog
// and OK: the PNG file is written through KLIXu and the log says so.
void SaveResult(const ToolProcess& tool, const std::string& path, const wchar_t* size) {
    const size_t from = tool.LogCount();
    PostMessageW(tool.ResultControl(IDC_btnResultSave), BM_CLICK, 0, 0);
    const HWND dialog = tool.WaitForBox(kSaveTitle, kBoxWait);
    ASSERT_TRUE(dialog) << "the save dialog";
    // The file name box of the explorer-style dialog (a combo box), or of the older one.
    HWND name = GetDlgItem(dialog, 0x47C);
    if (!name) name = GetDlgItem(dialog, 0x480);
    ASSERT_TRUE(name) << "the dialog's file name box";
    const std::wstring wide = klixtest::Widen(path);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    ASSERT_TRUE(tool.PressBoxButton(dialog, IDOK));
    ASSERT_TRUE(tool.WaitForLogCount(from + 1, 10000));
    ExpectEntries(tool, from, {L"KLIX_SavePngImage(\"" + wide + L"\", " + size + L") : 0"});
}

// A PNG file of the canvas: its size, white where the print does not reach,
// the print in the middle.
void ExpectCanvasFile(const std::string& path, int width, int height) {
    PngPixels png;
    ASSERT_TRUE(ReadPngGrey(path, png)) << path;
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    if (png.width != width || png.height != height) return;
    EXPECT_EQ(png.At(0, 0), 255);
    EXPECT_EQ(png.At(width - 1, height - 1), 255);
    int dark = 0;
    for (int y = height / 4; y < height * 3 / 4; y += 4)
        for (int x = width / 4; x < width * 3 / 4; x += 4)
            if (png.At(x, y) < 100) ++dark;
    EXPECT_GT(dark, 200) << "the print is in the image";
}

// Dark pixels of the image shown in the result window (read from the screen).
int ShownPrintPixels(const ToolProcess& tool) {
    RECT rc = {};
    GetWindowRect(tool.ResultControl(IDC_imgResult), &rc);
    const HDC screen = GetDC(nullptr);
    int dark = 0;
    for (int y = rc.top + 5; y < rc.bottom - 5; y += 3)
        for (int x = rc.left + 5; x < rc.right - 5; x += 3) {
            const COLORREF c = GetPixel(screen, x, y);
            if (c != CLR_INVALID && GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++dark;
        }
    ReleaseDC(nullptr, screen);
    return dark;
}

void ExpectShownResult(const ToolProcess& tool, const char* size, const char* shot) {
    ASSERT_TRUE(tool.WaitForResultWindow(10000)) << "the result image window";
    EXPECT_EQ(Utf8(tool.Text(tool.ResultControl(IDC_lblResultSize))), size);
    EXPECT_EQ(tool.Text(tool.ResultControl(IDC_lblResultWhat)).rfind(L"NTGTEN_FINGER_takePicture : 0", 0), 0u)
        << Utf8(tool.Text(tool.ResultControl(IDC_lblResultWhat)));
    SetWindowPos(tool.ResultWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Sleep(300);
    EXPECT_GT(ShownPrintPixels(tool), 100) << "the print is shown";
    if (!ToolProcess::Screenshot(tool.ResultWindow(), std::string(KLIX_SCREENSHOT_DIR) + "/" + shot))
        std::printf("no screenshot taken (no ImageMagick import)\n");
}

TEST(ToolResult, PicturesAreShownWithTheirSizeAndSavedAsPng) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, "[Simulator]\r\nMode=automatic\r\n"));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();

    // The PALM family initialised from its page before the scenario.
    ASSERT_TRUE(tool.Click(IDC_btnMAIN_Init));
    ASSERT_TRUE(tool.Click(IDC_btnPALM_Init));
    ExpectStates(tool, {{IDC_btnPALM_takePicture, true}, {IDC_btnMAIN_Exit, true}}, "PALM open");

    // --- the rolled scenario: the picture and its window ---
    Step1(tool);
    ASSERT_TRUE(tool.WaitForPrint(30000));
    Step2(tool, kStep2AllGood);
    const size_t picture = tool.LogCount() - kStep2AllGood.size() + 1;
    EXPECT_EQ(Utf8(tool.RowShown(picture)), Utf8(tool.Log(picture, 1).at(0) + L"  600 x 600"));
    ExpectShownResult(tool, "600 x 600  (360000 바이트 / bytes)", "tool-result-rolled.png");
    SaveResult(tool, dir.Path() + "rolled.png", L"600 x 600");
    ExpectCanvasFile(dir.Path() + "rolled.png", 600, 600);

    // Step 3 closes the scanner: the PALM family ends first, and the pages
    // no longer offer what needs the scanner.
    size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnAEO_End));
    ExpectEntries(tool, from,
                  {L"NTGTEN_GRABBER_freeze() : 0", L"NTGTEN_FINGER_exit() : 0", L"NTGTEN_PALM_exit() : 0",
                   L"NTGTEN_MAIN_Exit() : 0"});
    ExpectStates(tool,
                 {{IDC_btnMAIN_Init, true}, {IDC_btnMAIN_Exit, false}, {IDC_btnPALM_Init, true},
                  {IDC_btnPALM_takePicture, false}, {IDC_btnPALM_Exit, false}, {IDC_btnFINGER_takePicture, false},
                  {IDC_btnAEO_Begin, true}, {IDC_Button9, true}},
                 "after Step 3");

    // --- the four-finger group: the slap job before the live start ---
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_Button9));
    ASSERT_TRUE(WaitForTicks(tool, from + 10, 3, 10000)) << Utf8(RowsShown(tool, from));
    ExpectEntries(tool, from,
                  {L"NTGTEN_MAIN_CheckDevice(true) : 0", L"NTGTEN_MAIN_Init(NULL, 0) : 0",
                   L"NTGTEN_MAIN_CheckDevice(true) : 0", L"NTGTEN_FINGER_Init() : 0",
                   L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : 0", L"NTGTEN_KEYPAD_setActiveKey() : 0",
                   L"NTGTEN_GRABBER_JobKind(13) : 0", L"NTGTEN_GRABBER_live() : 0",
                   L"NTGTEN_GRABBER_overlayText() : 0", L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
                   L"NTGTEN_KEYPAD_getActualState() : 0", L"NTGTEN_GRABBER_live() : 0"});
    ExpectStates(tool,
                 {{IDC_Button9, false}, {IDC_Button12, true}, {IDC_Button13, false}, {IDC_btnOptimizeFlat, true},
                  {IDC_btnAEO_Begin, false}},
                 "flat live");
    ASSERT_TRUE(tool.WaitForPrint(30000));
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnOptimizeFlat));
    EXPECT_TRUE(HasRun(Entries(tool, from, 200),
                       {L"NTGTEN_PALM_optimizeContrast(2) : 0", L"NTGTEN_FINGER_optimizeContrast(2) : 0",
                        L"NTGTEN_GRABBER_overlayText() : 0", L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
                        L"NTGTEN_GRABBER_live() : 0"}));
    Sleep(1500);  // the slap lands and settles
    ASSERT_TRUE(tool.Click(IDC_Button12));
    const size_t n = tool.LogCount();
    ASSERT_GE(n, kStep2AllGood.size());
    ExpectEntries(tool, n - kStep2AllGood.size(), kStep2AllGood);
    ExpectShownResult(tool, "1576 x 1572  (2477472 바이트 / bytes)", "tool-result-flat.png");
    SaveResult(tool, dir.Path() + "flat.png", L"1576 x 1572");
    ExpectCanvasFile(dir.Path() + "flat.png", 1576, 1572);
    from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_Button13));
    ExpectEntries(tool, from, kStep3AllGood);
    ExpectStates(tool, {{IDC_Button9, true}, {IDC_Button12, false}, {IDC_Button13, false}, {IDC_btnAEO_Begin, true}},
                 "flat idle");
    CloseWithYes(tool);

    const std::string journal = dir.ReadJournal();
    EXPECT_NE(journal.find(", 4, 500, 0x"), std::string::npos) << "a four-finger capture";
    const std::string log = LibraryLog(dir);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER\n"), 1);
    EXPECT_EQ(CountOf(log, "[KLIX_PD] onEvent_ResultImage_Ex : FOUR_FINGER\n"), 1);
    // Everything was closed before the end: neither library's report at its
    // unload lists a block (the tool's own KLIXu calls left none alive).
    const size_t report = log.rfind("[KLIXu.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=");
    ASSERT_NE(report, std::string::npos);
    EXPECT_EQ(log.substr(report, log.find('\n', report) - report),
              "[KLIXu.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0");
    EXPECT_NE(log.find("[KLIX_PD.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0\n"), std::string::npos);
}

}  // namespace
