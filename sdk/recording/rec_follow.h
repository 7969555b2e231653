// Following a recorded sequence of calls with the calls made now: which
// recorded call a new call is, by entry point and arguments. Polls need
// not come as often as they were recorded: a call like one of the last few
// matched answers as that one did, a poll the recording does not have at
// this place answers as the nearest recorded one, and recorded polls and
// repeats may be passed over. A call that is none of these differs, and the
// position stays; a call found a little further on is taken there, and the
// recorded calls (polls aside) passed over are reported as not made.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "rec_file.h"

namespace rec {

// Whether two argument lists name the same call of the entry point whose
// kinds are `kinds`: numbers and texts must be equal, images of one size,
// pointers both null or both not (their addresses mean nothing across
// processes). `why` receives the first argument that differs.
// Whether the entry point (IBSU_ or KLIX_) is one a client polls while it
// waits, at its own pace, or one the DLLs read only for a log line.
bool IsPoll(const std::string& name);

bool SameArguments(const char* kinds, const std::vector<std::string>& recorded, const std::vector<std::string>& now,
                   std::string* why = nullptr);

struct FollowStep {
    enum Kind {
        Matched,   // the next recorded call (after passing over repeated polls)
        Repeated,  // a call matched lately, or a poll, asked once more
        Resumed,   // a recorded call further on; `passed` were not made
        Differs,   // no recorded call near the position
        PastEnd    // the recording has no calls left
    } kind = Differs;
    const CallLine* recorded = nullptr;  // the call that answers (Matched, Repeated, Resumed)
    std::vector<const CallLine*> passed;  // Resumed: recorded calls that were not made
    std::size_t position = 0;             // index in the sequence where the call was looked for
};

class Follower {
public:
    explicit Follower(std::vector<const CallLine*> sequence = {});
    FollowStep Next(const std::string& name, const std::vector<std::string>& args);
    std::size_t Position() const { return position_; }
    std::size_t Size() const { return sequence_.size(); }
    // The recorded calls not reached (from the position on, the polls and
    // the repeats of calls matched lately that come first left out).
    std::vector<const CallLine*> Remaining() const;
    // The first of them; null at the end.
    const CallLine* Upcoming() const;
    const CallLine* Last() const { return last_; }

private:
    bool Same(const CallLine* recorded, const std::string& name, const std::vector<std::string>& args) const;
    bool IsRecent(const CallLine* recorded) const;  // like one of the calls matched lately
    bool Passable(const CallLine* recorded) const;  // a poll, or recent: may be passed over
    std::vector<const CallLine*> sequence_;
    std::size_t position_ = 0;
    const CallLine* last_ = nullptr;
    std::vector<const CallLine*> recent_;  // the last few matched, newest last
};

// How many of the calls matched last a repeated call is compared with.
const std::size_t kRecentCalls = 8;

// How far ahead a differing call is looked for before it counts as one the
// recording does not have.
const std::size_t kResumeWindow = 16;

}  // namespace rec
