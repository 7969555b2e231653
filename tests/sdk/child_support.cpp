/*
 * Gives scenarios access to the simulator, its journal and the options file. The first call of
 * Sim() loads the library and binds its controls; the journal helpers and VendorEntry go through
 * it, so they need no setup call.
 */
#include "child_support.h"
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1);
}

SimControl& Sim() {
    static SimControl sim;
    if (!sim.module) {
        sim.module = LoadLibraryA((ProgramFolder() + "IBScanUltimate.dll").c_str());
        CHECK(sim.module != nullptr);
        // Without the module there is nothing to bind, so the process ends here with code 3.
        if (!sim.module) std::exit(3);
#define KLIX_SIM_BIND(name)                                                                 \
    sim.name = ProcAs<decltype(sim.name)>(GetProcAddress(sim.module, #name));     \
    CHECK(sim.name != nullptr);
        KLIX_SIM_CONTROLS(KLIX_SIM_BIND)
#undef KLIX_SIM_BIND
    }
    return sim;
}

FARPROC VendorEntry(const char* name) { return GetProcAddress(Sim().module, name); }

std::string Journal() {
    const int size = Sim().IBSIM_GetJournal(nullptr, 0);
    // The extra zeroed byte leaves room for the terminator, even when the journal is empty.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    Sim().IBSIM_GetJournal(text.data(), size + 1);
    return std::string(text.data());
}

void ClearJournal() { Sim().IBSIM_ClearJournal(); }

int JournalLines(const std::string& prefix) {
    // The added newline lets the first line match too: with prefix "A", "A1\nB\nA2" counts 2, and
    // an "A" inside a line is not counted.
    const std::string journal = "\n" + Journal();
    int n = 0;
    for (size_t pos = journal.find("\n" + prefix); pos != std::string::npos; pos = journal.find("\n" + prefix, pos + 1))
        ++n;
    return n;
}

void WriteEnvOptions(const std::string& options) {
    const std::string path = ProgramFolder() + "KLIX.env";
    // Read once per process, so each later call replaces the previous options instead of adding to
    // them.
    static const std::string original = [&path] {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
            std::fclose(f);
        }
        // Without a section, find gives npos and the whole text is kept.
        return text.substr(0, text.find("[OPTION]"));
    }();
    const std::string contents = original + "\r\n" + options;
    FILE* f = std::fopen(path.c_str(), "wb");
    CHECK(f != nullptr);
    if (!f) return;
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}
