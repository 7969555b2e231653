/*
 * Starts a program under the Windows debug API and answers its debug events until it exits or the
 * time runs out, gathering its debug strings on the way. A string is read from the program's own
 * memory while the program stands still at the event, so the read has to come before
 * ContinueDebugEvent. Start, waits and continues must stay on one thread, because Windows delivers
 * the events only to the thread that started the program.
 */
#include "debugger_capture.h"
#include <windows.h>

#include <cstdio>

namespace {

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
    std::string text;
    if (info.fUnicode) {
        std::wstring wide(info.nDebugStringLength, L'\0');
        ReadProcessMemory(process, info.lpDebugStringData, &wide[0], wide.size() * sizeof(wchar_t), nullptr);
        for (wchar_t c : wide) text += static_cast<char>(c);
    } else {
        text.assign(info.nDebugStringLength, '\0');
        ReadProcessMemory(process, info.lpDebugStringData, &text[0], text.size(), nullptr);
    }
    // The reported length can include the terminator, and a failed read leaves the buffer zeroed,
    // so cutting at the first zero gives the bare text or an empty string.
    std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

DebugCapture RunUnderDebugger(const std::string& folder, const std::string& commandLine, int timeoutMs) {
    DebugCapture result;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    BOOL started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                                  folder.c_str(), &si, &pi);
    // As for the scenario children: under Wine on a busy machine the start
    // itself has failed now and then with ERROR_INTERNAL_ERROR before the
    // program ran; that start is made once more, and the output says so.
    if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
        std::fprintf(stderr, "debugger capture: CreateProcess failed with %lu before the program ran; started again\n",
                     static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
        Sleep(200);
        started = CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                                 folder.c_str(), &si, &pi);
    }
    if (!started) {
        std::fprintf(stderr, "debugger capture: CreateProcess failed with %lu\n",
                     static_cast<unsigned long>(GetLastError()));
        return result;
    }
    result.started = true;
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(timeoutMs);
    for (;;) {
        DEBUG_EVENT ev = {};
        DWORD now = GetTickCount();
        // Taking the difference as signed survives the tick counter's wrap: a deadline of 0x10 at
        // tick 0xFFFFFFF0 leaves 32 ms. It is tested first, since a deadline already past would
        // become an unsigned wait of weeks. A failed wait also counts as a timeout.
        if (static_cast<LONG>(deadline - now) <= 0 || !WaitForDebugEvent(&ev, deadline - now)) {
            result.timedOut = true;
            TerminateProcess(pi.hProcess, 0xDEAD);
            DebugActiveProcessStop(pi.dwProcessId);
            break;
        }
        DWORD status = DBG_CONTINUE;
        switch (ev.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT:
            result.strings.push_back(ReadDebugString(pi.hProcess, ev.u.DebugString));
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            // The file handle in this event and in the DLL load event belongs to the debugger,
            // which has to close it.
            if (ev.u.CreateProcessInfo.hFile) CloseHandle(ev.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (ev.u.LoadDll.hFile) CloseHandle(ev.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is ours to swallow; every other
            // exception goes back to the program.
            if (ev.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            result.exitCode = ev.u.ExitProcess.dwExitCode;
            // This case returns from inside the loop and so continues the event itself; without
            // that the program could not finish exiting.
            ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, DBG_CONTINUE);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            return result;
        default:
            break;
        }
        ContinueDebugEvent(ev.dwProcessId, ev.dwThreadId, status);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}
