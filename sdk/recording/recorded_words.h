// Argument words as recording tokens, by their declared type and their kind
// in the table of rec_kinds.h (KLIXu's recording, and the replay command
// that makes the recorded calls again). Every pointer is read only when its
// memory is readable (safe_memory.h); what cannot be read is written as "?".
#pragma once
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ibsu_vendor.h"
#include "rec_kinds.h"
#include "rec_text.h"

namespace recorder {

// Result and parameter types of a function pointer type (the scanner
// library's entry points and callbacks, KLIXu's exports).
template <typename Fn>
struct CallTraits;
template <typename R, typename... A>
struct CallTraits<R(__stdcall*)(A...)> {
    using Result = R;
    using Params = std::tuple<std::decay_t<A>...>;
};
#ifndef _WIN64
template <typename R, typename... A>
struct CallTraits<R(__cdecl*)(A...)> {
    using Result = R;
    using Params = std::tuple<std::decay_t<A>...>;
};
#endif

// Text handed in: read up to this many bytes.
const std::size_t kTextField = 1024;

void AppendText(std::string& out, const char* text, std::size_t field);
void AppendImage(std::string& out, const IBSU_ScanImage& image);
void AppendImageAt(std::string& out, const void* record);  // an IBSU_ScanImage the library wrote
void AppendPixels(std::string& out, const void* pixels, long long width, long long height, long long pitch);
void AppendInt32At(std::string& out, const void* p);
void AppendTextAt(std::string& out, const void* p, std::size_t field);
void AppendRecordAt(std::string& out, const void* p, std::size_t size);
void AppendHandle(std::string& out, const void* handle);
void AppendHandleAt(std::string& out, const void* p);
void AppendQualities(std::string& out, const int* qualities, long long count);
void AppendSegments(std::string& out, const IBSU_ScanImage* segments, long long count);

// A word as a number when it is one (for the sizes after P2/P3 and the
// counts of Q/S), else 0.
template <typename T>
long long NumberOf(const T& value) {
    if constexpr (std::is_integral<T>::value || std::is_enum<T>::value) return static_cast<long long>(value);
    else return 0;
}

template <std::size_t I, typename Tuple>
long long NumberAt(const Tuple& words) {
    if constexpr (I < std::tuple_size<Tuple>::value) return NumberOf(std::get<I>(words));
    else return 0;
}

// One word handed in.
template <std::size_t I, typename Tuple>
void AppendIn(std::string& out, const char* kinds, const Tuple& words) {
    using T = std::decay_t<std::tuple_element_t<I, Tuple>>;
    const T& value = std::get<I>(words);
    const rec::Kind kind = rec::KindAt(kinds, static_cast<int>(I));
    if constexpr (std::is_same<T, IBSU_ScanImage>::value) {
        AppendImage(out, value);
    } else if constexpr (std::is_floating_point<T>::value) {
        out += rec::RealText(value);
    } else if constexpr (std::is_integral<T>::value || std::is_enum<T>::value) {
        if constexpr (std::is_signed<T>::value) out += std::to_string(static_cast<long long>(value));
        else out += std::to_string(static_cast<unsigned long long>(value));
    } else if constexpr (std::is_pointer<T>::value) {
        const void* p = reinterpret_cast<const void*>(value);
        if (!p) {
            out += "NULL";
        } else if (rec::IsOutput(kind)) {
            out += "out";
        } else if (kind.letter == 's' || kind.letter == 'f') {
            AppendText(out, static_cast<const char*>(p), kTextField);
        } else if (kind.letter == 'k') {
            out += "<secret>";
        } else if (kind.letter == 'H') {
            AppendHandle(out, p);
        } else if (kind.letter == 'P') {
            AppendPixels(out, p, NumberAt<I + 1>(words), NumberAt<I + 2>(words),
                         kind.size >= 3 ? NumberAt<I + 3>(words) : NumberAt<I + 1>(words));
        } else if (kind.letter == 'Q') {
            AppendQualities(out, static_cast<const int*>(p), NumberAt<I + 1>(words));
        } else if (kind.letter == 'S') {
            AppendSegments(out, static_cast<const IBSU_ScanImage*>(p), I > 0 ? NumberAt<I - 1>(words) : 0);
        } else {
            out += "ptr";
        }
    } else {
        out += "?";
    }
}

// One word the call wrote (its kind says it is an output), after the call.
template <std::size_t I, typename Tuple>
void AppendOut(std::string& out, const char* kinds, const Tuple& words) {
    using T = std::decay_t<std::tuple_element_t<I, Tuple>>;
    if constexpr (std::is_pointer<T>::value) {
        const void* p = reinterpret_cast<const void*>(std::get<I>(words));
        const rec::Kind kind = rec::KindAt(kinds, static_cast<int>(I));
        if (!p) out += "NULL";
        else if (kind.letter == 'o') AppendInt32At(out, p);
        else if (kind.letter == 't') AppendTextAt(out, p, static_cast<std::size_t>(kind.size));
        else if (kind.letter == 'R') AppendRecordAt(out, p, static_cast<std::size_t>(kind.size));
        else if (kind.letter == 'M') AppendImageAt(out, p);
        else if (kind.letter == 'H') AppendHandleAt(out, p);
        else out += "?";
    } else {
        out += "?";
    }
}

template <typename Tuple, std::size_t... I>
std::string InsText(const char* kinds, const Tuple& words, std::index_sequence<I...>) {
    std::string out;
    (void)kinds;
    (void)words;
    ((out += (I ? ", " : ""), AppendIn<I>(out, kinds, words)), ...);
    return out;
}

template <typename Tuple, std::size_t... I>
std::string OutsText(const char* kinds, const Tuple& words, std::index_sequence<I...>) {
    std::string out;
    auto one = [&](auto index) {
        constexpr std::size_t k = decltype(index)::value;
        if (!rec::IsOutput(rec::KindAt(kinds, static_cast<int>(k)))) return;
        if (!out.empty()) out += ", ";
        AppendOut<k>(out, kinds, words);
    };
    (void)one;
    (one(std::integral_constant<std::size_t, I>{}), ...);
    return out;
}

// "NAME(ins)" of a call about to be made, and " -> outs" after it (empty
// when it has no outputs).
template <typename... Words>
std::string CallIns(const char* name, const char* kinds, const std::tuple<Words...>& words) {
    return std::string(name) + "(" + InsText(kinds, words, std::index_sequence_for<Words...>{}) + ")";
}

template <typename... Words>
std::string CallOuts(const char* kinds, const std::tuple<Words...>& words) {
    const std::string outs = OutsText(kinds, words, std::index_sequence_for<Words...>{});
    return outs.empty() ? outs : " -> " + outs;
}

}  // namespace recorder
