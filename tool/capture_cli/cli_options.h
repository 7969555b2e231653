// Command line of klix_capture.exe.
#pragma once
#include <string>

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
};

enum class ParseOutcome { Run, Help, Error };

// Parses argv; on Error `message` says what was wrong.
ParseOutcome ParseCaptureOptions(int argc, char** argv, CaptureOptions& options, std::string& message);

const char* CaptureUsage();

// The settle time of a job when none is given: a rolled finger needs time to
// land, press and roll; flat prints only to land.
int DefaultSettleMs(const CaptureOptions& options);
int DefaultSettleMs(bool palm, int job);
