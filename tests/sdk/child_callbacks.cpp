// Scenarios of client callbacks that call back: unloading or closing from
// inside a callback, and callbacks that hand their event to the client's
// window thread with SendMessage while that thread closes, unloads or
// releases (or is asked to, by the message).
#include <atomic>
#include <string>
#include "child_support.h"
#include "scale.h"

namespace {

DWORD WaitMs(DWORD ms) { return ms * static_cast<DWORD>(klixtest::TimeScale()); }

// ---- Calls from inside a callback -------------------------------------

enum class Call { Unload, CloseAll, UnloadModule, CloseOwn };
const char* const kCallNames[] = {"KLIX_UnloadLibrary", "KLIX_CloseAllDevice", "UnloadLibraryModule",
                                  "KLIX_CloseDevice of its device"};

struct InsideCase {
    int event;  // 0 (a scanner pulled), 8 (init progress) or 7 (finger count)
    Call call;
    int want;   // the call's status inside the callback
};

const InsideCase kInsideCases[] = {
    {0, Call::Unload, KLIX_ERR_IN_CALLBACK},        {0, Call::CloseAll, KLIX_ERR_IN_CALLBACK},
    {0, Call::UnloadModule, 0},                     {8, Call::Unload, KLIX_ERR_IN_CALLBACK},
    {8, Call::CloseAll, KLIX_ERR_IN_CALLBACK},      {7, Call::Unload, KLIX_ERR_IN_CALLBACK},
    {7, Call::CloseAll, KLIX_ERR_IN_CALLBACK},      {7, Call::UnloadModule, 0},
    {7, Call::CloseOwn, 0},
};

const InsideCase* g_inside = nullptr;
KLIX_HANDLE g_device = nullptr;
std::atomic<int> g_calls{0};
int g_status = 1;
int g_serialAfter = 1;  // KLIX_GetDeviceSerial after the call, still inside

void CallInside(KLIX_HANDLE device) {
    if (g_calls++ != 0) return;  // the first notice only
    switch (g_inside->call) {
    case Call::Unload: g_status = KLIX_UnloadLibrary(); break;
    case Call::CloseAll: g_status = KLIX_CloseAllDevice(); break;
    case Call::UnloadModule: UnloadLibraryModule(); g_status = 0; break;
    case Call::CloseOwn: g_status = KLIX_CloseDevice(device); break;
    }
    char serial[142];
    g_serialAfter = KLIX_GetDeviceSerial(0, serial);
}

void WINAPI InsideCount(KLIX_HANDLE, int, void*) { CallInside(nullptr); }
void WINAPI InsideProgress(int, void*, int) { CallInside(nullptr); }
void WINAPI InsideCountState(KLIX_HANDLE device, void*, int) { CallInside(device); }

}  // namespace

// Unloading (or closing everything) from inside a callback is refused with
// -251 and changes nothing; the registry still works inside the callback and
// the unload works once it has returned. A callback may close its own device:
// the object goes when the callback has returned.
SCENARIO(calls_inside_callbacks) {
    int failed = 0;
    for (const InsideCase& c : kInsideCases) {
        g_inside = &c;
        g_calls = 0;
        g_status = 1;
        g_serialAfter = 1;
        CHECK_EQ(Sim().IBSIM_Reset(), 0);
        CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
        g_device = OpenAt(0);
        CHECK_EQ(Listed(), 2);
        ClearJournal();
        if (c.event == 0) {
            CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&InsideCount), nullptr), 0);
            CHECK_EQ(Sim().IBSIM_Plug(1, FALSE), 0);
        } else if (c.event == 8) {
            CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 8, reinterpret_cast<void*>(&InsideProgress), nullptr), 0);
            CHECK_EQ(Sim().IBSIM_FireInitProgress(0, 50), 0);
        } else {
            CHECK_EQ(KLIX_RegisterCallbacks(g_device, 7, reinterpret_cast<void*>(&InsideCountState), nullptr), 0);
            CHECK_EQ(Sim().IBSIM_FireFingerCount(0, 2), 0);
        }
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        const bool closedOwn = c.call == Call::CloseOwn;
        const bool ok = g_calls.load() >= 1 && g_status == c.want && g_serialAfter == 0 &&
                        (closedOwn ? KLIX_IsDeviceOpened(g_device) == KLIX_ERR_INVALID_ACCESS_POINTER &&
                                         JournalLines("IBSU_CloseDevice(") == 1
                                   : true);
        std::printf("event %d, %s inside: %d (want %d), the registry afterwards %d%s\n", c.event,
                    kCallNames[static_cast<int>(c.call)], g_status, c.want, g_serialAfter, ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
    CHECK_EQ(failed, 0);
}

