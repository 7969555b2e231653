#include "library_view.h"

#include "NTGTEN_API.h"

namespace tool {

void LibraryView::Note(Call call, short result) {
    switch (call) {
    case Call::MainInit:
        // 0 also when it was open already ("Opened").
        if (result == NTGTEN_OK) {
            deviceOpen = true;
            scannerGone = false;
        }
        break;
    case Call::MainExit:
        // A failed close keeps the handle: the library still counts as open.
        if (result == NTGTEN_OK) deviceOpen = scannerGone = false;
        break;
    case Call::FingerInit:
    case Call::PalmInit: {
        bool& family = call == Call::FingerInit ? fingerInit : palmInit;
        if (result == NTGTEN_OK) {
            family = true;
            deviceOpen = true;  // an Init succeeds only with a scanner open
        } else if (result == NTGTEN_ERR_NOT_READY) {
            deviceOpen = false;  // the library has no scanner open
        }
        break;
    }
    case Call::FingerExit:
        if (result == NTGTEN_OK) fingerInit = false;
        break;
    case Call::PalmExit:
        palmInit = false;  // whatever the result, as the PALM page always did
        break;
    }
}

PageButtons ButtonsFor(const LibraryView& v) {
    const bool pictures = v.deviceOpen && !v.scannerGone;
    PageButtons b;
    b.mainInit = !v.deviceOpen;
    b.mainExit = v.deviceOpen;
    b.fingerInit = !v.fingerInit;
    b.fingerPicture = v.fingerInit && pictures;
    b.fingerExit = v.fingerInit;
    b.palmInit = !v.palmInit;
    b.palmPicture = v.palmInit && pictures;
    b.palmExit = v.palmInit;
    return b;
}

}  // namespace tool
