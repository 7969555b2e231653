// Where the scanner library's own DLLs come from, and folder names outside
// the system's code page. The client program lies in a folder of its own
// and runs with another current directory that holds a decoy of the DLL the
// scanner library imports; KLIXu, the scanner library and its companion lie
// together in a folder with Hangul in its name.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>

#include "utf8.h"
#include "scenario.h"

using klixtest::CountOf;

namespace {

using klixtest::Utf8;
using klixtest::Widen;

void WriteAll(const std::wstring& path, const std::string& text) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
}

void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(dir + name + L"\\");
            else DeleteFileW((dir + name).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

// The three folders of one run, removed afterwards.
class Layout {
public:
    // library: KLIXu's folder (name with Hangul); client: the program's;
    // work: the current directory, holding the decoy companion.
    explicit Layout(bool companionBesideLibrary) {
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        root = std::wstring(tmp) + L"klix-loadpath-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount()) + L"\\";
        library = root + L"\uC2A4\uCE90\uB108 KLIX\\";  // "scanner" in Hangul
        client = root + L"client\\";
        work = root + L"work\\";
        for (const std::wstring& d : {root, library, client, work}) CreateDirectoryW(d.c_str(), nullptr);
        const std::wstring bin = Widen(klixtest::BinDir());
        Copy(bin + L"KLIXu.dll", library + L"KLIXu.dll");
        Copy(bin + L"klixu_companion_vendor.dll", library + L"IBScanUltimate.dll");
        if (companionBesideLibrary) Copy(bin + L"klixu_companion.dll", library + L"klixu_companion.dll");
        Copy(bin + L"klixu_companion.dll", work + L"klixu_companion.dll");
        Copy(bin + L"klixu_loadpath_client.exe", client + L"klixu_loadpath_client.exe");
        WriteAll(library + L"KLIX.env",
                 "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=log\r\n[OPTION]\r\nOPENEX=1\r\n");
    }
    ~Layout() {
        if (GetEnvironmentVariableA("KLIX_KEEP_SCENARIOS", nullptr, 0) == 0) RemoveTree(root);
    }

    // Runs the client with the library folder as argument and `work` as
    // current directory; its output (UTF-8).
    std::string RunClient() const {
        const std::wstring cmd = L"\"" + client + L"klixu_loadpath_client.exe\" \"" + library + L"\\\"";
        return klixtest::RunProcess(cmd, work, root + L"client-output.txt", 60000).output;
    }

    // The day's log, written by KLIXu into the current directory's "log".
    std::string Log() const {
        std::string all;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((work + L"log\\*_KLIX.log").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do all += klixtest::ReadWholeFile(work + L"log\\" + fd.cFileName);
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return klixtest::WithoutLineMarks(all);
    }

    std::wstring root, library, client, work;

private:
    static void Copy(const std::wstring& from, const std::wstring& to) {
        EXPECT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << Utf8(from);
    }
};

bool HasLine(const std::string& output, const std::string& line) {
    return output.find(line + "\r\n") != std::string::npos || output.find(line + "\n") != std::string::npos;
}

}  // namespace

// The companion beside the scanner library is the one loaded, not the decoy
// in the current directory; KLIX.env, the extended open's folder text and
// KLIXu's own version all work in a folder named in Hangul.
TEST(KlixuLoadPath, CompanionComesFromTheLibrarysFolderInAHangulFolder) {
    Layout layout(true);
    const std::string out = layout.RunClient();
    EXPECT_TRUE(HasLine(out, "klixu=loaded")) << out;
    EXPECT_TRUE(HasLine(out, "LoadLibraryModule=1")) << out;
    EXPECT_TRUE(HasLine(out, "vendor=" + Utf8(layout.library + L"IBScanUltimate.dll"))) << out;
    EXPECT_TRUE(HasLine(out, "companion=" + Utf8(layout.library + L"klixu_companion.dll"))) << out;
    EXPECT_TRUE(HasLine(out, "KLIX_GetDeviceCount=0 count=1")) << out;
    // OPENEX=1 came from the KLIX.env beside KLIXu, and the 8-bit folder
    // text named the folder (the stand-in refuses the plain open).
    EXPECT_TRUE(HasLine(out, "KLIX_OpenDevice=0")) << out;
    EXPECT_TRUE(HasLine(out, "KLIX_CloseDevice=0")) << out;
    EXPECT_TRUE(HasLine(out, "KLIX_GetSDKVersion=0 2.0.0.0")) << out;
    const std::string log = layout.Log();
    EXPECT_EQ(CountOf(log, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDeviceEx()\r\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "[KLIX] LoadLibraryModule() ---->> : 1\r\n"), 1) << log;
}

// Without the companion beside it the scanner library does not load: the
// decoy in the current directory is never taken, and the failure is told as
// a library that cannot be loaded (a DLL of this width whose import is
// missing), not as an empty list.
TEST(KlixuLoadPath, CurrentDirectoryIsNeverSearched) {
    Layout layout(false);
    const std::string out = layout.RunClient();
    EXPECT_TRUE(HasLine(out, "LoadLibraryModule=0")) << out;
    EXPECT_TRUE(HasLine(out, "companion=none")) << out;
    EXPECT_TRUE(HasLine(out, "vendor=none")) << out;
    EXPECT_TRUE(HasLine(out, "KLIX_GetDeviceCount=-254 count=-1")) << out;
    const std::string log = layout.Log();
    // By LoadLibraryModule, the count and the open: each tries again.
    EXPECT_EQ(CountOf(log, "[KLIX] TIBScanDeviceInfo::load() : LoadLibraryExW failed, error 126\r\n"), 3) << log;
    EXPECT_EQ(CountOf(log, "IBScanUltimate.dll cannot be loaded (a DLL of this width, system error 126) -> not loaded (-254)\r\n"), 3)
        << log;
}
