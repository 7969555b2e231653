#include "session_table.h"

#include <cstdio>

#include "cli_options.h"

namespace {

std::string SizeText(const JobRecord& r) {
    if (!r.taken) return "-";
    return std::to_string(r.image.width) + " x " + std::to_string(r.image.height);
}

std::string ResultText(const JobRecord& r) {
    const std::string words = WordsOf(r.outcome).english;
    return r.run ? std::to_string(r.result) + " " + words : words;
}

std::string CheckText(const JobRecord& r) { return r.taken ? r.review.Text() : "-"; }

std::string Name(const SessionJob& job) { return std::string(job.id) + " " + job.finger + " " + job.how; }

}  // namespace

void PrintSessionTable(const SessionJob* jobs, const std::vector<JobRecord>& records) {
    const char* const format = "%-3s %-5s %-19s %-7s %-17s %-12s %-8s %-6s %-7s %s\n";
    std::printf("\n");
    std::printf(format, "no", "job", "finger", "kind", "result", "size", "quality", "width", "time", "check");
    for (size_t i = 0; i < records.size(); ++i) {
        const JobRecord& r = records[i];
        if (!r.chosen) continue;
        char seconds[16] = "-";
        if (r.run) std::snprintf(seconds, sizeof seconds, "%.1f s", r.seconds);
        const std::string width = r.taken ? std::to_string(r.review.width) : "-";
        const std::string quality = r.quality ? std::to_string(r.quality) : "-";
        std::printf(format, std::to_string(i + 1).c_str(), jobs[i].id, jobs[i].finger, jobs[i].how,
                    ResultText(r).c_str(), SizeText(r).c_str(), quality.c_str(), width.c_str(), seconds,
                    CheckText(r).c_str());
    }
    std::fflush(stdout);
}

SessionVerdict JudgeSession(const SessionJob* jobs, const std::vector<JobRecord>& records, bool sheetWritten,
                            const std::string& folder) {
    int chosen = 0, taken = 0, passed = 0;
    std::string flagged;
    for (size_t i = 0; i < records.size(); ++i) {
        const JobRecord& r = records[i];
        if (!r.chosen) continue;
        ++chosen;
        if (!r.taken) continue;
        ++taken;
        if (r.Passed()) ++passed;
        else flagged += (flagged.empty() ? "" : ", ") + Name(jobs[i]) + " (" + r.review.Text() + ")";
    }
    const std::string counts = std::to_string(taken) + " of " + std::to_string(chosen) + " pictures taken";
    const std::string where = "; images and sheet in " + folder;
    SessionVerdict v;
    if (taken == chosen && sheetWritten && passed == taken) {
        v.status = kExitPassed;
        v.line = "session complete: " + counts + " and passed" + where;
    } else if (taken == chosen && sheetWritten) {
        v.status = kExitFlagged;
        v.line = "session taken, to look at again: " + counts + ", " + std::to_string(passed) +
                 " passed; flagged: " + flagged + where;
    } else {
        v.status = kExitFailed;
        v.line = "session failed: " + counts + ", " + std::to_string(passed) + " passed" +
                 (sheetWritten ? "" : ", no sheet") + where;
    }
    return v;
}
