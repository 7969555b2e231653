// Actions run after a delay from the calling thread's message processing, as
// a client's timer handler runs (from inside a library's wait, too). Header
// only: the scenario child programs use it without the test support library.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <utility>

namespace klixtest {

inline std::map<UINT_PTR, std::function<void()>>& TimerActions() {
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

inline void CALLBACK RunTimerAction(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto it = TimerActions().find(id);
    if (it == TimerActions().end()) return;
    std::function<void()> action = std::move(it->second);
    TimerActions().erase(it);
    action();
}

// Runs `action` once, `ms` milliseconds from now, when the thread handles
// its messages.
inline void After(UINT ms, std::function<void()> action) {
    const UINT_PTR id = SetTimer(nullptr, 0, ms, RunTimerAction);
    TimerActions()[id] = std::move(action);
}

// Drops the actions not yet run.
inline void CancelTimerActions() {
    for (auto& p : TimerActions()) KillTimer(nullptr, p.first);
    TimerActions().clear();
}

}  // namespace klixtest
