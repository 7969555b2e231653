#include "divergence.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "rec_follow.h"
#include "rec_kinds.h"
#include "rec_text.h"

namespace {

std::string Joined(const std::vector<std::string>& tokens) {
    std::string text;
    for (std::size_t i = 0; i < tokens.size(); ++i) text += (i ? ", " : "") + tokens[i];
    return text;
}

std::string Answer(const std::string& status, const std::vector<std::string>& outs) {
    return outs.empty() ? status : status + " -> " + Joined(outs);
}

std::string Head(const rec::CallLine& call) {
    return "call " + std::to_string(call.number) + " (line " + std::to_string(call.line) + ") " + call.name + "(" +
           Joined(call.args) + ")";
}

// Outputs compare by value; handles written out only by whether there is one
// (a handle then stands for the handle now).
bool SameOutputs(const std::string& name, const std::vector<std::string>& then, const std::vector<std::string>& now) {
    if (then.size() != now.size()) return false;
    const char* kinds = rec::KindsOf(name.c_str());
    std::size_t out = 0;
    for (int i = 0; kinds && i < rec::KindCount(kinds) && out < then.size(); ++i) {
        const rec::Kind kind = rec::KindAt(kinds, i);
        if (!rec::IsOutput(kind)) continue;
        const bool handle = kind.letter == 'H';
        if (handle ? (then[out] == "NULL") != (now[out] == "NULL") : then[out] != now[out]) return false;
        ++out;
    }
    return true;
}

void CompareAnswer(const rec::CallLine& then, const std::string& status, const std::vector<std::string>& outs,
                   Divergence* d) {
    ++d->exportsCompared;
    if (then.status == status && SameOutputs(then.name, then.outs, outs)) return;
    d->exports.push_back(Head(then) + ": then " + Answer(then.status, then.outs) + ", now " + Answer(status, outs));
}

std::vector<const rec::CallLine*> Sorted(std::vector<const rec::CallLine*> calls) {
    std::stable_sort(calls.begin(), calls.end(),
                     [](const rec::CallLine* a, const rec::CallLine* b) { return a->number < b->number; });
    return calls;
}

// Follows `then` with `now`, comparing the answers of the calls that match.
void Follow(const std::vector<const rec::CallLine*>& then, const std::vector<const rec::CallLine*>& now,
            const std::string& where, Divergence* d) {
    rec::Follower follower(then);
    for (const rec::CallLine* call : now) {
        const rec::FollowStep step = follower.Next(call->name, call->args);
        switch (step.kind) {
        case rec::FollowStep::Matched:
        case rec::FollowStep::Repeated:
            CompareAnswer(*step.recorded, call->status, call->outs, d);
            break;
        case rec::FollowStep::Resumed:
            for (const rec::CallLine* passed : step.passed)
                d->exports.push_back(Head(*passed) + where + ": made then (" + Answer(passed->status, passed->outs) +
                                     "), not now");
            CompareAnswer(*step.recorded, call->status, call->outs, d);
            break;
        case rec::FollowStep::Differs:
        case rec::FollowStep::PastEnd:
            if (step.kind == rec::FollowStep::Differs && rec::IsPoll(call->name)) {
                d->polls.push_back(call->name + "(" + Joined(call->args) + ")" + where + ": asked now (" +
                                   Answer(call->status, call->outs) + "), not in the recording");
                break;
            }
            d->exports.push_back(call->name + "(" + Joined(call->args) + ")" + where + ": made now (" +
                                 Answer(call->status, call->outs) + "), not then" +
                                 (step.kind == rec::FollowStep::PastEnd ? " (after the recording's last call)" : ""));
            break;
        }
    }
    for (const rec::CallLine* left : follower.Remaining())
        d->exports.push_back(Head(*left) + where + ": made then (" + Answer(left->status, left->outs) + "), not now");
}

std::string Collapsed(const std::string& line) {
    std::string out;
    bool blank = false;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

std::vector<std::string> ClientLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t end = output.find('\n', pos);
        if (end == std::string::npos) end = output.size();
        const std::string line = Collapsed(output.substr(pos, end - pos));
        if (line.compare(0, 7, "NTGTEN_") == 0 || line.compare(0, 5, "KLIX_") == 0) lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

void Section(const char* title, const std::vector<std::string>& lines, int show) {
    std::printf("%s\n", title);
    const std::size_t n = std::min(lines.size(), static_cast<std::size_t>(show));
    for (std::size_t i = 0; i < n; ++i) std::printf("  %s\n", lines[i].c_str());
    if (lines.size() > n) std::printf("  ... and %zu more\n", lines.size() - n);
}

}  // namespace

void TakeLibraryReport(const std::string& report, Divergence* out) {
    std::size_t pos = 0;
    bool first = true;
    while (pos < report.size()) {
        std::size_t end = report.find('\n', pos);
        if (end == std::string::npos) end = report.size();
        std::string line = report.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.compare(0, 8, "replay: ") == 0) line = line.substr(8);
        if (first) {
            first = false;  // the report's header: what is replayed
            continue;
        }
        if (line.compare(0, 5, "end: ") == 0) out->librarySummary = line.substr(5);
        else if (line.compare(0, 6, "poll: ") == 0) out->polls.push_back(line.substr(6));
        else out->library.push_back(line);
    }
}

