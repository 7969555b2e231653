// The child side of process-level scenarios: a program made of named
// scenarios, run as "<program> <scenario> [args...]". A failed CHECK prints
// the place and the expression and makes the exit code 1; the parent test
// then reads the output, the log file and the simulator's journal.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace klixchild {

using ScenarioFn = void (*)(const std::vector<std::string>& args);

struct Registry {
    struct Entry { const char* name; ScenarioFn fn; };
    static std::vector<Entry>& All() { static std::vector<Entry> v; return v; }
    static int& Failures() { static int n = 0; return n; }
};

struct Registrar {
    Registrar(const char* name, ScenarioFn fn) { Registry::All().push_back({name, fn}); }
};

inline void Fail(const char* file, int line, const std::string& what) {
    std::printf("FAIL %s:%d: %s\n", file, line, what.c_str());
    std::fflush(stdout);
    ++Registry::Failures();
}

inline int RunMain(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: %s <scenario> [args...]\nscenarios:\n", argv[0]);
        for (auto& e : Registry::All()) std::printf("  %s\n", e.name);
        return 2;
    }
    for (auto& e : Registry::All()) {
        if (std::strcmp(e.name, argv[1]) == 0) {
            std::vector<std::string> args(argv + 2, argv + argc);
            e.fn(args);
            std::printf("scenario %s: %d failure(s)\n", e.name, Registry::Failures());
            std::fflush(stdout);
            return Registry::Failures() ? 1 : 0;
        }
    }
    std::printf("unknown scenario %s\n", argv[1]);
    return 2;
}

}  // namespace klixchild

#define SCENARIO(name)                                                              \
    static void scenario_##name([[maybe_unused]] const std::vector<std::string>& args); \
    static klixchild::Registrar registrar_##name(#name, scenario_##name);          \
    static void scenario_##name([[maybe_unused]] const std::vector<std::string>& args)

#define CHECK(expr) \
    do { if (!(expr)) klixchild::Fail(__FILE__, __LINE__, #expr); } while (0)
#define CHECK_EQ(a, b)                                                                   \
    do {                                                                                 \
        auto va_ = (a); auto vb_ = (b);                                                  \
        if (!(va_ == vb_))                                                               \
            klixchild::Fail(__FILE__, __LINE__, std::string(#a " == " #b " (") +         \
                            std::to_string((long long)va_) + " vs " +                    \
                            std::to_string((long long)vb_) + ")");                       \
    } while (0)

// One program's main: #define KLIX_SCENARIO_MAIN in exactly one file.
#ifdef KLIX_SCENARIO_MAIN
int main(int argc, char** argv) { return klixchild::RunMain(argc, argv); }
#endif
