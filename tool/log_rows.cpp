#include "log_rows.h"

namespace tool {
namespace {

bool SameLine(const LogEntry& a, const LogEntry& b) { return a.text == b.text && a.note == b.note; }

// "HH:MM:SS.mmm >> " without its arrow.
std::wstring TimeOf(const std::wstring& prefix) {
    const size_t arrow = prefix.find(L" >> ");
    return arrow == std::wstring::npos ? prefix : prefix.substr(0, arrow);
}

}  // namespace

size_t LogRows::RepeatOf(const LogEntry& entry) const {
    // Only the check timer floods the list; every other entry is one
    // action of the operator (or of a step) and keeps a row of its own.
    const size_t n = rows_.size();
    if (!entry.cycle || n == 0 || !rows_[n - 1].first.cycle) return kNew;
    if (SameLine(rows_[n - 1].first, entry)) return n - 1;
    // A tick repeats the tick before it: its entry is counted on the row two
    // back, when both rows since belong to the timer.
    if (n >= 2 && rows_[n - 2].first.cycle && SameLine(rows_[n - 2].first, entry)) return n - 2;
    return kNew;
}

size_t LogRows::Add(const LogEntry& entry, size_t row) {
    if (row < rows_.size()) {
        ++rows_[row].count;
        rows_[row].lastPrefix = entry.prefix;
        return row;
    }
    LogRow r;
    r.first = entry;
    r.lastPrefix = entry.prefix;
    rows_.push_back(r);
    return rows_.size() - 1;
}

std::wstring RowLine(const LogRow& row) { return row.first.prefix + row.first.text; }

std::wstring RowExtra(const LogRow& row) {
    std::wstring extra;
    if (!row.first.note.empty()) extra += row.first.note;
    if (row.count > 1) {
        if (!extra.empty()) extra += L"  ";
        extra += L"\u00D7" + std::to_wstring(row.count) + L" (마지막 / last " + TimeOf(row.lastPrefix) + L")";
    }
    return extra;
}

std::wstring RowShown(const LogRow& row) {
    const std::wstring extra = RowExtra(row);
    return extra.empty() ? RowLine(row) : RowLine(row) + L"  " + extra;
}

}  // namespace tool