void CompareRerun(const RerunResult& rerun, Divergence* out) {
    for (const RerunCall& call : rerun.calls) {
        if (!call.made) {
            out->exports.push_back(Head(*call.recorded) + ": made then (" +
                                   Answer(call.recorded->status, call.recorded->outs) + "), not now: " + call.why);
            continue;
        }
        CompareAnswer(*call.recorded, call.status, call.outs, out);
    }
}

void CompareRecordings(const rec::Recording& then, const rec::Recording& now, Divergence* out) {
    auto mainOf = [](const rec::Recording& r) {
        std::vector<const rec::CallLine*> calls;
        for (const rec::CallLine& call : r.exports)
            if (!call.in) calls.push_back(&call);
        return Sorted(calls);
    };
    Follow(mainOf(then), mainOf(now), "", out);
    // Calls made inside callbacks: the n-th event of a number then with the
    // n-th of that number now.
    auto linesOf = [](const rec::Recording& r) {
        std::map<int, std::vector<int>> lines;
        for (const rec::EventLine& e : r.events) lines[e.event].push_back(e.line);
        return lines;
    };
    auto nestedOf = [](const rec::Recording& r) {
        std::map<int, std::vector<const rec::CallLine*>> calls;
        for (const rec::CallLine& call : r.exports)
            if (call.in > 0) calls[call.in].push_back(&call);
        return calls;
    };
    const auto thenLines = linesOf(then), nowLines = linesOf(now);
    const auto thenNested = nestedOf(then), nowNested = nestedOf(now);
    for (const auto& entry : thenLines) {
        const auto nowEntry = nowLines.find(entry.first);
        for (std::size_t k = 0; k < entry.second.size(); ++k) {
            const int thenLine = entry.second[k];
            const int nowLine = nowEntry != nowLines.end() && k < nowEntry->second.size() ? nowEntry->second[k] : -1;
            const auto a = thenNested.find(thenLine);
            const auto b = nowNested.find(nowLine);
            const std::vector<const rec::CallLine*> none;
            const std::vector<const rec::CallLine*>& thenCalls = a == thenNested.end() ? none : a->second;
            const std::vector<const rec::CallLine*>& nowCalls = b == nowNested.end() ? none : b->second;
            if (thenCalls.empty() && nowCalls.empty()) continue;
            Follow(Sorted(thenCalls), Sorted(nowCalls),
                   " in the callback of event " + std::to_string(entry.first) + " (line " + std::to_string(thenLine) + ")",
                   out);
        }
    }
}

void CompareClientOutput(const std::string& then, const std::string& now, Divergence* out) {
    const std::vector<std::string> a = ClientLines(then), b = ClientLines(now);
    out->clientCompared = static_cast<int>(std::max(a.size(), b.size()));
    // The longest common run of lines (the outputs are a few dozen lines):
    // what is left on either side differs; a line of one call on both
    // sides at the same place is shown as one change.
    const std::size_t n = std::min<std::size_t>(a.size(), 4000), m = std::min<std::size_t>(b.size(), 4000);
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    auto callOf = [](const std::string& line) { return line.substr(0, line.find(" ->")); };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (i < n && j < m && callOf(a[i]) == callOf(b[j]) && common[i + 1][j + 1] >= std::max(common[i + 1][j], common[i][j + 1])) {
            out->client.push_back("then: " + a[i++] + "\n    now:  " + b[j++]);
        } else if (j >= m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            out->client.push_back("then: " + a[i++] + "\n    now:  (not printed)");
        } else {
            out->client.push_back("then: (not printed)\n    now:  " + b[j++]);
        }
    }
}

void PrintDivergence(const Divergence& d, int show) {
    Section("the scanner library (KLIXu's calls of it now, against the recording):", d.library, show);
    if (!d.librarySummary.empty()) std::printf("  %s\n", d.librarySummary.c_str());
    Section("what the client got from KLIXu (its KLIX_ calls, then and now):", d.exports, show);
    std::printf("  %d calls compared, %d differ\n", d.exportsCompared, static_cast<int>(d.exports.size()));
    if (!d.polls.empty())
        Section("polls the recording does not have (the client's own pace; not counted as divergences):", d.polls,
                show);
    if (d.clientCompared) {
        Section("the client's output (then and now):", d.client, show);
        std::printf("  %d lines compared, %d differ\n", d.clientCompared, static_cast<int>(d.client.size()));
    }
}
