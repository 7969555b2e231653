// What the tool knows of KLIX_PD's state, from the results of its own calls
// and the scanner library's plug notices, and which buttons of the function
// pages that state allows. Every handler (function pages and scenarios)
// reports its calls here, so that the pages follow what the library really
// holds, whichever page opened or closed it.
#pragma once

namespace tool {

enum class Call {
    MainInit,
    MainExit,
    FingerInit,
    FingerExit,
    PalmInit,
    PalmExit
};

struct LibraryView {
    bool deviceOpen = false;  // NTGTEN_MAIN_Init succeeded, no NTGTEN_MAIN_Exit since
    bool fingerInit = false;  // the FINGER family is initialised
    bool palmInit = false;    // the PALM family is initialised
    bool scannerGone = false; // the open scanner was unplugged

    // A call and its result.
    void Note(Call call, short result);
    // The open scanner left (unplug notice).
    void ScannerLeft() { scannerGone = deviceOpen; }
};

// Enabled states of the MAIN, FINGER and PALM pages' buttons.
struct PageButtons {
    bool mainInit, mainExit;
    bool fingerInit, fingerPicture, fingerExit;
    bool palmInit, palmPicture, palmExit;
};
PageButtons ButtonsFor(const LibraryView& view);

}  // namespace tool
