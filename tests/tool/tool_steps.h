// Steps and checks shared by the tests that drive the real KLIX_PD_Tool.exe:
// the scenario folder, log entries, message boxes, button states and the
// three steps of the scripted rolled capture.
#pragma once
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "scenario.h"
#include "tool_driver.h"
#include "utf8.h"

namespace tooltest {

constexpr int kBoxWait = 20000;

extern const wchar_t kNotice[];        // caption of the tool's notices
extern const wchar_t kNoScannerText[]; // the device check's warning: no scanner attached
extern const wchar_t kCloseCaption[];  // the close question
extern const wchar_t kCloseText[];

// A fresh folder with the two libraries, the tool and the chosen scanner library.
klixtest::ScenarioSetup ToolSetup(klixtest::Vendor vendor, const std::string& simIni = "");
using klixtest::Utf8;
// The day's log of the libraries, with plain line ends.
std::string LibraryLog(const klixtest::ScenarioDir& dir);

// Texts of the log lines from `from` on (at most `limit`); a line without a
// proper time prefix fails the test.
std::vector<std::wstring> Entries(const ToolProcess& tool, size_t from, size_t limit = SIZE_MAX);
void ExpectEntries(const ToolProcess& tool, size_t from, const std::vector<std::wstring>& expected);
// True when `expected` appears as consecutive entries of `got`.
bool HasRun(const std::vector<std::wstring>& got, const std::vector<std::wstring>& expected);

// Answers the box with the given caption: checks its text and presses a
// button. The tool's own boxes are owned by its window.
void AnswerBox(const ToolProcess& tool, const std::wstring& caption, const std::wstring& text, int button,
               bool toolsOwn = true);

// The rows from `from` on as the tool paints them, one a line (for failure messages).
std::wstring RowsShown(const ToolProcess& tool, size_t from);

// The check timer's two rows from `row` on (its keypad poll, then its live
// start), each counted at least `ticks` times: the timer runs and every tick
// repeating the one before is counted on them.
bool WaitForTicks(const ToolProcess& tool, size_t row, int ticks, int timeoutMs);
// The count of row `row` stays as it is for a while: no tick adds to it.
void ExpectNoMoreTicks(const ToolProcess& tool, size_t row, const char* where);

// Clicks a button whose handler refuses a typed value: its message box
// names the value and the range, and the log says what was refused.
void ExpectRefusal(const ToolProcess& tool, int button, const std::wstring& typed, const std::wstring& range);

struct ButtonStates {
    int id;
    bool enabled;
};
void ExpectStates(const ToolProcess& tool, std::initializer_list<ButtonStates> states, const char* where);
bool WaitEnabled(const ToolProcess& tool, int id, int timeoutMs);

// The entries of the three steps when every call succeeds.
extern const std::vector<std::wstring> kStep1AllGood;
extern const std::vector<std::wstring> kStep2AllGood;
extern const std::vector<std::wstring> kStep3AllGood;

// Step 1 with a scanner: its ten entries, then the check timer's pairs.
void Step1(ToolProcess& tool);
// Step 2: the timer stops before the first call, so its entries come last.
void Step2(ToolProcess& tool, const std::vector<std::wstring>& expected);
void Step3(ToolProcess& tool);
// "X", then Yes: the program ends with exit code 0.
void CloseWithYes(ToolProcess& tool);

}  // namespace tooltest
