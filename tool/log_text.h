// Texts the tool shows: log entries, the clock and the version label.
#pragma once
#include <windows.h>

#include <string>

namespace tool {

// What the tool is doing, shown in its status panel for the tester.
enum class ToolState {
    Ready,        // waiting for the tester
    Busy,         // a call that blocks the window runs (hourglass)
    PictureWait,  // a picture call waits for the scanner; the window still takes clicks
    Closing       // the window closes once the running call has returned
};

// The status text of a state; `call` names the running NTGTEN function.
std::wstring StateText(ToolState state, const wchar_t* call);

// What a picture call waits for, shown on the page it was asked from with
// the time it has waited: "손가락을 기다리는 중 : 3.5 초 (waiting for a
// finger: 3.5 s)".
// `lines` breaks it into three lines for a narrow place.
enum class WaitFor { Finger, Palm };
std::wstring WaitText(WaitFor what, unsigned long elapsedMs, bool lines = false);

// "HH:MM:SS.mmm >> " of the given local time.
std::wstring LogPrefix(const SYSTEMTIME& t);
// Call text followed by the call's result as a signed decimal number.
std::wstring CallEntry(const wchar_t* callText, short result);
// "HH:MM:SS.mmm" of the given local time.
std::wstring TimeText(const SYSTEMTIME& t);
// "YYYY.MM.DD  HH:mm . ss".
std::wstring ClockText(const SYSTEMTIME& t);
// "Version : a.b.c.d" from the two halves of a fixed file version;
// "Version : " alone when there is no version.
std::wstring VersionText(bool known, DWORD versionMS, DWORD versionLS);
// The version label of the running program, read from its version resource.
std::wstring OwnVersionText();

}  // namespace tool
