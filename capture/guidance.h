// The operator's guidance message, shown when the scanner reports something
// that is not a finger: a modal box owned by g_hParentWnd, information icon,
// OK button.
#pragma once

enum class GuidanceCaption {
    Rolled,  // rolled fingerprint capture guidance (FINGER family)
    Flat     // flat fingerprint capture guidance (PALM family)
};

// Returns when the operator has closed the box; at once, with a trace line,
// when the setting NOGUIDANCEBOX switched the box off.
void ShowGuidanceMessage(GuidanceCaption caption);

// The texts as shown (UTF-16).
const wchar_t* GuidanceCaptionText(GuidanceCaption caption);
const wchar_t* GuidanceBodyText();
