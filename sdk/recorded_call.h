// A call of the scanner library or of a KLIX_ export, recorded when the
// recording is on: its number and start before the call, then one line
// with its arguments (as the declaration types them), its result and what
// it wrote. Nothing the recording does (no memory, garbage pointers)
// changes the call or its result.
#pragma once
#include <string>
#include <tuple>
#include <type_traits>

#include "recorded_words.h"
#include "recorder.h"
#include "vendor_binding.h"

namespace recorder {

template <typename Fn, typename... Words>
typename CallTraits<Fn>::Result RecordedCall(char kind, const char* name, Fn fn, Words... words) {
    using R = typename CallTraits<Fn>::Result;
    const typename CallTraits<Fn>::Params params(words...);
    const char* kinds = rec::KindsOf(name);
    if (!kinds) kinds = "";
    const CallStart start = BeginCall(kind == 'C');
    std::string text;
    bool ok = true;
    try {
        text = CallIns(name, kinds, params);
    } catch (...) {
        ok = false;
    }
    if constexpr (std::is_void<R>::value) {
        std::apply(fn, params);
        CallReturned(start);
        if (ok) {
            try {
                WriteCall(kind, start, text + " = void");
            } catch (...) {
            }
        }
    } else {
        const R result = std::apply(fn, params);
        CallReturned(start);
        if (ok) {
            try {
                WriteCall(kind, start, text + " = " + std::to_string(static_cast<long long>(result)) + CallOuts(kinds, params));
            } catch (...) {
            }
        }
        return result;
    }
}

}  // namespace recorder

// Every call of the scanner library goes through here: with the recording
// off it is the call itself after one check of a flag.
template <typename Fn, typename... Words>
int VendorInvoke(VendorEntry<Fn> entry, Fn fn, Words... words) {
    if (!recorder::On()) return fn(words...);
    return recorder::RecordedCall('C', entry.name, fn, words...);
}
