// The scanner itself: opening and closing it (MAIN_Init, MAIN_Exit, the
// device check), the scanner library's plug and unplug notices, and what the
// tool says when the scanner library is missing.
#include "KLIX_API.h"
#include "control_ids.h"
#include "result_names.h"
#include "uFrmMain.h"

namespace tool {
namespace {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

}  // namespace

short TfrmMain::CallMainInit() {
    short r;
    {
        BusyScope busy(*this, ToolState::Busy, L"NTGTEN_MAIN_Init");
        r = NTGTEN_MAIN_Init(nullptr, 0);
    }
    AddCall(L"NTGTEN_MAIN_Init(NULL, 0) : ", r);
    Noted(Call::MainInit, r);
    if (r == NTGTEN_OK) {
        // The scanner library is loaded (again): plug notices from it, and
        // the name of the scanner opened for them.
        if (!extras_.Watching()) extras_.WatchDevices(m_hwnd);
        openName_ = Widen(extras_.DeviceSerial(0));
        libraryNotice_ = false;
        SetNotice(L"");
    }
    return r;
}

short TfrmMain::CallMainExit() {
    short r;
    {
        BusyScope busy(*this, ToolState::Busy, L"NTGTEN_MAIN_Exit");
        r = NTGTEN_MAIN_Exit();
    }
    AddCall(L"NTGTEN_MAIN_Exit() : ", r);
    Noted(Call::MainExit, r);
    // It unloads the scanner library, and its plug notices with it.
    extras_.WatchLost();
    return r;
}

void TfrmMain::EndFamiliesBeforeClose() {
    if (view_.fingerInit) FamilyExit(kFingerFamily);
    if (view_.palmInit) FamilyExit(kPalmFamily);
}

short TfrmMain::CallCheckDevice(const wchar_t* callText) {
    const short r = NTGTEN_MAIN_CheckDevice(TRUE);
    // The count loads the scanner library when it was not: notices from now on.
    if (!extras_.Watching()) extras_.WatchDevices(m_hwnd);
    if (r == NTGTEN_OK) {
        AddCall(callText, r);
        if (libraryNotice_) {
            libraryNotice_ = false;
            SetNotice(L"");
        }
        return r;
    }
    const LibraryDiagnosis problem = DiagnoseLibrary();
    if (!problem.Found()) {
        AddCall(callText, r);
        return r;
    }
    AddCall(callText, r, results::ResultMeaning(r) + L" - " + problem.line);
    libraryNotice_ = true;
    SetNotice(problem.status);
    return r;
}

LibraryDiagnosis TfrmMain::DiagnoseLibrary() {
    LibraryDiagnosis d;
    const std::wstring path = extras_.ScannerLibraryPath();
    if (path.empty()) return d;  // no KLIXu in the process: nothing to tell
    const std::wstring folder = extras_.LibraryFolder();
    if (!extras_.ScannerLibraryFileExists()) {
        d.line = L"스캐너 라이브러리 없음 (scanner library missing) : " + path;
        d.status = L"스캐너 라이브러리 없음 (IBScanUltimate.dll)";
        d.box = L"스캐너 라이브러리 IBScanUltimate.dll 이(가) 없습니다.\n이 파일은 KLIXu.dll 과 같은 폴더에 있어야 "
                L"합니다:\n" +
                folder +
                L"\n\n(The scanner library IBScanUltimate.dll is missing. It must be in the folder of KLIXu.dll, "
                L"shown above.)";
        return d;
    }
    // The file is there: can KLIXu load it as the scanner library? Its
    // version answers only when it can.
    const int status = extras_.LibraryVersion();
    if (status == KLIX_ERR_LIBRARY_NOT_AVAILABLE || status == KLIX_ERR_NOT_BOUND ||
        status == KLIX_ERR_LIBRARY_WRONG_WIDTH || status == KLIX_ERR_LIBRARY_INCOMPLETE ||
        status == KLIX_ERR_LIBRARY_NOT_LOADABLE) {
        d.line = L"스캐너 라이브러리를 불러올 수 없음 (scanner library cannot be loaded) : " + path;
        d.status = L"스캐너 라이브러리를 불러올 수 없음";
        d.box = L"IBScanUltimate.dll 을(를) 스캐너 라이브러리로 불러올 수 없습니다:\n" + path +
                L"\n스캐너 제조사의 IBScanUltimate.dll 을(를) 이 폴더에 두십시오.\n\n(The file is there but cannot be "
                L"loaded as the scanner library: put the scanner maker's IBScanUltimate.dll in its place.)";
    }
    return d;
}

void TfrmMain::DeviceCountChanged(int count, bool openScannerLeft) {
    const int before = lastCount_;
    lastCount_ = count;
    const std::wstring openName = openName_.empty() ? std::wstring(L"?") : openName_;
    if (openScannerLeft || (count == 0 && view_.deviceOpen && !view_.scannerGone)) {
        view_.ScannerLeft();
        UpdatePages();
        AddLog(L"스캐너 분리됨 (scanner unplugged) : " + openName);
        SetNotice(L"스캐너 분리됨 : " + openName);
        return;
    }
    if (count > 0 && count > before) {
        // The list is read anew (a scanner coming to an empty list is not
        // listed by the notice itself), then the first one's name.
        int listed = 0;
        extras_.DeviceCount(&listed);
        const std::wstring name = Widen(extras_.DeviceSerial(0));
        if (view_.scannerGone) {
            AddLog(L"스캐너 다시 연결됨 (scanner plugged in again) : " + name +
                   L" - MAIN_Exit, MAIN_Init 또는 Step3, Step1 로 다시 여십시오 (reopen it: MAIN_Exit and "
                   L"MAIN_Init, or Step3 and Step1)");
            SetNotice(L"스캐너 다시 연결됨 : " + name);
        } else {
            AddLog(L"스캐너 연결됨 (scanner plugged in) : " + name);
            if (libraryNotice_) {
                libraryNotice_ = false;
                SetNotice(L"");
            }
        }
        return;
    }
    if (count < before) AddLog(L"스캐너 분리됨 (scanner unplugged)");
}

}  // namespace tool
