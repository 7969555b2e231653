#include "tool_steps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "control_ids.h"

namespace tooltest {

using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;
using klixtest::Vendor;

const wchar_t kNotice[] = L"알림";
const wchar_t kNoScannerText[] = L"연결된 지문스캐너가 없습니다.\n지문스캐너를 먼저 연결해 주십시오.";
const wchar_t kCloseCaption[] = L"종료 확인";
const wchar_t kCloseText[] = L"프로그램을 종료하시겠습니까 ?";

ScenarioSetup ToolSetup(Vendor vendor, const std::string& simIni) {
    ScenarioSetup s;
    s.files = {"KLIXu.dll", "KLIX_PD.dll", "KLIX_PD_Tool.exe"};
    s.vendor = vendor;
    s.simIni = simIni;
    return s;
}

// The day's log of the libraries, with plain line ends.
std::string LibraryLog(const ScenarioDir& dir) {
    std::string log = dir.ReadLog();
    // Callers search for whole lines ending in "\n", which a leftover '\r' would keep from
    // matching.
    log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
    return log;
}

// Texts of the log lines from `from` on (at most `limit`); a line without a
// proper time prefix fails the test.
std::vector<std::wstring> Entries(const ToolProcess& tool, size_t from, size_t limit) {
    std::vector<std::wstring> texts;
    const std::vector<std::wstring> lines = tool.Log(from, limit);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::wstring text;
        EXPECT_TRUE(tooltest::SplitLogLine(lines[i], nullptr, &text)) << "line " << from + i << ": " << Utf8(lines[i]);
        // Pushed even after a failed split, so that texts[i] stays the entry of log line from + i.
        texts.push_back(text);
    }
    return texts;
}

void ExpectEntries(const ToolProcess& tool, size_t from, const std::vector<std::wstring>& expected) {
    // Read without a limit: one extra entry after the expected ones, such as a timer tick, fails
    // the size check.
    const std::vector<std::wstring> got = Entries(tool, from);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Utf8(got[i]), Utf8(expected[i])) << "entry " << i;
}

// Answers the box with the given caption: checks its text and presses a
// button. The tool's own boxes are owned by its window.
void AnswerBox(const ToolProcess& tool, const std::wstring& caption, const std::wstring& text, int button,
               bool toolsOwn) {
    const HWND box = tool.WaitForBox(caption, kBoxWait);
    ASSERT_TRUE(box) << "no box " << Utf8(caption);
    EXPECT_EQ(Utf8(tool.BoxText(box)), Utf8(text));
    // The library's guidance boxes are answered with toolsOwn false, which skips this check.
    if (toolsOwn) {
        EXPECT_EQ(GetWindow(box, GW_OWNER), tool.Form()) << "the box belongs to the window";
    }
    ASSERT_TRUE(tool.PressBoxButton(box, button));
}

void ExpectStates(const ToolProcess& tool, std::initializer_list<ButtonStates> states, const char* where) {
    for (const ButtonStates& s : states) EXPECT_EQ(tool.Enabled(s.id), s.enabled) << where << ": control " << s.id;
}

// True when `expected` appears as consecutive entries of `got`.
bool HasRun(const std::vector<std::wstring>& got, const std::vector<std::wstring>& expected) {
    if (expected.size() > got.size()) return false;
    // The sum on the left avoids an unsigned subtraction. With 5 entries and a run of 3, i goes
    // from 0 to 2.
    for (size_t i = 0; i + expected.size() <= got.size(); ++i)
        if (std::equal(expected.begin(), expected.end(), got.begin() + static_cast<std::ptrdiff_t>(i))) return true;
    return false;
}

// Step1 compares by index, and its 14 and `i - 10` rely on there being ten entries here.
const std::vector<std::wstring> kStep1AllGood = {
    L"NTGTEN_MAIN_CheckDevice(true) : 0",
    L"NTGTEN_MAIN_Init(NULL, 0) : 0",
    L"NTGTEN_MAIN_CheckDevice(true) : 0",
    L"NTGTEN_FINGER_Init() : 0",
    L"NTGTEN_FINGER_setDisplayScalFactors(0.99667, 0.99667) : 0",
    L"NTGTEN_KEYPAD_setActiveKey() : 0",
    L"NTGTEN_GRABBER_live() : 0",
    L"NTGTEN_GRABBER_JobKind() : 0",
    L"NTGTEN_GRABBER_overlayText() : 0",
    L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
};

// The refused-picture test copies this list and replaces element 1, so the picture call must stay
// second.
const std::vector<std::wstring> kStep2AllGood = {
    L"NTGTEN_KEYPAD_setActiveKey(23) : 0",
    L"NTGTEN_FINGER_takePicture(g_ResultImage, FALSE) : 0",
    L"NTGTEN_GRABBER_JobKind(1) : 0",
    L"NTGTEN_GRABBER_overlayText() : 0",
    L"NTGTEN_GRABBER_overlayQuadrangle() : 0",
    L"NTGTEN_GRABBER_freeze() : 0",
    L"NTGTEN_KEYPAD_setActiveKey(0) : 0",
};