namespace {

// ---- Callbacks that SendMessage to the client's window thread ----------

const UINT kEventMessage = WM_APP + 7;

enum class Outer { None, Close, CloseAll, Unload, ReleaseDevice, ReleaseLibrary };
enum class Inner { None, Close, Unload, Release, CloseHanded };

struct SendCase {
    const char* what;
    int event;    // 7 (a device's finger count) or 0 (a scanner pulled)
    Outer outer;  // what the window thread calls while the callback waits for it
    Inner inner;  // what the window's handler of the callback's message calls
    int want;     // the status of that call
};

const SendCase kSendCases[] = {
    {"close while the device's callback sends", 7, Outer::Close, Inner::None, 0},
    {"close all while the device's callback sends", 7, Outer::CloseAll, Inner::None, 0},
    {"unload while the device's callback sends", 7, Outer::Unload, Inner::None, 0},
    {"release of the event while its callback sends", 7, Outer::ReleaseDevice, Inner::None, 0},
    {"unload while the event-0 callback sends", 0, Outer::Unload, Inner::None, 0},
    {"release of event 0 while its callback sends", 0, Outer::ReleaseLibrary, Inner::None, 0},
    {"the handler closes the device", 7, Outer::None, Inner::Close, 0},
    {"the handler releases the event", 7, Outer::None, Inner::Release, 0},
    {"the handler unloads", 7, Outer::None, Inner::Unload, KLIX_ERR_IN_CALLBACK},
    {"the handler closes the scanner handed to the event-0 callback", 0, Outer::None, Inner::CloseHanded, 0},
};

const SendCase* g_send = nullptr;
HWND g_window = nullptr;
HANDLE g_entered = nullptr;   // the callback is about to send
HANDLE g_returned = nullptr;  // the callback has returned
HANDLE g_caseDone = nullptr;  // for the watchdog
std::atomic<int> g_handled{0};
int g_innerStatus = 1;

void Send(KLIX_HANDLE device) {
    SetEvent(g_entered);
    SendMessageW(g_window, kEventMessage, 0, reinterpret_cast<LPARAM>(device));
    SetEvent(g_returned);
}

void WINAPI SendingCountState(KLIX_HANDLE device, void*, int) { Send(device); }
void WINAPI SendingCount(KLIX_HANDLE device, int, void*) {
    if (g_send->inner == Inner::CloseHanded && !device) return;
    Send(device);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kEventMessage) return DefWindowProcW(hwnd, message, wparam, lparam);
    ++g_handled;
    KLIX_HANDLE device = reinterpret_cast<KLIX_HANDLE>(lparam);
    switch (g_send->inner) {
    case Inner::Close: g_innerStatus = KLIX_CloseDevice(device); break;
    case Inner::Unload: g_innerStatus = KLIX_UnloadLibrary(); break;
    case Inner::Release: g_innerStatus = KLIX_ReleaseCallbacks(device, 7); break;
    case Inner::CloseHanded: g_innerStatus = KLIX_CloseDevice(device); break;
    case Inner::None: break;
    }
    return 0;
}

HWND MakeWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KlixuSendingClient";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

// A wait that never ends would be a deadlock: the whole program ends with
// the case's name instead of hanging until the parent's limit.
DWORD WINAPI Watchdog(LPVOID) {
    for (;;) {
        const SendCase* watched = g_send;
        if (WaitForSingleObject(g_caseDone, WaitMs(20000)) == WAIT_TIMEOUT && watched && watched == g_send) {
            std::printf("FAIL deadlock in \"%s\"\n", watched ? watched->what : "?");
            std::fflush(stdout);
            ExitProcess(9);
        }
        ResetEvent(g_caseDone);
    }
}

