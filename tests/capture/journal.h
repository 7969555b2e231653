// Reading the simulator's call journal: one line per scanner-library call,
// "NAME(arg1, arg2, ...) = status", texts quoted.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

namespace klixjournal {

struct Call {
    std::string name;
    std::vector<std::string> args;
    int status = 0;
};

// Keeps the calls in journal order and skips lines that do not have the shape of a call.
inline std::vector<Call> Parse(const std::string& text) {
    std::vector<Call> calls;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t open = line.find('(');
        // Searched from the end, so a quoted argument that itself contains ") = " does not cut the
        // argument list short.
        const size_t eq = line.rfind(") = ");
        if (open == std::string::npos || eq == std::string::npos || eq < open) continue;
        Call c;
        c.name = line.substr(0, open);
        c.status = std::atoi(line.c_str() + eq + 4);
        std::string cur;
        bool quoted = false;
        for (size_t i = open + 1; i < eq; ++i) {
            const char ch = line[i];
            if (ch == '"') quoted = !quoted;
            // A comma inside quotes belongs to the text: F(1, "a, b") = 0 has two arguments, and
            // the second keeps its quotes. One space after a separating comma is dropped.
            if (!quoted && ch == ',') {
                c.args.push_back(cur);
                cur.clear();
                if (i + 1 < eq && line[i + 1] == ' ') ++i;
                continue;
            }
            cur += ch;
        }
        // F() gets no arguments, while an empty last one still counts: F(1, ) has two, the second
        // empty.
        if (!cur.empty() || !c.args.empty()) c.args.push_back(cur);
        calls.push_back(c);
    }
    return calls;
}

inline std::vector<Call> Named(const std::vector<Call>& calls, const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

inline int CountNamed(const std::vector<Call>& calls, const std::string& name) {
    return static_cast<int>(Named(calls, name).size());
}

}  // namespace klixjournal
