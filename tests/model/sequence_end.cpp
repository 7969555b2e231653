/*
 * Turns anything a sequence leaves behind into a "leak" failure of the verdict, by setting a
 * snapshot of the process's objects from before it against one from after. Take has to run before
 * Compare: it stores the first snapshot and also reads the log past earlier detach reports, so
 * that Compare counts only later ones. Handle values are collected only where the system gives no
 * count, and they then let the message name the new handles with their types.
 */
#include "sequence_end.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <winternl.h>

#include "child_guard.h"  // the detach reports of the log (NewLogText, TrackerCounts)
#include "client.h"
#include "process_windows.h"

namespace model {
namespace {

// Handle values are multiples of 4, so a run of 256 spans 0x400. With live handles below 0x400 and
// one at 0x900, the second run is empty, the third resets the count, and the scan ends after the
// four empty runs from 0xc00 to 0x1bff.
unsigned long ProbedHandles(std::vector<uintptr_t>* values) {
    constexpr uintptr_t kRun = 256 * 4;
    unsigned long n = 0;
    int emptyRuns = 0;
    DWORD flags = 0;
    for (uintptr_t run = 0; emptyRuns < 4 && run < 0x1000000; run += kRun) {
        unsigned long inRun = 0;
        for (uintptr_t value = run ? run : 4; value < run + kRun; value += 4)
            if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
                ++inRun;
                values->push_back(value);
            }
        n += inRun;
        emptyRuns = inRun ? 0 : emptyRuns + 1;
    }
    return n;
}

}  // namespace

Counters Counters::Now() {
    Counters c;
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    // A count of 0 is taken as not reported. With a real count `values` stays empty, and
    // NewHandles then has nothing to name.
    c.handles = handles ? handles : ProbedHandles(&c.values);
    c.gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    c.user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    c.windows = klixtest::WindowsOfThisProcess();
    return c;
}

std::string Counters::DifferenceTo(const Counters& later) const {
    std::string out;
    klixtest::AppendChange(out, "handles", handles, later.handles);
    klixtest::AppendChange(out, "GDI objects", gdi, later.gdi);
    klixtest::AppendChange(out, "USER objects", user, later.user);
    klixtest::AppendChange(out, "windows", windows, later.windows);
    return out;
}

// The kind of object a handle names ("Event", "Thread", ...), through
// ntdll's object query (type information, class 2).
std::string TypeOf(uintptr_t value) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const Query query =
        reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    if (!query) return "?";
    alignas(8) unsigned char buffer[512] = {};
    ULONG got = 0;
    // Any status but 0 gives "?", for instance when the handle was closed since it was probed.
    if (query(reinterpret_cast<HANDLE>(value), 2, buffer, sizeof buffer, &got) != 0) return "?";
    // Starts with the type's name as a counted UTF-16 string.
    const UNICODE_STRING* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
    std::string out;
    // Length is in bytes: "Event" has 10, hence 5 characters.
    for (USHORT i = 0; name->Buffer && i < name->Length / 2; ++i) out += static_cast<char>(name->Buffer[i]);
    return out;
}

// Compares values only, so handles closed since the first snapshot are not listed.
std::string Counters::NewHandles(const Counters& later) const {
    std::string out;
    for (uintptr_t v : later.values) {
        bool known = false;
        for (uintptr_t w : values) known = known || w == v;
        if (known) continue;
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
        out += (out.empty() ? "" : ", ") + std::string(text) + " (" + TypeOf(v) + ")";
    }
    return out;
}

void TProcessBaseline::Take() {
    attack::NewLogText();
    FBefore = Counters::Now();
}

void TProcessBaseline::Compare(int reports, Verdict& v) const {
    Counters now = Counters::Now();
    std::string diff = FBefore.DifferenceTo(now);
    if (!diff.empty()) {
        // A thread that has just ended (the simulator's, an enumerating
        // one) may hold its handle a moment longer: counted once more.
        PumpFor(100);
        // The second count replaces the first entirely; a difference that has gone by now is not
        // reported.
        now = Counters::Now();
        diff = FBefore.DifferenceTo(now);
    }
    const std::string added = FBefore.NewHandles(now);
    if (!diff.empty())
        v.Fail("leak", "the process's objects after the sequence: " + diff + (added.empty() ? "" : "; new handles " + added));
    int seen = 0;
    bool zero = false;
    const std::string counts = attack::TrackerCounts(attack::NewLogText(), &seen, &zero);
    // The number of reports is judged first, and the block counts only when it is right.
    if (seen != reports)
        v.Fail("leak", "detach reports of the trackers: " + std::to_string(seen) + " (expected " + std::to_string(reports) + ")");
    else if (!zero)
        v.Fail("leak", "tracked blocks still alive at the detach: " + counts);
}

}  // namespace model
