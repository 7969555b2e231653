#include "scenario.h"
#include "scale.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace klixtest {
namespace {

// Binary mode keeps the "\r\n" in the contents as written; text mode would turn it into "\r\r\n".
void Spit(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// Both sides are lowered, so a caller's "journalfile=" counts as naming the key and no second line
// is added.
bool Contains(const std::string& hay, const char* needle) {
    std::string h = hay, n = needle;
    std::transform(h.begin(), h.end(), h.begin(), ::tolower);
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    return h.find(n) != std::string::npos;
}

// `dir` in the long form with its trailing backslash: names outside the code
// page and paths longer than MAX_PATH are removed too.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring full = dir + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full + L"\\");
            } else {
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.substr(0, dir.size() - 1).c_str());
}

}  // namespace

std::string BinDir() {
    char buf[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string p = buf;
    // Without a separator, npos + 1 wraps to 0 and the result is empty.
    return p.substr(0, p.find_last_of("\\/") + 1);
}

int CountOf(const std::string& hay, const std::string& needle) {
    // An empty needle matches everywhere and would never move `pos` forward. Otherwise the search
    // resumes behind each match: "aa" in "aaaa" is found at 0 and 2, giving 2.
    if (needle.empty()) return 0;
    int n = 0;
    for (size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + needle.size())) ++n;
    return n;
}

ScenarioDir::ScenarioDir(const ScenarioSetup& setup) {
    // Tells apart folders made by one process within the same tick; the process id separates test
    // programs running side by side.
    static std::atomic<int> counter{0};
    char tmp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, tmp);
    std::string root = std::string(tmp) + "klix-scenarios\\";
    CreateDirectoryA(root.c_str(), nullptr);
    char name[64];
    std::snprintf(name, sizeof name, "%lu-%lu-%d\\", GetCurrentProcessId(), GetTickCount(), counter++);
    path_ = root + name;
    CreateDirectoryA(path_.c_str(), nullptr);

    const std::string bin = BinDir();
    for (const std::string& f : setup.files) CopyFileA((bin + f).c_str(), (path_ + f).c_str(), FALSE);

    switch (setup.vendor) {
    case Vendor::Simulator:
        CopyFileA((bin + "IBScanUltimate.dll").c_str(), (path_ + "IBScanUltimate.dll").c_str(), FALSE);
        break;
    case Vendor::Junk:
        // The file is found but has no executable header, so loading it fails on its content,
        // unlike Vendor::None.
        Spit(path_ + "IBScanUltimate.dll", std::string("this is not a library\r\n") + std::string(4096, 'x'));
        break;
    case Vendor::None:
        break;
    }

    std::string env = setup.env;
    if (env.empty() && setup.log)
        env = "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + path_ + "log\r\n";
    if (!env.empty()) Spit(path_ + "KLIX.env", env);

    std::string ini = setup.simIni;
    std::string extra;
    if (!Contains(ini, "JournalFile")) extra += "JournalFile=journal.txt\r\n";
    if (!Contains(ini, "Mode=")) extra += "Mode=scripted\r\n";
    if (!extra.empty()) {
        const size_t sec = ini.find("[Simulator]");
        if (sec == std::string::npos) {
            // An empty simIni becomes "[Simulator]", "JournalFile=journal.txt" and
            // "Mode=scripted", one per line.
            ini = "[Simulator]\r\n" + extra + ini;
        } else {
            const size_t eol = ini.find('\n', sec);
            ini.insert(eol == std::string::npos ? ini.size() : eol + 1, extra);
        }
    }
    Spit(path_ + "IBScanUltimate.ini", ini);
}

ScenarioDir::~ScenarioDir() {
    if (GetEnvironmentVariableA("KLIX_KEEP_SCENARIOS", nullptr, 0) == 0) RemoveTree(L"\\\\?\\" + Widen(path_));
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call measures, the second fills. A length of 0 is an error to this function, hence
    // the early return.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string ReadWholeFile(const std::wstring& path) {
    std::string all;
    // Sharing write and delete access lets a file be read while another process still has it open
    // for writing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return all;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
    CloseHandle(h);
    return all;
}

std::string ReadWholeFile(const std::string& path) { return ReadWholeFile(Widen(path)); }

