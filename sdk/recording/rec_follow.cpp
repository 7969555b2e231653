#include "rec_follow.h"

#include <algorithm>
#include <cstdint>

#include "rec_kinds.h"
#include "rec_text.h"

namespace rec {
namespace {

bool IsNull(const std::string& token) { return token == "NULL"; }

// The entry points a client asks at its own pace while it waits (the same
// for the library's IBSU_ and KLIXu's KLIX_ names).
const char* const kPolls[] = {"BGetRollingInfo", "IsCaptureActive", "IsTouchedFinger", "BGetClearPlatenAtCapture",
                              "BGetInitProgress"};
// The readings the DLLs make only while the log writes their line (the
// scanner's description at open, a picture's quality estimate): followed as
// polls, so that a session recorded with the log off, or by a build that
// did not read them, replays with the log on, and the other way round.
const char* const kLogReadings[] = {"GetDeviceDescription", "GetNFIQScore"};

bool SameNumber(const std::string& a, const std::string& b) {
    long long x = 0, y = 0;
    if (ParseInteger(a, &x) && ParseInteger(b, &y))
        return static_cast<uint32_t>(x) == static_cast<uint32_t>(y) || x == y;
    double u = 0, v = 0;
    if (ParseReal(a, &u) && ParseReal(b, &v)) return u == v;
    return a == b;
}

bool SameText(const std::string& a, const std::string& b) {
    if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b);
    std::string x, y;
    bool xCut = false, yCut = false;
    if (!ParseQuoted(a, &x, &xCut) || !ParseQuoted(b, &y, &yCut)) return a == b;
    if (!xCut && !yCut) return x == y;
    // A text cut at its field is known up to the cut.
    const std::size_t n = std::min(x.size(), y.size());
    return x.compare(0, n, y, 0, n) == 0;
}

// Paths: their last part (the file's name; empty for a folder).
bool SamePath(const std::string& a, const std::string& b) {
    if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b);
    std::string x, y;
    bool xCut = false, yCut = false;
    if (!ParseQuoted(a, &x, &xCut) || !ParseQuoted(b, &y, &yCut)) return a == b;
    auto last = [](const std::string& path) {
        const std::size_t slash = path.find_last_of("\\/");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    return last(x) == last(y);
}

bool SameImage(const std::string& a, const std::string& b) {
    if (IsNull(a) || IsNull(b)) return IsNull(a) == IsNull(b);
    ImageShape x, y;
    if (!ParseImageToken(a, &x) || !ParseImageToken(b, &y)) return a == b;
    return x.width == y.width && x.height == y.height;
}

bool SameToken(const Kind& kind, const std::string& a, const std::string& b) {
    switch (kind.letter) {
    case 'i':
    case 'd': return SameNumber(a, b);
    case 's': return SameText(a, b);
    case 'f': return SamePath(a, b);
    case 'm': return SameImage(a, b);
    case 'H':
        if (kind.second == 'O') return IsNull(a) == IsNull(b);
        return a == b;
    default:  // pointers, outputs, access texts: only whether one was given
        return IsNull(a) == IsNull(b);
    }
}

}  // namespace

bool IsPoll(const std::string& name) {
    std::string bare = name;
    if (bare.compare(0, 5, "IBSU_") == 0 || bare.compare(0, 5, "KLIX_") == 0) bare = bare.substr(5);
    for (const char* poll : kPolls)
        if (bare == poll) return true;
    for (const char* reading : kLogReadings)
        if (bare == reading) return true;
    return false;
}

bool SameArguments(const char* kinds, const std::vector<std::string>& recorded, const std::vector<std::string>& now,
                   std::string* why) {
    if (recorded.size() != now.size()) {
        if (why) *why = std::to_string(now.size()) + " arguments, recorded " + std::to_string(recorded.size());
        return false;
    }
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        const Kind kind = kinds ? KindAt(kinds, static_cast<int>(i)) : Kind{'i', 0, 0};
        if (!SameToken(kind, recorded[i], now[i])) {
            if (why) *why = "argument " + std::to_string(i + 1) + " is " + now[i] + ", recorded " + recorded[i];
            return false;
        }
    }
    return true;
}

