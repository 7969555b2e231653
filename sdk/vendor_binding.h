// Binding tables of the scanner library: a list of entry point names bound
// by name into slots, and typed slot tags (VendorEntry<PFN>) so that a call
// through a slot always uses the declaration of the entry point it holds.
#pragma once
#include <windows.h>
#include <cstddef>
#include <vector>
#include "rec_kinds.h"

// Slot of one entry point in a binding table, typed with its declaration,
// and its name (for the recording).
template <typename Fn>
struct VendorEntry {
    int slot;
    const char* name;
};

// Number of parameters of an entry point's declaration.
template <typename Fn>
struct EntryParameterCount;
template <typename R, typename... A>
struct EntryParameterCount<R(__stdcall*)(A...)> {
    static constexpr int value = sizeof...(A);
};
#ifndef _WIN64
template <typename R, typename... A>
struct EntryParameterCount<R(__cdecl*)(A...)> {
    static constexpr int value = sizeof...(A);
};
#endif

// The recording knows what every parameter of the entry point is.
template <typename Fn>
constexpr bool RecordingKindsFit(const char* name) {
    const char* kinds = rec::KindsOf(name);
    return kinds && rec::KindCount(kinds) == EntryParameterCount<Fn>::value;
}

constexpr bool SameEntryName(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// Position of `name` in a name list, -1 when it is not there.
template <std::size_t N>
constexpr int EntrySlotOf(const char* const (&names)[N], const char* name) {
    for (std::size_t i = 0; i < N; ++i)
        if (SameEntryName(names[i], name)) return static_cast<int>(i);
    return -1;
}

// A tag named like the entry point, with its slot found in the list at
// compile time (a name missing from the list does not compile).
#define KLIX_VENDOR_ENTRY(names, name, pfn)                                    \
    inline constexpr VendorEntry<pfn> name{EntrySlotOf(names, #name), #name};  \
    static_assert(name.slot >= 0, #name " is in its binding list");            \
    static_assert(RecordingKindsFit<pfn>(#name), #name " has a recording kind for each parameter")

// Binds every name of the list from `module` into `procs` (one slot per
// name, null when missing); true when at least one name was bound.
bool BindEntryPoints(HMODULE module, const char* const* names, std::size_t count, std::vector<FARPROC>* procs);

// The entry point in a slot as its declared type; null when not bound.
template <typename Fn>
Fn EntryIn(const std::vector<FARPROC>& procs, VendorEntry<Fn> entry) {
    const std::size_t slot = static_cast<std::size_t>(entry.slot);
    return slot < procs.size() ? reinterpret_cast<Fn>(reinterpret_cast<void*>(procs[slot])) : nullptr;
}
