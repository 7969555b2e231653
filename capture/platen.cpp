#include "platen.h"

#include <atomic>

#include "capture_state.h"

namespace {

// Fingers the latest quality report found (quality other than 0, which is
// "finger absent"); -1 while this capture has sent none.
TShared<int> g_nFingersOnPlaten{-1};
// Reports the handlers noted so far (either event).
std::atomic<unsigned> g_nPlatenReportsSeen{0};

}  // namespace

void ForgetPlatenReports() {
    g_nFingerCountState.Set(kFingerCountNonFinger);
    g_nFingersOnPlaten.Set(-1);
}

PlatenReports SavePlatenReports() {
    const unsigned seen = g_nPlatenReportsSeen.load(std::memory_order_acquire);
    return {g_nFingerCountState.Get(), g_nFingersOnPlaten.Get(), seen};
}

void RestorePlatenReports(const PlatenReports& saved) {
    if (g_nPlatenReportsSeen.load(std::memory_order_acquire) != saved.reportsSeen) return;
    g_nFingerCountState.Set(saved.countState);
    g_nFingersOnPlaten.Set(saved.fingers);
}

void NoteFingerCount(int state) {
    g_nFingerCountState.Set(state);
    g_nPlatenReportsSeen.fetch_add(1, std::memory_order_acq_rel);
}

void NoteQualities(const int* qualities, int count) {
    int fingers = 0;
    for (int i = 0; i < count; ++i)
        if (qualities[i] != 0) ++fingers;
    g_nFingersOnPlaten.Set(fingers);
    g_nPlatenReportsSeen.fetch_add(1, std::memory_order_acq_rel);
}

PlatenState CurrentPlaten() {
    const int state = g_nFingerCountState.Get();
    if (state == kFingerCountNonFinger) return PlatenState::NotAFinger;
    const int fingers = g_nFingersOnPlaten.Get();
    if (fingers >= 0) return fingers > 0 ? PlatenState::Finger : PlatenState::Empty;
    // No quality report yet: only a count the scanner calls right tells of a
    // finger (a wrong count may be an empty platen).
    return state == kFingerCountOk ? PlatenState::Finger : PlatenState::Empty;
}
