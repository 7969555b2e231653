// Every scanner-library entry point runs through Gate(): the fault table may
// answer for it, otherwise its body runs; either way one journal line
// "NAME(arg1, arg2, ...) = status" is written before the call returns.
#pragma once
#include <windows.h>
#include <stdint.h>

#include <string>

#include "ibsim_control.h"
#include "ibsu_vendor.h"
#include "sim_call_hooks.h"
#include "sim_replay.h"

namespace sim {

// One argument word as the call had it (the replay reads the outputs it
// answers through these).
struct ArgPiece {
    enum Kind : char { Int, Uint, Real, Text, Ptr, Image } kind = Int;
    long long number = 0;
    double real = 0;
    const void* p = nullptr;
    size_t field = 0;
    IBSU_ScanImage image{};
};

// Journal formatting of argument words: ints in decimal, masks and colours
// as 0x%08X, texts quoted (bounded by their field, "..." when cut),
// pointers as NULL or a short word ("out", "buf", "fn", "ctx", "hwnd").
class Args {
public:
    Args& Int(int v);
    Args& Uint(uint32_t v);
    Args& Hex(uint32_t v);
    Args& Real(double v);
    Args& Text(const char* s, size_t field = 128);
    Args& Ptr(const void* p, const char* word = "out");
    Args& Image(const IBSU_ScanImage& image);
    const std::string& Str() const { return text_; }
    // The words (no entry point has more than kMaxPieces; a longer list
    // keeps its first ones and counts as not comparable).
    enum { kMaxPieces = 16 };
    const ArgPiece* Pieces() const { return pieces_; }
    size_t PieceCount() const { return count_ <= kMaxPieces ? count_ : kMaxPieces + 1; }

private:
    void Sep();
    Args& Add(const std::string& piece);  // one argument, after a separator
    void Keep(const ArgPiece& piece);
    void KeepNumber(ArgPiece::Kind kind, long long number);
    std::string text_;
    ArgPiece pieces_[kMaxPieces];  // on the stack: no allocation per call
    size_t count_ = 0;
};

namespace journal {
void Configure(const std::string& file);  // "" = memory only; reopens the file
void Write(const char* name, const std::string& args, int status);
std::string Read();
void Clear();  // memory and file
}  // namespace journal

namespace faults {
void Set(const std::string& name, int status);  // status 0 removes the fault
void Clear();
bool Lookup(const char* name, int* status);
}  // namespace faults

// Loads the settings (journal file included) on first use; defined with the
// library's state.
void EnsureLoaded();

template <class Body>
int Gate(const char* name, const Args& args, Body body) {
    EnsureLoaded();  // even a call refused at once is journalled in the file
    int status = 0;
    // Replaying a recording: the recorded answer, unless the call is not
    // the recording's (then the simulator answers as it always does).
    const replay::Verdict verdict = replay::Answer(name, args, &status);
    if (verdict == replay::Verdict::Answered) {
        journal::Write(name, args.Str(), status);
        return status;
    }
    callhooks::AtCall(name, false);
    if (!faults::Lookup(name, &status)) {
        try {
            status = body();
        } catch (...) {
            // Nothing may leave the library as an exception; an allocation
            // failure is all that can get here.
            status = IBSIM_ERR_INVALID_PARAM;
        }
    }
    callhooks::AtCall(name, true);
    if (verdict == replay::Verdict::Simulated) replay::Simulated(name, args, status);
    journal::Write(name, args.Str(), status);
    return status;
}

// Length of a text within its field, or -1 when it has no terminator there.
int BoundedLength(const char* s, size_t field);

}  // namespace sim
