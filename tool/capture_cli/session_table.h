// The session's table on the console and its last line, which with the exit
// status tells "taken and passed" from "taken, some flagged" from "failed".
#pragma once
#include <string>
#include <vector>

#include "session_jobs.h"
#include "session_record.h"

// One row per picture of the session: number, job, finger, kind, result,
// size, quality, print width, time and the check ("pass" or the flags).
void PrintSessionTable(const SessionJob* jobs, const std::vector<JobRecord>& records);

struct SessionVerdict {
    int status = 0;    // kExitPassed, kExitFlagged or kExitFailed
    std::string line;  // "session complete: ...", "session taken, to look at again: ...", "session failed: ..."
};

SessionVerdict JudgeSession(const SessionJob* jobs, const std::vector<JobRecord>& records, bool sheetWritten,
                            const std::string& folder);
