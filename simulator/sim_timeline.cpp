#include "sim_timeline.h"

#include <algorithm>

#include "ibsim_control.h"

namespace sim {

int FingersOf(Content c) { return c == Content::FourFingers || c == Content::Palm ? 4 : 1; }

Moment AutomaticMoment(Content c, DWORD elapsedMs, int arriveMs) {
    Moment m;
    const int fingers = FingersOf(c);
    m.qualities.assign(fingers, 0);
    // The cast keeps t signed, so a time before the arrival comes out negative, not huge.
    const long t = static_cast<long>(elapsedMs) - arriveMs;
    if (t < 0) return m;

    m.pose.present = true;
    m.pose.pressure = std::min(1.0, static_cast<double>(t) / kPressMs);
    m.roll = kRollPlaced;
    // Slaps land one finger after the other, 60 ms apart.
    for (int i = 0; i < fingers; ++i) {
        // Four fingers at t = 700 give tf 700, 640, 580 and 520, so qualities 1, 1, 2, 2.
        const long tf = t - 60L * i;
        m.qualities[i] = tf < 0 ? 0 : tf < kPressMs / 2 ? 3 : tf < kPressMs ? 2 : 1;
    }
    const bool allDown = t >= 60L * (fingers - 1);
    m.countState = allDown ? kCountRight : kCountTooFew;

    if (c == Content::RolledFinger) {
        const long r = t - kPressMs;
        if (r >= 0) {
            m.pose.roll = std::min(1.0, static_cast<double>(r) / kRollMs);
            m.roll = r < kRollMs ? kRollRolling : kRollDone;
            m.settled = r >= kRollMs;
        }
    } else {
        // Four fingers settle at 600 + 180 + 300 = 1080 ms, one at 900.
        m.settled = t >= kPressMs + 60L * (fingers - 1) + 300;
    }
    return m;
}

int FingerPhaseOf(const Moment& m) {
    if (!m.pose.present) return IBSIM_FINGER_AWAY;
    if (m.settled) return IBSIM_FINGER_RESTING;
    return m.roll == kRollRolling ? IBSIM_FINGER_ROLLING : IBSIM_FINGER_PRESSING;
}

}  // namespace sim
