#include "client_run.h"

#include <windows.h>

#include "work_folder.h"

ClientRun RunClient(const std::wstring& workDir, const std::wstring& program, const std::wstring& arguments,
                    int timeoutMs) {
    ClientRun run;
    const std::wstring outputPath = workDir + L"client-output.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return run;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = output;
    std::wstring command = L"\"" + workDir + program + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    PROCESS_INFORMATION process{};
    run.started = CreateProcessW((workDir + program).c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                 workDir.c_str(), &startup, &process) != 0;
    CloseHandle(output);
    if (!run.started) return run;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_TIMEOUT) {
        run.timedOut = true;
        TerminateProcess(process.hProcess, 255);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ReadBytes(outputPath, &run.output);
    return run;
}