Follower::Follower(std::vector<const CallLine*> sequence) : sequence_(std::move(sequence)) {}

bool Follower::Same(const CallLine* recorded, const std::string& name, const std::vector<std::string>& args) const {
    return recorded->name == name && SameArguments(KindsOf(name.c_str()), recorded->args, args);
}

FollowStep Follower::Next(const std::string& name, const std::vector<std::string>& args) {
    FollowStep step;
    step.position = position_;
    auto take = [&](std::size_t index, FollowStep::Kind kind) {
        step.kind = kind;
        step.recorded = sequence_[index];
        last_ = sequence_[index];
        position_ = index + 1;
        recent_.push_back(last_);
        if (recent_.size() > kRecentCalls) recent_.erase(recent_.begin());
        return step;
    };
    if (position_ < sequence_.size() && Same(sequence_[position_], name, args)) return take(position_, FollowStep::Matched);
    // Recorded repeats of calls matched lately, and recorded polls: the
    // client asks them at its own pace, so they may not come now.
    for (std::size_t next = position_; next < sequence_.size(); ++next) {
        if (Same(sequence_[next], name, args)) return take(next, FollowStep::Matched);
        if (!Passable(sequence_[next])) break;
    }
    // A call matched lately, once more (asked more often now, or while
    // the events that came before the next recorded call are still due).
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
        if (!Same(*it, name, args)) continue;
        step.kind = FollowStep::Repeated;
        step.recorded = *it;
        return step;
    }
    // A poll the recording does not have here (the client waited once more
    // than then, or an event came later): answered as the same poll was
    // last answered before this place, or else next after it.
    if (IsPoll(name)) {
        const CallLine* nearest = nullptr;
        for (std::size_t k = std::min(position_, sequence_.size()); k > 0 && !nearest; --k)
            if (Same(sequence_[k - 1], name, args)) nearest = sequence_[k - 1];
        for (std::size_t k = position_; !nearest && k < sequence_.size() && k <= position_ + kResumeWindow; ++k)
            if (Same(sequence_[k], name, args)) nearest = sequence_[k];
        if (nearest) {
            step.kind = FollowStep::Repeated;
            step.recorded = nearest;
            return step;
        }
    }
    if (position_ >= sequence_.size()) {
        step.kind = FollowStep::PastEnd;
        return step;
    }
    for (std::size_t k = position_ + 1; k < sequence_.size() && k <= position_ + kResumeWindow; ++k) {
        if (!Same(sequence_[k], name, args)) continue;
        for (std::size_t j = position_; j < k; ++j)
            if (!IsPoll(sequence_[j]->name)) step.passed.push_back(sequence_[j]);
        return take(k, FollowStep::Resumed);
    }
    step.kind = FollowStep::Differs;
    return step;
}

bool Follower::IsRecent(const CallLine* recorded) const {
    for (const CallLine* call : recent_)
        if (Same(recorded, call->name, call->args)) return true;
    return false;
}

bool Follower::Passable(const CallLine* recorded) const { return IsPoll(recorded->name) || IsRecent(recorded); }

const CallLine* Follower::Upcoming() const {
    for (std::size_t i = position_; i < sequence_.size(); ++i)
        if (!Passable(sequence_[i])) return sequence_[i];
    return nullptr;
}

std::vector<const CallLine*> Follower::Remaining() const {
    std::vector<const CallLine*> left;
    for (std::size_t i = position_; i < sequence_.size(); ++i) {
        if (IsPoll(sequence_[i]->name) || (left.empty() && IsRecent(sequence_[i]))) continue;
        left.push_back(sequence_[i]);
    }
    return left;
}

}  // namespace rec
