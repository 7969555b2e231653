#include "tool_driver.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <fstream>

#include "control_ids.h"
#include "sim_remote.h"

namespace tooltest {
namespace {

// A visible top-level window of a process, by class.
struct FindTop {
    DWORD pid;
    const wchar_t* cls;
    HWND found;
};

BOOL CALLBACK FindTopProc(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<FindTop*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == f->pid && lstrcmpW(cls, f->cls) == 0 && IsWindowVisible(hwnd)) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND TopWindow(DWORD pid, const wchar_t* cls) {
    FindTop f = {pid, cls, nullptr};
    EnumWindows(FindTopProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

// Carries the search terms in and the matches out of FindBoxProc. The pointers are borrowed, so
// caption and tool must outlive the EnumWindows call.
struct FindBox {
    DWORD pid;
    const std::wstring* caption;
    const ToolProcess* tool;
    std::vector<HWND> found;
    bool all;
};

BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<FindBox*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    // "#32770" is the system's class for dialogs, message boxes included. The caption comes last
    // because Text sends messages: the earlier tests keep it from waiting on windows of other
    // processes.
    if (pid == f->pid && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(hwnd) &&
        f->tool->Text(hwnd) == *f->caption) {
        f->found.push_back(hwnd);
        // With all unset, the enumeration stops at the first hit, so found holds at most one
        // window.
        return f->all ? TRUE : FALSE;
    }
    return TRUE;
}

struct FindChild {
    int id;
    HWND found;
};

// EnumChildWindows also walks nested children, so a control inside a panel or tab page is found.
// If an id occurs twice, the first one enumerated wins.
BOOL CALLBACK FindChildProc(HWND hwnd, LPARAM lParam) {
    auto* f = reinterpret_cast<FindChild*>(lParam);
    if (GetDlgCtrlID(hwnd) == f->id) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct Statics {
    const ToolProcess* tool;
    std::wstring text;
};

BOOL CALLBACK StaticsProc(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<Statics*>(lParam);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    // Window class names ignore case, hence the case-insensitive comparison.
    if (lstrcmpiW(cls, L"Static") == 0) {
        const std::wstring t = s->tool->Text(hwnd);
        // Empty statics, such as one that holds only an icon, add no separator: texts "a", "" and
        // "b" give "a|b".
        if (!t.empty()) s->text += (s->text.empty() ? L"" : L"|") + t;
    }
    return TRUE;
}

// Memory inside the tool's process, for messages that carry pointers.
class RemoteBlock {
public:
    // The process handle is borrowed and must stay open until the destructor has run. If the
    // allocation fails, Ptr() is null, and callers must check that before using the block. Fresh
    // pages are zero-filled.
    RemoteBlock(HANDLE process, size_t size)
        : process_(process), ptr_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
    ~RemoteBlock() {
        // MEM_RELEASE requires a size of 0 and frees the whole reservation. Copying is deleted so
        // that this happens once per block.
        if (ptr_) VirtualFreeEx(process_, ptr_, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;
    char* Ptr() const { return static_cast<char*>(ptr_); }
    bool Write(size_t offset, const void* data, size_t n) const {
        return WriteProcessMemory(process_, Ptr() + offset, data, n, nullptr) != 0;
    }
    bool Read(size_t offset, void* data, size_t n) const {
        return ReadProcessMemory(process_, Ptr() + offset, data, n, nullptr) != 0;
    }

private:
    HANDLE process_;
    void* ptr_;
};

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// A message to a window of the tool, given up after ten seconds (a tool that
// crashed or hangs must fail the test, not stop it).
LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The failure value -1 equals LB_ERR, so the list box callers handle a timeout, a null window
    // and a refused index with the same test.
    DWORD_PTR r = 0;
    if (!SendMessageTimeoutW(window, msg, wParam, lParam, SMTO_NORMAL, 10000, &r)) return -1;
    return static_cast<LRESULT>(r);
}

// Base address of a module of another process, by file name; null when it is not loaded there.
BYTE* RemoteModuleBase(DWORD pid, const wchar_t* name) {
    const HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
    if (snap == INVALID_HANDLE_VALUE) return nullptr;
    MODULEENTRY32W me = {};
    me.dwSize = sizeof me;
    BYTE* base = nullptr;
    for (BOOL more = Module32FirstW(snap, &me); more && !base; more = Module32NextW(snap, &me))
        if (lstrcmpiW(me.szModule, name) == 0) base = me.modBaseAddr;
    CloseHandle(snap);
    return base;
}

// Address in the other process of an export of a module loaded in both.
void* RemoteProc(DWORD pid, const wchar_t* module, HMODULE local, const char* proc) {
    BYTE* remote = RemoteModuleBase(pid, module);
    const FARPROC here = local ? GetProcAddress(local, proc) : nullptr;
    if (!remote || !here) return nullptr;
    return remote + (reinterpret_cast<BYTE*>(here) - reinterpret_cast<BYTE*>(local));
}

// Runs `fn(arg)` on a new thread of the other process; its exit code, or
// kRemoteNotRun.
DWORD RunRemote(HANDLE process, void* fn, void* arg) {
    if (!fn) return static_cast<DWORD>(tooltest::kRemoteNotRun);
    const HANDLE t = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(fn), arg, 0,
                                        nullptr);
    if (!t) return static_cast<DWORD>(tooltest::kRemoteNotRun);
    DWORD code = static_cast<DWORD>(tooltest::kRemoteNotRun);
    if (WaitForSingleObject(t, 20000) == WAIT_OBJECT_0) GetExitCodeThread(t, &code);
    CloseHandle(t);
    return code;
}

}  // namespace

bool ToolProcess::RunHelper(const char* exportName, void* data, size_t bytes) const {
    static const wchar_t kHelper[] = L"tool_sim_remote.dll";
    if (!pi_.hProcess) return false;
    // The helper lies beside the test program.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash || slash - path + 1 + lstrlenW(kHelper) >= MAX_PATH) return false;
    lstrcpyW(slash + 1, kHelper);
    const HMODULE local = LoadLibraryW(path);  // kept: its exports' places are looked up in it
    if (!local) return false;
    if (!RemoteModuleBase(pi_.dwProcessId, kHelper)) {
        const size_t pathBytes = (static_cast<size_t>(lstrlenW(path)) + 1) * sizeof(wchar_t);
        RemoteBlock text(pi_.hProcess, pathBytes);
        if (!text.Ptr() || !text.Write(0, path, pathBytes)) return false;
        RunRemote(pi_.hProcess,
                  RemoteProc(pi_.dwProcessId, L"kernel32.dll", GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW"),
                  text.Ptr());
    }
    RemoteBlock block(pi_.hProcess, bytes);
    if (!block.Ptr() || !block.Write(0, data, bytes)) return false;
    if (RunRemote(pi_.hProcess, RemoteProc(pi_.dwProcessId, kHelper, local, exportName), block.Ptr()) ==
        static_cast<DWORD>(kRemoteNotRun))
        return false;
    return block.Read(0, data, bytes);
}

int ToolProcess::SimCall(const char* name, std::initializer_list<int> args) const {
    if (args.size() > 3) return kRemoteNoCall;
    RemoteSimCall call = {};
    lstrcpynA(call.name, name, sizeof call.name);
    call.argc = static_cast<int>(args.size());
    int i = 0;
    for (const int a : args) call.args[i++] = a;
    call.status = kRemoteNotRun;
    return RunHelper("ToolSimCall", &call, sizeof call) ? call.status : kRemoteNotRun;
}

std::wstring ToolProcess::MenuText(HMENU menu, unsigned id) const {
    RemoteMenuText block = {};
    block.menu = reinterpret_cast<ULONG_PTR>(menu);
    block.id = id;
    if (!RunHelper("ToolMenuText", &block, sizeof block) || block.length <= 0) return L"";
    return std::wstring(block.text, static_cast<size_t>(block.length < 128 ? block.length : 127));
}

ToolProcess::ToolProcess(const std::string& folder, int timeoutMs) {
    std::string cmd = "\"" + folder + "KLIX_PD_Tool.exe\"";
    // Standard handles to NUL: a debugger started by a crash of the tool must
    // not hold the test's output open.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    const HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                   OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    const BOOL ok = CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &si, &pi_);
    const DWORD error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!ok) {
        error_ = "CreateProcess failed: " + std::to_string(error);
        pi_ = {};
        return;
    }
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        if (const HWND found = TopWindow(pi_.dwProcessId, KLIX_TOOL_FORM_CLASS)) {
            form_ = found;
            return;
        }
        if (WaitForSingleObject(pi_.hProcess, 50) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(pi_.hProcess, &code);
            error_ = "the tool ended before its window appeared, exit code " + std::to_string(code);
            return;
        }
    }
    error_ = "no window within the time";
}

ToolProcess::~ToolProcess() {
    if (!pi_.hProcess) return;
    if (Running()) {
        TerminateProcess(pi_.hProcess, 0xDEAD);
        // TerminateProcess only starts the termination. Waiting here lets the process be gone
        // before a following test starts another one or touches its files.
        WaitForSingleObject(pi_.hProcess, 10000);
    }
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
}

bool ToolProcess::Running() const {
    return pi_.hProcess && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT;
}

// Looked up anew on each call, so a control that was recreated is still found. Without a form or a
// match the result is null, which the sending methods turn into a failure value.
HWND ToolProcess::Control(int id) const {
    FindChild f = {id, nullptr};
    if (form_) EnumChildWindows(form_, FindChildProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::wstring ToolProcess::Text(HWND window) const {
    DWORD_PTR len = 0;
    if (!window || !SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &len)) return L"";
    // One extra character leaves room for the terminator that WM_GETTEXT writes. The resize below
    // cuts to the count actually copied, which drops the terminator and gives an empty string if
    // the second message times out.
    std::wstring s(len + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(&s[0]), SMTO_NORMAL, 10000, &got);
    s.resize(got);
    return s;
}

void ToolProcess::SetText(int id, const std::wstring& text) const {
    // The system copies the string of WM_SETTEXT into the receiving process, so a local pointer
    // works here, unlike with the tab control messages.
    Send(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool ToolProcess::Enabled(int id) const {
    const HWND h = Control(id);
    return h && IsWindowEnabled(h);
}

bool ToolProcess::Checked(int id) const { return Send(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void ToolProcess::SetChecked(int id, bool on) const {
    // BM_SETCHECK changes the mark without a BN_CLICKED notification, so the tool's click handler
    // does not run. Use Click to trigger it.
    Send(Control(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool ToolProcess::Click(int id, int timeoutMs) const {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(Control(id), BM_CLICK, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeoutMs), &r) != 0;
}

void ToolProcess::PostClick(int id) const { PostMessageW(Control(id), BM_CLICK, 0, 0); }

// Allows 30 seconds, more than Send does, for handlers that work longer. A timeout gives 0, not
// -1.
LRESULT ToolProcess::SendToForm(UINT msg, WPARAM wParam, LPARAM lParam) const {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(form_, msg, wParam, lParam, SMTO_NORMAL, 30000, &r);
    return static_cast<LRESULT>(r);
}

size_t ToolProcess::LogCount() const {
    const LRESULT n = Send(Control(IDC_lbLog), LB_GETCOUNT, 0, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

std::vector<std::wstring> ToolProcess::Log(size_t from, size_t limit) const {
    const HWND lb = Control(IDC_lbLog);
    std::vector<std::wstring> lines;
    size_t n = LogCount();
    if (n - std::min(n, from) > limit) n = from + limit;
    for (size_t i = from; i < n; ++i) {
        const LRESULT len = Send(lb, LB_GETTEXTLEN, i, 0);
        // The list may have been cleared since it was counted. The lines read so far are still
        // returned.
        if (len < 0) break;
        std::wstring s(static_cast<size_t>(len) + 1, L'\0');
        const LRESULT got = Send(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&s[0]));
        s.resize(got > 0 ? static_cast<size_t>(got) : 0);
        lines.push_back(s);
    }
    return lines;
}

int ToolProcess::RowCount(size_t row) const {
    const LRESULT n = Send(Control(IDC_lbLog), LB_GETITEMDATA, row, 0);
    return n > 0 && n != LB_ERR ? static_cast<int>(n) : 0;
}

std::wstring ToolProcess::RowShown(size_t row) const {
    static const UINT message = RegisterWindowMessageW(L"KLIX_PD_Tool.LogRowShownText");
    const LRESULT at = Send(Control(IDC_lbLog), message, row, 0);
    if (at == 0 || at == -1) return L"";
    // A 32-bit length, then the characters (the block's layout in the tool).
    struct Block {
        unsigned length;
        wchar_t text[1024];
    } block = {};
    SIZE_T got = 0;
    if (!ReadProcessMemory(pi_.hProcess, reinterpret_cast<const void*>(at), &block, sizeof block, &got) ||
        got < sizeof block.length)
        return L"";
    const size_t n = std::min<size_t>(block.length, 1023);
    return std::wstring(block.text, n);
}

void ToolProcess::SelectTab(int tabId, int index) const {
    const RECT r = TabItemRect(tabId, index);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Send(Control(tabId), WM_LBUTTONDOWN, MK_LBUTTON, at);
    Send(Control(tabId), WM_LBUTTONUP, 0, at);
}

HWND ToolProcess::ResultWindow() const { return TopWindow(pi_.dwProcessId, KLIX_TOOL_RESULT_CLASS); }

HWND ToolProcess::WaitForResultWindow(int timeoutMs) const {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    do {
        if (const HWND w = ResultWindow()) return w;
        Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
    return ResultWindow();
}

HWND ToolProcess::ResultControl(int id) const {
    const HWND w = ResultWindow();
    return w ? GetDlgItem(w, id) : nullptr;
}

bool ToolProcess::WaitForLogCount(size_t count, int timeoutMs) const {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    do {
        if (LogCount() >= count) return true;
        Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
    // The last sleep can run past the deadline, so a line that arrived during it is still counted.
    return LogCount() >= count;
}

HWND ToolProcess::WaitForBox(const std::wstring& caption, int timeoutMs) const {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    do {
        FindBox f = {pi_.dwProcessId, &caption, this, {}, false};
        EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&f));
        // EnumWindows goes from the top of the window order down, so this is the uppermost
        // matching box.
        if (!f.found.empty()) return f.found[0];
        Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
    return nullptr;
}

std::vector<HWND> ToolProcess::Boxes(const std::wstring& caption) const {
    FindBox f = {pi_.dwProcessId, &caption, this, {}, true};
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::wstring ToolProcess::State() const { return Text(IDC_lblState); }

bool ToolProcess::WaitForState(const std::wstring& text, int timeoutMs) const {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    do {
        if (State() == text) return true;
        Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
    return State() == text;
}

// WaitForPrint and Screenshot see whatever covers the window, so call this before them when other
// windows may overlap it.
void ToolProcess::BringToFront() const {
    SetWindowPos(form_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(form_);
}

void ToolProcess::PointAt(int id) const {
    RECT rc = {};
    GetWindowRect(Control(id), &rc);
    SetCursorPos((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

HCURSOR ToolProcess::ShownCursor() {
    CURSORINFO ci = {};
    ci.cbSize = sizeof ci;
    return GetCursorInfo(&ci) ? ci.hCursor : nullptr;
}

std::wstring ToolProcess::BoxText(HWND box) const {
    Statics s = {this, L""};
    EnumChildWindows(box, StaticsProc, reinterpret_cast<LPARAM>(&s));
    return s.text;
}

bool ToolProcess::PressBoxButton(HWND box, int buttonId, int timeoutMs) const {
    // Posted rather than sent, so the caller is not held up by what the tool does after the box
    // closes. The parameters are those of a real button notification; the loop below then polls
    // until the window is destroyed.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, buttonId)));
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    while (IsWindow(box)) {
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        Sleep(20);
    }
    return true;
}

void ToolProcess::PressBoxKey(HWND box, WPARAM key) const {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    HWND target = box;
    // A posted key is not routed to the focused control by the system, so the focus of the box's
    // own thread is looked up. The box itself is the fallback when nothing there has the focus.
    if (GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &gti) && gti.hwndFocus) target = gti.hwndFocus;
    PostMessageW(target, WM_KEYDOWN, key, 1);
    // The low part is the repeat count 1; the two top bits mark a key that was down and is now
    // released.
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

std::vector<std::wstring> ToolProcess::TabCaptions(int tabId) const {
    std::vector<std::wstring> captions;
    const HWND tab = Control(tabId);
    const int n = static_cast<int>(Send(tab, TCM_GETITEMCOUNT, 0, 0));
    // The block holds the TCITEMW at offset 0 and the text buffer at 256, in all 256 + 128 * 2 =
    // 512 bytes. The structure must end before kTextAt.
    constexpr size_t kTextAt = 256, kChars = 128;
    RemoteBlock block(pi_.hProcess, kTextAt + kChars * sizeof(wchar_t));
    if (!block.Ptr()) return captions;
    for (int i = 0; i < n; ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        // An address in the tool's process: it is passed on there and must not be dereferenced
        // here.
        item.pszText = reinterpret_cast<LPWSTR>(block.Ptr() + kTextAt);
        item.cchTextMax = kChars;
        block.Write(0, &item, sizeof item);
        Send(tab, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(block.Ptr()));
        wchar_t text[kChars] = {};
        block.Read(kTextAt, text, sizeof text);
        // Guarantees a terminator, so a caption is returned with at most 127 characters.
        text[kChars - 1] = 0;
        captions.emplace_back(text);
    }
    return captions;
}

RECT ToolProcess::TabItemRect(int tabId, int index) const {
    RECT rc = {};
    RemoteBlock block(pi_.hProcess, sizeof rc);
    if (!block.Ptr()) return rc;
    // The rectangle is in the tab control's client coordinates. For an index the control refuses,
    // the zero-filled block is read back as an empty rectangle.
    Send(Control(tabId), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(block.Ptr()));
    block.Read(0, &rc, sizeof rc);
    return rc;
}

bool ToolProcess::WaitForPrint(int timeoutMs) const {
    RECT rc = {};
    GetWindowRect(Control(IDC_pnlPreview), &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
    do {
        const HDC screen = GetDC(nullptr);
        int dark = 0;
        // A grid over the middle third, where the print lies.
        for (int gy = 0; gy < 12; ++gy) {
            for (int gx = 0; gx < 12; ++gx) {
                // Twelve steps of a 36th cover one third. On a panel 360 pixels wide, x runs from
                // 120 to 230 in steps of 10.
                const COLORREF c = GetPixel(screen, rc.left + w / 3 + gx * w / 36, rc.top + h / 3 + gy * h / 36);
                if (c != CLR_INVALID && GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++dark;
            }
        }
        ReleaseDC(nullptr, screen);
        // Six of the 144 samples are enough, since ridges are thin and many points fall between
        // them.
        if (dark >= 6) return true;
        Sleep(100);
    } while (static_cast<int>(end - GetTickCount()) > 0);
    return false;
}

int ToolProcess::WaitExit(int timeoutMs) {
    if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<int>(code);
}

bool ToolProcess::Screenshot(HWND window, const std::string& pngPath) {
    // Wine starts Linux programs but gives no handle to wait on: the picture
    // is written under a temporary name and renamed when complete.
    if (!FileExists("Z:\\usr\\bin\\import") || !FileExists("Z:\\bin\\sh")) return false;
    RECT rc = {};
    GetWindowRect(window, &rc);
    const std::string winPath = "Z:" + pngPath;
    std::string dosPath = winPath;
    for (char& c : dosPath)
        if (c == '/') c = '\\';
    DeleteFileA(dosPath.c_str());
    const std::string dir = pngPath.substr(0, pngPath.find_last_of('/'));
    char geometry[64];
    wsprintfA(geometry, "%ldx%ld+%ld+%ld", rc.right - rc.left, rc.bottom - rc.top, rc.left, rc.top);
    std::string cmd = "Z:\\bin\\sh -c \"mkdir -p '" + dir + "' && import -window root -crop " + geometry +
                      " +repage '" + pngPath + ".part.png' && mv '" + pngPath + ".part.png' '" + pngPath + "'\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    for (int i = 0; i < 300; ++i) {
        if (FileExists(dosPath)) return true;
        Sleep(100);
    }
    return false;
}

bool SplitLogLine(const std::wstring& line, std::wstring* prefix, std::wstring* text) {
    // "HH:MM:SS.mmm >> "
    static const wchar_t kPattern[] = L"dd:dd:dd.ddd >> ";
    // The pattern has 16 characters; the subtraction leaves out its terminator.
    const size_t n = sizeof kPattern / sizeof kPattern[0] - 1;
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // A 'd' stands for a digit and other characters must match exactly. This runs before the
        // stoi calls, which would throw on text without digits.
        if (kPattern[i] == L'd' ? !std::iswdigit(line[i]) : line[i] != kPattern[i]) return false;
    }
    const int hh = std::stoi(line.substr(0, 2)), mm = std::stoi(line.substr(3, 2)), ss = std::stoi(line.substr(6, 2));
    if (hh > 23 || mm > 59 || ss > 59) return false;
    // Either output may be null, and both stay untouched when the line is rejected. "12:00:00.103
    // >> x" gives the 16-character prefix and "x"; a line that is only a prefix gives an empty
    // text.
    if (prefix) *prefix = line.substr(0, n);
    if (text) *text = line.substr(n);
    return true;
}

}  // namespace tooltest
