#include "result_names.h"

#include <cwchar>

namespace results {
namespace {

// KLIXu's own statuses and the scanner library's share the small negative
// numbers, and -201 is both NTGTEN's "no scanner" and KLIXu's "not listed":
// where two meanings share a number, the words name both.
const ResultName kResultNames[] = {
    {-1, L"잘못된 값 또는 목록에 없음", "invalid argument, or not listed"},
    {-2, L"메모리 부족 또는 지원되지 않음", "no memory, or not supported by the scanner"},
    {-3, L"스캐너 라이브러리에 함수 없음", "the scanner library lacks this function"},
    {-5, L"잘못된 스캐너 핸들", "invalid scanner handle"},
    {-8, L"잘못된 포인터 또는 열린 스캐너가 아닌 핸들", "invalid pointer, or a handle that names no open scanner"},
    {-10, L"스캐너 라이브러리(IBScanUltimate.dll) 없음", "scanner library IBScanUltimate.dll not available"},
    {-11, L"스캐너를 찾을 수 없음", "scanner not found"},
    {-12, L"스캐너 사용 중", "scanner busy"},
    {-13, L"캡처가 실행 중이 아님", "no capture running"},
    {-14, L"알 수 없는 속성", "unknown property"},
    {-15, L"스캐너 연결 끊김", "scanner unplugged"},
    {-16, L"이 스캐너로 찍을 수 없는 이미지", "capture not available on this scanner"},
    {-17, L"접근 거부", "access denied"},
    {-201, L"연결된 스캐너 없음", "no scanner attached or listed"},
    {-203, L"스캐너 열기 실패", "scanner open failed"},
    {-204, L"스캐너가 열리지 않았거나 Init 전", "not ready: no scanner open, or Init not done"},
    {-206, L"이미 열려 있음", "already open"},
    {-207, L"이 스캐너로 손바닥 취득 불가", "palm capture not available on this scanner"},
    {-250, L"스캐너 라이브러리의 응답이 잘못됨", "the scanner library reported what cannot be"},
    {-251, L"콜백 안에서는 할 수 없음", "refused inside a callback: call it after the callback has returned"},
    {-252, L"스캐너 라이브러리의 비트 수가 다름 (32/64비트)", "the scanner library is a DLL of the other width (32/64-bit)"},
    {-253, L"스캐너 라이브러리에 필요한 함수 없음", "the scanner library lacks entry points KLIXu needs"},
    {-254, L"스캐너 라이브러리를 불러올 수 없음", "the scanner library cannot be loaded"},
    {-255, L"스캐너 정보 접근 거부 (DEVICEINFOACCESS)", "the scanner library refused the scanners' information (access text)"},
    {-256, L"KLIXu 버전 정보를 읽을 수 없음", "KLIXu's version information unreadable"},
    {992, L"제한 시간 안에 이미지 없음 (PICTURETIMEOUT)", "no result within the picture's time limit"},
    {993, L"내부 오류", "internal error"},
    {994, L"손가락이 아닌 것이 놓임", "not a finger on the platen"},
    {995, L"다른 취득이 진행 중", "another picture is under way"},
    {996, L"이미지 없음", "no image"},
    {997, L"메모리 부족", "no memory"},
    {998, L"잘못된 포인터", "invalid pointer"},
    {999, L"취소됨", "canceled"},
};

}  // namespace

const ResultName* ResultNames(unsigned* count) {
    if (count) *count = sizeof kResultNames / sizeof kResultNames[0];
    return kResultNames;
}

const ResultName* FindResultName(int code) {
    for (const ResultName& r : kResultNames)
        if (r.code == code) return &r;
    return nullptr;
}

std::wstring ResultMeaning(int code) {
    if (code == 0) return std::wstring();
    const ResultName* r = FindResultName(code);
    if (!r) return L"알 수 없는 결과 (unknown result)";
    std::wstring text = r->korean;
    text += L" (";
    for (const char* c = r->english; *c; ++c) text += static_cast<wchar_t>(*c);
    text += L")";
    return text;
}

const char* ResultEnglish(int code) {
    if (code == 0) return "ok";
    const ResultName* r = FindResultName(code);
    return r ? r->english : "unknown result";
}

}  // namespace results