// The client's own message loop, until the callback has returned.
void PumpUntilReturned() {
    const DWORD start = GetTickCount();
    while (WaitForSingleObject(g_returned, 0) == WAIT_TIMEOUT && GetTickCount() - start < WaitMs(10000)) {
        MsgWaitForMultipleObjects(1, &g_returned, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
}

int RunOuter(Outer outer, KLIX_HANDLE device) {
    switch (outer) {
    case Outer::Close: return KLIX_CloseDevice(device);
    case Outer::CloseAll: return KLIX_CloseAllDevice();
    case Outer::Unload: return KLIX_UnloadLibrary();
    case Outer::ReleaseDevice: return KLIX_ReleaseCallbacks(device, 7);
    case Outer::ReleaseLibrary: return KLIX_ReleaseCallbacks(nullptr, 0);
    case Outer::None: break;
    }
    return 1;
}

}  // namespace

// A callback hands its event to the window thread with SendMessage while
// that thread is inside a KLIX_ call that waits for the callback: the call
// dispatches the message and returns once the callback has. When the
// window's handler itself closes or releases, it does not wait for the
// callback that waits for it (the close is finished when the callback
// returns); an unload there is refused.
SCENARIO(callbacks_that_send) {
    g_window = MakeWindow();
    CHECK(g_window != nullptr);
    g_entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_caseDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    int failed = 0;
    for (const SendCase& c : kSendCases) {
        g_send = &c;
        SetEvent(g_caseDone);  // the watchdog starts timing this case
        g_handled = 0;
        g_innerStatus = 1;
        ResetEvent(g_entered);
        ResetEvent(g_returned);
        CHECK_EQ(Sim().IBSIM_Reset(), 0);
        CHECK_EQ(Sim().IBSIM_SetDeviceCount(2), 0);
        KLIX_HANDLE device = OpenAt(0);
        KLIX_HANDLE leaving = c.inner == Inner::CloseHanded ? OpenAt(1) : nullptr;
        CHECK_EQ(Listed(), 2);
        ClearJournal();
        if (c.event == 7) {
            CHECK_EQ(KLIX_RegisterCallbacks(device, 7, reinterpret_cast<void*>(&SendingCountState), nullptr), 0);
            CHECK_EQ(Sim().IBSIM_FireFingerCount(0, 2), 0);
        } else {
            CHECK_EQ(KLIX_RegisterCallbacks(nullptr, 0, reinterpret_cast<void*>(&SendingCount), nullptr), 0);
            CHECK_EQ(Sim().IBSIM_Plug(1, FALSE), 0);
        }
        int status = 1;
        bool returnedFirst = false;
        if (c.outer != Outer::None) {
            // Not pumping: the callback's message waits for this thread.
            CHECK_EQ(WaitForSingleObject(g_entered, WaitMs(10000)), WAIT_OBJECT_0);
            status = RunOuter(c.outer, device);
            returnedFirst = WaitForSingleObject(g_returned, 0) == WAIT_OBJECT_0;
        } else {
            PumpUntilReturned();
            status = g_innerStatus;
            returnedFirst = true;
        }
        CHECK_EQ(Sim().IBSIM_WaitIdle(WaitMs(5000)), 0);
        bool ok = status == c.want && g_handled.load() >= 1 && returnedFirst;
        if (c.inner == Inner::Close || c.inner == Inner::CloseHanded) {
            // Closed by the end of the callback: once, with no handle left.
            KLIX_HANDLE closed = c.inner == Inner::Close ? device : leaving;
            ok = ok && KLIX_IsDeviceOpened(closed) == KLIX_ERR_INVALID_ACCESS_POINTER &&
                 JournalLines("IBSU_CloseDevice(") == 1;
        }
        std::printf("%s: %d (want %d), messages handled %d, callback returned first %d%s\n", c.what, status, c.want,
                    g_handled.load(), returnedFirst ? 1 : 0, ok ? "" : " -> WRONG");
        failed += ok ? 0 : 1;
        CHECK_EQ(KLIX_UnloadLibrary(), 0);
    }
    g_send = nullptr;
    SetEvent(g_caseDone);
    CHECK_EQ(failed, 0);
    DestroyWindow(g_window);
}
