#include "sim_acts.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

constexpr long kMaxMs = 3600000;

bool Number(const std::string& text, long low, long high, int& out) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // An empty text, or one ending in the separator, ends in an empty part.
    if (text.empty() || text.back() == separator) parts.push_back(std::string());
    return parts;
}

}  // namespace

bool ParseSimActs(const std::string& text, std::vector<SimAct>& acts, std::string& message) {
    acts.clear();
    for (const std::string& item : Split(text, ',')) {
        const std::vector<std::string> f = Split(item, ':');
        SimAct act;
        bool ok = f.size() >= 2 && Number(f[0], 1, 16, act.picture);
        if (ok && f[1] == "narrow" && f.size() == 2) {
            act.kind = SimActKind::Narrow;
        } else if (ok && f[1] == "blank" && f.size() == 2) {
            act.kind = SimActKind::Blank;
        } else if (ok && f[1] == "unplug" && (f.size() == 3 || f.size() == 4)) {
            act.kind = SimActKind::Unplug;
            ok = Number(f[2], 0, kMaxMs, act.atMs) && (f.size() == 3 || Number(f[3], 0, kMaxMs, act.downMs));
        } else {
            ok = false;
        }
        const bool twice = ok && std::any_of(acts.begin(), acts.end(), [&](const SimAct& a) {
                               return a.picture == act.picture && a.kind == act.kind;
                           });
        if (!ok || twice) {
            message = "--sim-act takes N:narrow, N:blank or N:unplug:AT[:DOWN] (N 1..16, times in ms), comma "
                      "separated, each once; not '" + item + "'";
            return false;
        }
        acts.push_back(act);
    }
    return true;
}

bool ParsePictureList(const std::string& text, int last, std::vector<int>& pictures, std::string& message) {
    pictures.clear();
    std::vector<bool> chosen(static_cast<size_t>(last) + 1, false);
    for (const std::string& item : Split(text, ',')) {
        const size_t dash = item.find('-');
        int first = 0, end = 0;
        const bool ok = dash == std::string::npos
                            ? Number(item, 1, last, first) && (end = first, true)
                            : Number(item.substr(0, dash), 1, last, first) &&
                                  Number(item.substr(dash + 1), 1, last, end) && first <= end;
        bool twice = false;
        for (int n = first; ok && n <= end; ++n) {
            twice = twice || chosen[static_cast<size_t>(n)];
            chosen[static_cast<size_t>(n)] = true;
        }
        if (!ok || twice) {
            message = "--jobs takes picture numbers 1.." + std::to_string(last) +
                      " and ranges such as 1-10,15, each once; not '" + item + "'";
            return false;
        }
    }
    for (int n = 1; n <= last; ++n)
        if (chosen[static_cast<size_t>(n)]) pictures.push_back(n);
    return true;
}
