#include "library_causes.h"

#include "KLIX_API.h"

namespace {

struct TLibraryCause {
    int status;
    const char* text;
};

const TLibraryCause kCauses[] = {
    {KLIX_ERR_LIBRARY_NOT_AVAILABLE, "no scanner library IBScanUltimate.dll beside KLIXu.dll"},
    {KLIX_ERR_LIBRARY_WRONG_WIDTH, "the scanner library IBScanUltimate.dll is a DLL of the other width"},
    {KLIX_ERR_LIBRARY_INCOMPLETE, "the scanner library IBScanUltimate.dll lacks entry points"},
    {KLIX_ERR_LIBRARY_NOT_LOADABLE, "the scanner library IBScanUltimate.dll cannot be loaded"},
    {KLIX_ERR_DEVICE_INFO_REFUSED,
     "the scanner library refused the scanners' information (access text DEVICEINFOACCESS)"},
};

}  // namespace

const char* LibraryCauseText(int status) {
    for (const TLibraryCause& cause : kCauses)
        if (cause.status == status) return cause.text;
    return nullptr;
}
