// The recorded KLIX_ calls made again, in this process, against the KLIXu.dll
// of the work folder (whose scanner library replays the recording): the
// calls the client made outside callbacks in their order and at their
// recorded moments, and those it made inside a callback when the same
// callback comes now. Windows, callbacks, buffers and handles are this
// program's own; a handle a recorded call got stands for the one the call
// gets now.
#pragma once
#include <string>
#include <vector>

#include "rec_file.h"
#include "work_folder.h"

struct RerunCall {
    const rec::CallLine* recorded = nullptr;
    bool made = false;
    std::string why;  // not made: why
    std::string status;
    std::vector<std::string> outs;
};

struct RerunResult {
    bool loaded = false;
    std::string error;
    std::vector<RerunCall> calls;  // in the order of the recording's call numbers
    std::string simulatorReport;
};

RerunResult RerunExports(const WorkFolder& work, const rec::Recording& recording, bool fast);