RunResult RunProcess(const std::wstring& commandLine, const std::wstring& workDir, const std::wstring& outputFile,
                     int timeoutMs) {
    RunResult result;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi = {};
    std::vector<wchar_t> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back(L'\0');
    BOOL started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(), &si, &pi);
    // Under Wine on a machine busy with many Wine processes, the start itself
    // has failed now and then with ERROR_INTERNAL_ERROR before the child ran:
    // that start is made once more, and the test's output says so.
    if (!started && GetLastError() == ERROR_INTERNAL_ERROR) {
        std::fprintf(stderr, "scenario: CreateProcess failed with %lu before the child ran; started again\n",
                     static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
        Sleep(200);
        started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, workDir.c_str(), &si, &pi);
    }
    if (!started) {
        const DWORD error = GetLastError();
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        result.output = "CreateProcess failed: " + std::to_string(error);
        return result;
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    // In the emulated 32-bit machine code runs about KLIX_TIME_SCALE times slower.
    timeoutMs *= TimeScale();
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateProcess(pi.hProcess, 0xDEAD);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    result.output = ReadWholeFile(outputFile);
    return result;
}

RunResult ScenarioDir::Run(const std::string& program, const std::string& args, int timeoutMs) const {
    // The program path is quoted because the temp path may contain spaces; `args` goes in as
    // given. Each run overwrites child-output.txt.
    return RunProcess(Widen("\"" + path_ + program + "\" " + args), Widen(path_), Widen(path_ + "child-output.txt"),
                      timeoutMs);
}

std::string ScenarioDir::ReadLog() const { return WithoutLineMarks(ReadRawLog()); }

std::string ScenarioDir::ReadRawLog() const { return ReadRawDayFiles(Widen(path_ + "log\\")); }

namespace {

// Whether `text` (up to a line end) is " {YYYY-MM-DD pid N tid N}".
bool IsLineMarks(const std::string& text) {
    auto digits = [&](std::size_t& at, std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (at < text.size() && n < max && text[at] >= '0' && text[at] <= '9') ++at, ++n;
        return n >= min;
    };
    auto literal = [&](std::size_t& at, const char* word) {
        const std::size_t length = std::strlen(word);
        if (text.compare(at, length, word) != 0) return false;
        at += length;
        return true;
    };
    std::size_t at = 0;
    return literal(at, " {") && digits(at, 4, 4) && literal(at, "-") && digits(at, 2, 2) && literal(at, "-") &&
           digits(at, 2, 2) && literal(at, " pid ") && digits(at, 1, 10) && literal(at, " tid ") &&
           digits(at, 1, 10) && literal(at, "}") && at == text.size();
}

}  // namespace

std::string WithoutLineMarks(const std::string& log) {
    std::string out;
    out.reserve(log.size());
    std::size_t from = 0;
    while (from < log.size()) {
        std::size_t end = log.find('\n', from);
        if (end == std::string::npos) end = log.size();
        std::size_t body = end;
        if (body > from && log[body - 1] == '\r') --body;
        const std::size_t open = log.rfind(" {", body);
        if (open != std::string::npos && open >= from && IsLineMarks(log.substr(open, body - open))) {
            out.append(log, from, open - from);
            out.append(log, body, end - body);
        } else {
            out.append(log, from, end - from);
        }
        if (end < log.size()) out += '\n';
        from = end + 1;
    }
    return out;
}

std::string ReadDayFiles(const std::wstring& folder) { return WithoutLineMarks(ReadRawDayFiles(folder)); }

std::string ReadRawDayFiles(const std::wstring& folder) {
    const std::wstring longForm = L"\\\\?\\" + folder;
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((longForm + L"*_KLIX.log").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do names.push_back(fd.cFileName);
        while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::wstring& n : names) all += ReadWholeFile(longForm + n);
    return all;
}

std::string ScenarioDir::ReadJournal() const { return ReadWholeFile(path_ + "journal.txt"); }

std::string ScenarioDir::ReadFile(const std::string& name) const { return ReadWholeFile(path_ + name); }

void ScenarioDir::WriteFile(const std::string& name, const std::string& contents) const {
    // Replaces the whole file. The constructor's JournalFile and Mode lines are not added here, so
    // a new IBScanUltimate.ini must carry its own.
    Spit(path_ + name, contents);
}

}  // namespace klixtest
