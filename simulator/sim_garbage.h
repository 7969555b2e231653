// Garbage outputs: an entry point can be made to write nonsense into its
// outputs (with its own status, or a failing one after doing nothing), and an
// event can be delivered with nonsense arguments. The fault matrix of the
// capture layer uses them to show that nothing the scanner library hands
// back is trusted blindly.
#pragma once
#include <stddef.h>

#include <initializer_list>
#include <vector>

#include "sim_call.h"

namespace sim {

struct Callback;
struct EventItem;
struct ResultSet;

// The outputs of one call, as the garbage writer sees them.
class Outs {
public:
    Outs& Int(void* p);                      // an int, BOOL or count
    Outs& Handle(int* p);                    // a scanner handle
    Outs& Text(char* p, size_t field);       // a text in a field of `field` bytes
    // A record of `size` bytes whose texts of `field` bytes start at `offsets`.
    Outs& Record(void* p, size_t size, std::initializer_list<size_t> offsets, size_t field);
    // Writes garbage of `mode` into every output that is not null.
    void Garble(int mode) const;

private:
    struct Out {
        enum Kind { Int, Handle, Text } kind;
        void* p;
        size_t field;
    };
    std::vector<Out> outs_;
};

namespace garbage {
void Set(const char* name, int mode, int status);  // mode 0 removes
void SetEvent(int event, int mode);                // mode 0 removes
void Clear();
bool Lookup(const char* name, int* mode, int* status);
bool EventMode(int event, int* mode);
// A handle of an open scanner other than `own` (one is opened on the last
// configured slot when none is); -1 when there is no other slot.
int OtherHandle(int own);
}  // namespace garbage

// Gate() for a call with outputs: a garbage entry runs the body (status 0)
// or answers its status, then garbles the outputs.
template <class Body>
int GateOut(const char* name, const Args& args, const Outs& outs, Body body) {
    int mode = 0, status = 0;
    if (!garbage::Lookup(name, &mode, &status)) return Gate(name, args, body);
    const int result = Gate(name, args, [&]() -> int { return status != 0 ? status : body(); });
    outs.Garble(mode);
    return status != 0 ? status : result;
}

// Delivers `item` to `cb` with garbage arguments of `mode`.
void InvokeGarbled(const Callback& cb, const EventItem& item, const ResultSet& images, int mode);

}  // namespace sim
