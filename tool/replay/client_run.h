// Runs a client program in the work folder: its output into a file, read back.
#pragma once
#include <string>

struct ClientRun {
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::string output;
};

// `program` is a file of the work folder, `arguments` its command line after it.
ClientRun RunClient(const std::wstring& workDir, const std::wstring& program, const std::wstring& arguments,
                    int timeoutMs);
