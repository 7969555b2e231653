// tool_sim_remote.dll: loaded into a running KLIX_PD_Tool.exe by a test (a
// thread of the test starts LoadLibraryW there), so that the test can play
// the person at the simulated scanner: ToolSimCall runs one control call of
// the simulated scanner library (IBSIM_...) inside the tool's process, where
// that library lives; ToolMenuText reads a menu item's text there. Nothing
// of it is in the tool.
#include <windows.h>

#include "sim_remote.h"

namespace {

using Call0 = int(WINAPI*)();
using Call1 = int(WINAPI*)(int);
using Call2 = int(WINAPI*)(int, int);
using Call3 = int(WINAPI*)(int, int, int);

template <typename Fn>
Fn As(FARPROC fn) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(fn));
}

}  // namespace

extern "C" __declspec(dllexport) DWORD WINAPI ToolSimCall(void* parameter) {
    auto* call = static_cast<tooltest::RemoteSimCall*>(parameter);
    if (!call) return static_cast<DWORD>(tooltest::kRemoteNoCall);
    call->name[sizeof call->name - 1] = '\0';
    const HMODULE sim = GetModuleHandleW(L"IBScanUltimate.dll");
    const FARPROC fn = sim ? GetProcAddress(sim, call->name) : nullptr;
    if (!fn) {
        call->status = tooltest::kRemoteNoFunction;
    } else {
        const int* a = call->args;
        switch (call->argc) {
        case 0: call->status = As<Call0>(fn)(); break;
        case 1: call->status = As<Call1>(fn)(a[0]); break;
        case 2: call->status = As<Call2>(fn)(a[0], a[1]); break;
        case 3: call->status = As<Call3>(fn)(a[0], a[1], a[2]); break;
        default: call->status = tooltest::kRemoteNoCall; break;
        }
    }
    return static_cast<DWORD>(call->status);
}

// The text of a menu item (menus belong to the process that made them).
extern "C" __declspec(dllexport) DWORD WINAPI ToolMenuText(void* parameter) {
    auto* block = static_cast<tooltest::RemoteMenuText*>(parameter);
    if (!block) return static_cast<DWORD>(tooltest::kRemoteNoCall);
    const HMENU menu = reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(block->menu));
    block->length = GetMenuStringW(menu, block->id, block->text, 128, MF_BYCOMMAND);
    return static_cast<DWORD>(block->length);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
