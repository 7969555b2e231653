// Where a replay diverges from its recording: what KLIXu asks of the
// scanner library now that it did not ask then (the simulator's report),
// what the client gets from KLIXu now that it did not get then (the KLIX_
// calls), and the client's own output then and now.
#pragma once
#include <string>
#include <vector>

#include "klix_rerun.h"
#include "rec_file.h"

struct Divergence {
    std::vector<std::string> library;  // the simulator's report lines of calls that differ
    std::string librarySummary;
    std::vector<std::string> exports;  // KLIX_ calls whose answer differs, or made on one side only
    int exportsCompared = 0;
    std::vector<std::string> polls;    // polls (library or KLIX_) the recording does not have: shown, not counted
    std::vector<std::string> client;   // the client's output lines that differ
    int clientCompared = 0;
    int Count() const { return static_cast<int>(library.size() + exports.size() + client.size()); }
};

void TakeLibraryReport(const std::string& report, Divergence* out);
// The recorded KLIX_ calls made again: their answers then and now.
void CompareRerun(const RerunResult& rerun, Divergence* out);
// A client program's KLIX_ calls in the recording then and in the replay's recording now.
void CompareRecordings(const rec::Recording& then, const rec::Recording& now, Divergence* out);
// The client's output lines that start with NTGTEN_ or KLIX_.
void CompareClientOutput(const std::string& then, const std::string& now, Divergence* out);

void PrintDivergence(const Divergence& divergence, int show);
