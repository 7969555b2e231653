// Drives a running KLIX_PD_Tool.exe from another process, as a tester
// would: finds its window and controls, clicks buttons, types into edit
// boxes, reads the log list and answers its message boxes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tooltest {

class ToolProcess {
public:
    // Starts KLIX_PD_Tool.exe of `folder` (trailing backslash) with that folder
    // as current directory and waits for its main window.
    explicit ToolProcess(const std::string& folder, int timeoutMs = 30000);
    ~ToolProcess();  // ends the process if it still runs
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    bool Started() const { return form_ != nullptr; }
    std::string StartError() const { return error_; }
    HWND Form() const { return form_; }
    DWORD Pid() const { return pi_.dwProcessId; }
    bool Running() const;

    // A control of the window, searched among all its descendants by id.
    HWND Control(int id) const;
    std::wstring Text(HWND window) const;
    std::wstring Text(int id) const { return Text(Control(id)); }
    void SetText(int id, const std::wstring& text) const;
    bool Enabled(int id) const;
    bool Checked(int id) const;
    void SetChecked(int id, bool on) const;

    // Clicks and returns once the handler has returned (BM_CLICK sent);
    // false when the handler did not return in time.
    bool Click(int id, int timeoutMs = 30000) const;
    // Clicks without waiting, for handlers that open a modal box.
    void PostClick(int id) const;
    // Sends a message to the form and waits for the answer.
    LRESULT SendToForm(UINT msg, WPARAM wParam, LPARAM lParam) const;

    // Lines of the log list from line `from` on, at most `limit` of them
    // (a running check timer adds lines faster than they can be read).
    std::vector<std::wstring> Log(size_t from = 0, size_t limit = SIZE_MAX) const;
    size_t LogCount() const;
    // Waits until the log holds at least `count` lines.
    bool WaitForLogCount(size_t count, int timeoutMs) const;
    // How many entries row `row` stands for (a repeated line is counted on
    // its row); 0 when there is no such row.
    int RowCount(size_t row) const;
    // The row as the tool paints it: its line, then what its result means
    // and how often it came, read from the tool's memory.
    std::wstring RowShown(size_t row) const;

    // A message box (dialog of the tool's process) with this caption, or null.
    HWND WaitForBox(const std::wstring& caption, int timeoutMs) const;
    // Every visible box of the tool's process with this caption.
    std::vector<HWND> Boxes(const std::wstring& caption) const;
    // Texts of the box's static controls, joined by "|".
    std::wstring BoxText(HWND box) const;
    // Presses a button of the box (IDOK, IDYES, IDNO) and waits until it closes.
    bool PressBoxButton(HWND box, int buttonId, int timeoutMs = 10000) const;
    // Posts a key press to the box, as Enter or Escape typed by the tester.
    void PressBoxKey(HWND box, WPARAM key) const;

    // Shows a page of the tab control as a click on its tab does.
    void SelectTab(int tabId, int index) const;

    // The result image window of the tool (class TfrmResult) when it is
    // shown, or null.
    HWND ResultWindow() const;
    HWND WaitForResultWindow(int timeoutMs) const;
    // A control of the result window.
    HWND ResultControl(int id) const;

    // Tab captions and tab rectangles of a tab control (read through the
    // tool's own memory, as these messages carry pointers).
    std::vector<std::wstring> TabCaptions(int tabId) const;
    RECT TabItemRect(int tabId, int index) const;

    // Waits until the preview panel shows a print (dark pixels near its
    // middle, read from the screen): frames flow and a finger is on.
    bool WaitForPrint(int timeoutMs) const;

    // The status text (what the tool says it is doing).
    std::wstring State() const;
    // Waits until the status text is `text`.
    bool WaitForState(const std::wstring& text, int timeoutMs) const;
    // The cursor the system shows now (the foreground window's thread sets
    // it), or null when it cannot be read.
    static HCURSOR ShownCursor();
    // Puts the window on top of the others and makes it the foreground window.
    void BringToFront() const;
    // Moves the mouse onto the middle of a control.
    void PointAt(int id) const;

    // Runs the simulated scanner library's control `IBSIM_...` with up to
    // three integer arguments inside the tool's process (through
    // tool_sim_remote.dll, loaded there on first use), as the person at the
    // scanner: IBSIM_Plug(0, 0) pulls the cable. Its status, or
    // kRemoteNotRun when it could not be run there.
    int SimCall(const char* name, std::initializer_list<int> args) const;
    // The text of item `id` of one of the tool's menus, read in its process.
    std::wstring MenuText(HMENU menu, unsigned id) const;

    // Waits for the process to end; its exit code or -1.
    int WaitExit(int timeoutMs);

    // Saves the window as it is on the screen (X display) into `pngPath` (a
    // Linux path) with ImageMagick's import; false when that is not possible.
    bool Screenshot(const std::string& pngPath) const { return Screenshot(form_, pngPath); }
    // The same of another window (the result window).
    static bool Screenshot(HWND window, const std::string& pngPath);

private:
    // Runs an export of tool_sim_remote.dll in the tool's process on a block
    // of `bytes` copied there and back; false when it could not run.
    bool RunHelper(const char* exportName, void* block, size_t bytes) const;

    PROCESS_INFORMATION pi_ = {};
    HWND form_ = nullptr;
    std::string error_;
};

// A log line split into its time prefix and text; false when the prefix is
// not "HH:MM:SS.mmm >> ".
bool SplitLogLine(const std::wstring& line, std::wstring* prefix, std::wstring* text);

}  // namespace tooltest
