// The words on a session's contact sheet: Korean, with the English names
// beside them when asked for (--english).
#pragma once
#include <string>

#include "contact_sheet.h"
#include "session_jobs.h"
#include "session_record.h"

struct SheetCounts {
    int chosen = 0;   // pictures of the session
    int taken = 0;
    int passed = 0;
    int flagged = 0;  // taken, to be looked at again
};

// Title, the four lines below it (the counts, the scale, what the quality
// score means, what is flagged) and the rows' headings.
SheetTexts SessionSheetTexts(bool english, const std::string& scanner, const std::string& when,
                             const SheetCounts& counts, int minRolledWidth);

// The cell of one picture: its print and its three label lines.
SheetItem SessionSheetItem(const SessionJob& job, const JobRecord& record, bool english);
