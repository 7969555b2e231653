// What the scanner has said about its platen since the capture began: the
// finger-count state (event 7) and how many fingers its latest quality
// report (event 6) found there. A picture is asked for only while a finger
// lies on the platen; nothing said by an earlier capture, session or open
// counts.
#pragma once

enum class PlatenState {
    NotAFinger,  // the count state says something that is not a finger lies there
    Empty,       // no finger: the latest qualities find every finger absent,
                 // or nothing reported yet says that one is there
    Finger       // at least one finger (a slap with fingers missing is a finger)
};

// Nothing reported yet: a live start, an open, a close.
void ForgetPlatenReports();

// What was reported, taken before a forget for a start that may not happen:
// put back when no new capture started after all, unless the scanner
// reported something since it was taken.
struct PlatenReports {
    int countState;
    int fingers;
    unsigned reportsSeen;
};
PlatenReports SavePlatenReports();
void RestorePlatenReports(const PlatenReports& saved);

// The event handlers' part (scanner library's threads); no allocation, no
// log line. `qualities` holds `count` entries (the handler has checked them).
void NoteFingerCount(int state);
void NoteQualities(const int* qualities, int count);

PlatenState CurrentPlaten();
