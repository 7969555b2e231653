#include "work_folder.h"

#include <windows.h>

namespace {

const wchar_t* const kRunFiles[] = {L"KLIXu.dll", L"KLIX_PD.dll", L"IBScanUltimate.dll"};

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The station's KLIX.env as bytes that can follow the replay's own lines:
// UTF-16 made UTF-8, a UTF-8 mark dropped, any other file as it is.
std::string StationSettings(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring wide((bytes.size() - 2) / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
        return Utf8(wide);
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        std::wstring wide((bytes.size() - 2) / 2, L'\0');
        for (std::size_t i = 0; i < wide.size(); ++i)
            wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) << 8 |
                                           static_cast<unsigned char>(bytes[3 + 2 * i]));
        return Utf8(wide);
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
    return bytes;
}

bool IsSimulator(const std::wstring& path) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return false;
    const bool replays = GetProcAddress(module, "IBSIM_StartReplay") != nullptr;
    FreeLibrary(module);
    return replays;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::wstring ProgramFolder() {
    wchar_t path[32768] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, 32768);
    std::wstring folder(path, n);
    const std::size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1ll << 31);
    if (ok) {
        bytes->resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        ok = bytes->empty() || (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr) &&
                                got == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

bool PrepareWorkFolder(const ReplayOptions& options, const std::vector<std::wstring>& extra, WorkFolder* out,
                       std::string* error) {
    out->programDir = ProgramFolder();
    std::wstring dir = options.work.empty() ? options.recording + L".replay" : options.work;
    wchar_t full[32768] = {};
    if (!GetFullPathNameW(dir.c_str(), 32768, full, nullptr)) return *error = "the work folder has no full path", false;
    dir = full;
    if (dir.back() != L'\\') dir += L'\\';
    out->dir = dir;
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return *error = "the work folder " + Utf8(dir) + " cannot be made", false;
    CreateDirectoryW(out->LogDir().c_str(), nullptr);
    // What an earlier replay left there goes first.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((out->LogDir() + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((out->LogDir() + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const wchar_t* name : {L"journal.txt", L"replay-report.txt", L"client-output.txt"}) DeleteFileW((dir + name).c_str());
    std::vector<std::wstring> files(std::begin(kRunFiles), std::end(kRunFiles));
    files.insert(files.end(), extra.begin(), extra.end());
    for (const std::wstring& name : files) {
        if (!CopyFileW((out->programDir + name).c_str(), (dir + name).c_str(), FALSE))
            return *error = Utf8(name) + " cannot be copied from " + Utf8(out->programDir) + " into the work folder", false;
    }
    if (!IsSimulator(dir + L"IBScanUltimate.dll"))
        return *error = "the IBScanUltimate.dll beside klix_replay.exe is not the simulated scanner library (it cannot replay)",
               false;
    if (!CopyFileW(options.recording.c_str(), (dir + L"recording.rec").c_str(), FALSE))
        return *error = "the recording cannot be copied into the work folder", false;
    std::string env = "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + Utf8(out->LogDir()) +
                      "\r\nRECORD=1\r\nRECORDIMAGES=0\r\nRECORDMAXMB=0\r\n";
    if (!options.env.empty()) {
        std::string station;
        if (!ReadBytes(options.env, &station)) return *error = "the station's KLIX.env cannot be read", false;
        // The first section and key of a name count: the replay's own DEBUG
        // lines stay in force, the station's options are taken.
        env += "\r\n" + StationSettings(station);
    }
    if (!WriteBytes(dir + L"KLIX.env", env)) return *error = "KLIX.env cannot be written into the work folder", false;
    const std::string ini = std::string("[Simulator]\r\nJournalFile=journal.txt\r\nReplayFile=recording.rec\r\n") +
                            "ReplayReport=replay-report.txt\r\nReplayTiming=" + (options.fast ? "fast" : "recorded") +
                            "\r\nReplayAcceptCut=" + (options.acceptCut ? "1" : "0") + "\r\n";
    if (!WriteBytes(dir + L"IBScanUltimate.ini", ini))
        return *error = "IBScanUltimate.ini cannot be written into the work folder", false;
    return true;
}

std::wstring NewestRecording(const WorkFolder& work) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((work.LogDir() + L"*.rec").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring newest;
    FILETIME time{};
    do {
        if (newest.empty() || CompareFileTime(&found.ftLastWriteTime, &time) > 0) {
            newest = work.LogDir() + found.cFileName;
            time = found.ftLastWriteTime;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return newest;
}