const std::vector<std::wstring> kStep3AllGood = {
    L"NTGTEN_GRABBER_freeze() : 0",
    L"NTGTEN_FINGER_exit() : 0",
    L"NTGTEN_MAIN_Exit() : 0",
};

std::wstring RowsShown(const ToolProcess& tool, size_t from) {
    std::wstring rows;
    for (size_t i = from; i < tool.LogCount(); ++i) rows += tool.RowShown(i) + L"\n";
    return rows;
}

bool WaitForTicks(const ToolProcess& tool, size_t row, int ticks, int timeoutMs) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    for (;;) {
        if (tool.RowCount(row) >= ticks && tool.RowCount(row + 1) >= ticks) return true;
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        Sleep(20);
    }
}

void ExpectNoMoreTicks(const ToolProcess& tool, size_t row, const char* where) {
    const int counted = tool.RowCount(row);
    const size_t rows = tool.LogCount();
    Sleep(300);
    EXPECT_EQ(tool.RowCount(row), counted) << where << ": no tick counted";
    EXPECT_EQ(tool.LogCount(), rows) << where << ": no row added";
}

void ExpectRefusal(const ToolProcess& tool, int button, const std::wstring& typed, const std::wstring& range) {
    const size_t from = tool.LogCount();
    tool.PostClick(button);
    const HWND box = tool.WaitForBox(kNotice, kBoxWait);
    ASSERT_TRUE(box) << "no refusal for " << Utf8(typed);
    const std::wstring text = tool.BoxText(box);
    EXPECT_NE(text.find(L"\"" + typed + L"\""), std::wstring::npos) << Utf8(text);
    EXPECT_NE(text.find(range), std::wstring::npos) << Utf8(text);
    ASSERT_TRUE(tool.PressBoxButton(box, IDOK));
    ASSERT_TRUE(tool.WaitForLogCount(from + 1, 5000));
    const std::vector<std::wstring> got = Entries(tool, from);
    ASSERT_EQ(got.size(), 1u) << "the refusal's entry alone, no call";
    EXPECT_EQ(got[0].rfind(L"입력값 거부 (value refused) : ", 0), 0u) << Utf8(got[0]);
    EXPECT_NE(got[0].find(L"\"" + typed + L"\""), std::wstring::npos) << Utf8(got[0]);
}

// Step 1 with a scanner: its ten entries, then the check timer's two rows.
void Step1(ToolProcess& tool) {
    const size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnAEO_Begin));
    ASSERT_TRUE(WaitForTicks(tool, from + kStep1AllGood.size(), 3, 10000))
        << "the check timer's ticks; rows:\n" << Utf8(RowsShown(tool, from));
    const std::vector<std::wstring> got = Entries(tool, from, 12);
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < kStep1AllGood.size(); ++i) EXPECT_EQ(Utf8(got[i]), Utf8(kStep1AllGood[i])) << "entry " << i;
    EXPECT_EQ(Utf8(got[10]), "NTGTEN_KEYPAD_getActualState() : 0");
    EXPECT_EQ(Utf8(got[11]), "NTGTEN_GRABBER_live() : 0");
    ExpectStates(tool,
                 {{IDC_btnAEO_Begin, false}, {IDC_btnAEO_Capture, true}, {IDC_btnAEO_End, false},
                  {IDC_btnOptimizeRoll, true}},
                 "live");
}

// Step 2: the timer stops before the first call, so its entries come last.
void Step2(ToolProcess& tool, const std::vector<std::wstring>& expected) {
    ASSERT_TRUE(tool.Click(IDC_btnAEO_Capture));
    // Counted after the click, since ticks may still arrive before it. With 31 entries and 7
    // expected, entries 24 to 30 are compared.
    const size_t n = tool.LogCount();
    // Without this, the subtraction below could wrap around to a huge index.
    ASSERT_GE(n, expected.size());
    ExpectEntries(tool, n - expected.size(), expected);
    ExpectStates(tool,
                 {{IDC_btnAEO_Begin, false}, {IDC_btnAEO_Capture, false}, {IDC_btnAEO_End, true},
                  {IDC_btnOptimizeRoll, false}},
                 "captured");
}

void Step3(ToolProcess& tool) {
    // Counting before the click works here because Step 2 has already stopped the timer.
    const size_t from = tool.LogCount();
    ASSERT_TRUE(tool.Click(IDC_btnAEO_End));
    ExpectEntries(tool, from, kStep3AllGood);
    ExpectStates(tool, {{IDC_btnAEO_Begin, true}, {IDC_btnAEO_Capture, false}, {IDC_btnAEO_End, false}}, "idle");
}

void CloseWithYes(ToolProcess& tool) {
    // Posted, so that this thread is free to answer the question while it is open.
    tool.PostClick(IDC_btnExit);
    AnswerBox(tool, kCloseCaption, kCloseText, IDYES);
    EXPECT_EQ(tool.WaitExit(30000), 0);
}

bool WaitEnabled(const ToolProcess& tool, int id, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (tool.Enabled(id)) return true;
        Sleep(50);
    }
    // A last look after the final sleep; with a timeout of 0 it is the only one.
    return tool.Enabled(id);
}

}  // namespace tooltest
