// Command line of klix_capture.exe.
#pragma once
#include <string>
#include <vector>

#include "sim_acts.h"

struct CaptureOptions {
    int job = 1;             // NTGTEN job kind 1..14; ignored for a palm
    bool palm = false;       // the PALM family instead of a job kind
    std::string outPath;     // PNG file; empty: a name after the job
    int settleMs = -1;       // time given to the finger before the first request; -1: by job
    int timeoutMs = 20000;   // give up when no good finger came by then
    int contrast = -1;       // NTGTEN_FINGER_optimizeContrast value, -1 none
    bool preview = true;     // show the live image in a window of our own
    bool session = false;    // a whole booking session instead of one job
    std::string outDir;      // session: folder of the images and the sheet
    bool settleGiven = false;  // --settle-ms given: the same wait for every job
    // Session only:
    std::vector<int> pictures;     // picture numbers 1-16 to take, ascending; all when none given
    bool english = false;          // the sheet's labels also in English
    int reconnectMs = 300000;      // how long an unplugged scanner is waited for
    int minRolledWidth = 384;      // a rolled print of fewer print columns is flagged; 0: never
    std::vector<SimAct> simActs;   // the simulated person's doings (test aid)
};

// Exit statuses of the client.
enum ExitStatus {
    kExitPassed = 0,   // the picture written; session: every picture taken, written and passed
    kExitFailed = 1,   // a picture failed (not taken or not written), or the sheet was not written
    kExitUsage = 2,    // bad command line
    kExitFlagged = 4   // session: every picture taken and written, some to be looked at again
};

enum class ParseOutcome { Run, Help, Error };

// Parses argv; on Error `message` says what was wrong.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& message);

const char* CaptureUsage();

// The settle time of a job when none is given: a rolled finger needs time to
// land, press and roll; flat prints only to land.
int DefaultSettleMs(const CaptureOptions& options);
int DefaultSettleMs(bool palm, int job);
