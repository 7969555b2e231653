// KLIX_PD_Tool.exe: the test program of the NTGTEN interface. KLIX_PD.dll is
// bound at load time, so its start-up work is done before the window exists.
#include <windows.h>

#include <commctrl.h>

#include "uFrmMain.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);

    tool::TfrmMain frmMain;
    if (!frmMain.Open(showCommand)) return 1;

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The keyboard moves between the controls of the window it is typed in.
        const HWND form = frmMain.Window();
        const HWND result = frmMain.ResultWindow();
        if (result && IsChild(result, msg.hwnd) && IsDialogMessageW(result, &msg)) continue;
        if (form && IsDialogMessageW(form, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // The window may end inside a call whose wait took the quit message
        // out of this thread's queue.
        if (!frmMain.Window()) break;
    }
    return 0;
}
