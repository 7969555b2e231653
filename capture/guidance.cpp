#include "guidance.h"

#include <windows.h>

#include "capture_state.h"
#include "debug_log.h"

namespace {

const wchar_t kRolledCaption[] = L"회전지문 채취 안내";
const wchar_t kFlatCaption[] = L"평면지문 채취 안내";
const wchar_t kBody[] =
    L"올바른 지문 입력이 감지되지 않았습니다.\n\n"
    L"지문 채취가 완료될 때까지 스캐너 상단 테두리 금속면에서 \n"
    L"손가락이 떨어지지 않도록 주의하시기 바랍니다.\n\n"
    L"화면에 지문입력상태를 확인한 후 [지문채취] 를 클릭하십시오";

}  // namespace

const wchar_t* GuidanceCaptionText(GuidanceCaption caption) {
    return caption == GuidanceCaption::Rolled ? kRolledCaption : kFlatCaption;
}

const wchar_t* GuidanceBodyText() { return kBody; }

void ShowGuidanceMessage(GuidanceCaption caption) {
    // Switched off, the refusal's result alone tells the client.
    if (g_bNoGuidanceBox) {
        DebugPrint(1, "[KLIX_PD] ShowGuidanceMessage : NOGUIDANCEBOX=1 -> no message box\n");
        return;
    }
    if (MessageBoxW(g_hParentWnd, kBody, GuidanceCaptionText(caption), MB_OK | MB_ICONINFORMATION) == 0)
        DebugPrint(1, "[KLIX_PD] ShowGuidanceMessage : MessageBoxW() fail : %lu\n", GetLastError());
}
