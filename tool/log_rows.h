// The rows of the log list: each entry's line, what its result means and how
// often it came again. The check timer's entries that repeat the tick before
// (its two entries alternate) are counted on that tick's rows instead of
// taking new ones; every other entry has a row of its own.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tool {

struct LogEntry {
    LogEntry() = default;
    LogEntry(std::wstring prefix_, std::wstring text_, std::wstring note_ = std::wstring(), bool cycle_ = false)
        : prefix(std::move(prefix_)), text(std::move(text_)), note(std::move(note_)), cycle(cycle_) {}

    std::wstring prefix;  // "HH:MM:SS.mmm >> "
    std::wstring text;    // the call text and result, or a notice
    std::wstring note;    // what a non-zero result means, or other words shown beside it
    bool cycle = false;   // one of the check timer's entries
};

struct LogRow {
    LogEntry first;           // the row's line is first.prefix + first.text
    int count = 1;            // how many entries the row stands for
    std::wstring lastPrefix;  // the time prefix of the latest of them
};

class LogRows {
public:
    static constexpr size_t kNew = static_cast<size_t>(-1);

    // The row `entry` would be counted on, or kNew.
    size_t RepeatOf(const LogEntry& entry) const;
    // Counts the entry on row `row` (as RepeatOf found it) or adds it as a
    // new last row; the row's index.
    size_t Add(const LogEntry& entry, size_t row);
    void Clear() { rows_.clear(); }

    size_t Size() const { return rows_.size(); }
    const LogRow& Row(size_t i) const { return rows_[i]; }

private:
    std::vector<LogRow> rows_;
};

// The row's line: the first entry's prefix and text, as the list holds it.
std::wstring RowLine(const LogRow& row);
// What is shown after the line: the note, then for a repeated row
// "×N (마지막 / last HH:MM:SS.mmm)". Empty when there is neither.
std::wstring RowExtra(const LogRow& row);
// The line and the extra, as the row is painted.
std::wstring RowShown(const LogRow& row);

}  // namespace tool
