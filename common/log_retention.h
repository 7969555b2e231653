// Retention of the daily log files: old day files are removed, so that a
// station's log folder never grows without bound.
#pragma once
#include <windows.h>

// A day's number (days since 1 March of year 0), for counting the days
// between two dates; -1 when year, month and day make no date.
long DayNumber(int year, int month, int day);

// Removes the files "YYYYMMDD_<tag>.log" of `folder` (as configured, without
// a trailing separator) dated `keepDays` days or more before `today`:
// with 30, today's file and those of the 29 days before it stay. Other
// files, and names that make no date, are left alone. Returns how many
// were removed.
int RemoveOldDayFiles(const wchar_t* folder, const char* tag, const SYSTEMTIME& today, int keepDays);
