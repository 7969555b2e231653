// Event callbacks are called through pointers with the event's argument words:
// (handle, context) and then 0 to 22 event words. On the 32-bit build the
// callee removes its own words, so a callback type or a client function whose
// parameter list does not add up to the event's word count leaves the
// caller's stack unbalanced. The 64-bit build passes arguments in registers
// and cannot show it: there only the delivered values are checked.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <windows.h>

#include "KLIX_API.h"
#include "call_words.h"
#include "ibsu_vendor.h"

namespace {

// Event words after (handle, context), per device event of the scanner
// library; KLIXu hands them to the client in the same order and number.
struct EventWords { int event; int words; };
constexpr EventWords kEventWords[] = {
    {1, 0}, {2, 16}, {3, 1}, {4, 1}, {5, 19}, {6, 2}, {7, 1}, {9, 1}, {11, 1}, {12, 22}, {13, 1},
};

constexpr int WordsOfEvent(int event) {
    for (const auto& e : kEventWords)
        if (e.event == event) return 2 + e.words;
    return -1;
}

// An argument as 32-bit stack words: a pointer or a pointer-sized integer
// (event 5's words) is one word, as on the 32-bit build; a record by value
// is its bytes.
template <class T>
void PutWords(std::vector<uint32_t>& out, const T& v) {
    if constexpr (std::is_same_v<T, intptr_t>) {
        out.push_back(static_cast<uint32_t>(v));
    } else if constexpr (std::is_pointer_v<T>) {
        out.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)));
    } else {
        static_assert(sizeof(T) % 4 == 0, "argument of whole words");
        uint32_t w[sizeof(T) / 4];
        std::memcpy(w, &v, sizeof(T));
        out.insert(out.end(), w, w + sizeof(T) / 4);
    }
}

template <class T>
T TakeWords(const uint32_t*& p) {
    if constexpr (std::is_same_v<T, intptr_t>) {
        return static_cast<intptr_t>(*p++);
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<uintptr_t>(*p++));
    } else {
        T v;
        std::memcpy(&v, p, sizeof(T));
        p += sizeof(T) / 4;
        return v;
    }
}

std::vector<uint32_t> g_received;

template <class... A>
void Record(const A&... a) {
    g_received.clear();
    (PutWords(g_received, a), ...);
}

// The receiver and the 64-bit caller that a callback type implies.
template <class Fn>
struct Typed;
template <class... A>
struct Typed<void(WINAPI*)(A...)> {
    using Fn = void(WINAPI*)(A...);
    static void WINAPI Receive(A... a) { Record(a...); }
    static void Call(const void* fn, const uint32_t* words) {
        const uint32_t* p = words;
        std::tuple<A...> args{TakeWords<A>(p)...};  // braces: taken left to right
        std::apply(reinterpret_cast<Fn>(const_cast<void*>(fn)), args);
    }
};

// Client functions written out by hand, as KLIX_PD writes its handlers.
void WINAPI OnPreviewImage(KLIX_HANDLE device, void* context, IBSU_ScanImage image) {
    Record(device, context, image);
}
void WINAPI OnFingerQuality(KLIX_HANDLE device, void* context, const int* qualities, int count) {
    Record(device, context, qualities, count);
}
void WINAPI OnFingerCount(KLIX_HANDLE device, void* context, int state) {
    Record(device, context, state);
}
void WINAPI OnResultImageEx(KLIX_HANDLE device, void* context, int status, IBSU_ScanImage image,
                            int image_type, int finger_count, int segment_count,
                            const IBSU_ScanImage* segments, void* extra) {
    Record(device, context, status, image, image_type, finger_count, segment_count, segments, extra);
}
void WINAPI OnDeviceCount(KLIX_HANDLE device_or_null, int device_count, void* context) {
    Record(device_or_null, device_count, context);
}
void WINAPI OnInitProgress(int device_index, void* context, int progress) {
    Record(device_index, context, progress);
}

struct Case {
    const char* name;
    int words;                                    // words the caller passes
    const void* receiver;                         // the function called
    void (*call)(const void*, const uint32_t*);   // typed call, 64-bit build
};

template <class Fn>
Case TypeCase(const char* name, int words) {
    return {name, words, reinterpret_cast<const void*>(&Typed<Fn>::Receive), &Typed<Fn>::Call};
}
// A client function travels as an untyped address, as through
// KLIX_RegisterCallbacks: nothing but its word count ties it to the event.
template <class Fn>
Case ClientCase(const char* name, int words, const void* fn) {
    return {name, words, fn, &Typed<Fn>::Call};
}
#define KLIX_FN(f) reinterpret_cast<const void*>(&f)

const Case kCases[] = {
    // Scanner library callback types: the simulator calls KLIXu's event functions through these.
    TypeCase<IBSU_CB_DeviceCount>("VendorDeviceCount", 2),
    TypeCase<IBSU_CB_InitProgress>("VendorInitProgress", 3),
    TypeCase<IBSU_CB_Event0Words>("VendorEvent1", WordsOfEvent(1)),
    TypeCase<IBSU_CB_PreviewImage>("VendorPreviewImage", WordsOfEvent(2)),
    TypeCase<IBSU_CB_Event1Word>("VendorEvent3", WordsOfEvent(3)),
    TypeCase<IBSU_CB_ResultImage>("VendorResultImage", WordsOfEvent(5)),
    TypeCase<IBSU_CB_FingerQuality>("VendorFingerQuality", WordsOfEvent(6)),
    TypeCase<IBSU_CB_FingerCount>("VendorFingerCount", WordsOfEvent(7)),
    TypeCase<IBSU_CB_Event1Word>("VendorEvent13", WordsOfEvent(13)),
    TypeCase<IBSU_CB_ResultImageEx>("VendorResultImageEx", WordsOfEvent(12)),
    // Client callback types: KLIXu's event functions call the client through these.
    TypeCase<KLIX_CB_DeviceCount>("ClientDeviceCount", 3),
    TypeCase<KLIX_CB_InitProgress>("ClientInitProgress", 3),
    TypeCase<KLIX_CB_Event0Words>("ClientEvent1", WordsOfEvent(1)),
    TypeCase<KLIX_CB_PreviewImage>("ClientPreviewImage", WordsOfEvent(2)),
    TypeCase<KLIX_CB_Event1Word>("ClientEvent4", WordsOfEvent(4)),
    TypeCase<KLIX_CB_ResultImage>("ClientResultImage", WordsOfEvent(5)),
    TypeCase<KLIX_CB_FingerQuality>("ClientFingerQuality", WordsOfEvent(6)),
    TypeCase<KLIX_CB_FingerCount>("ClientFingerCount", WordsOfEvent(7)),
    TypeCase<KLIX_CB_Event1Word>("ClientEvent9", WordsOfEvent(9)),
    TypeCase<KLIX_CB_ResultImageEx>("ClientResultImageEx", WordsOfEvent(12)),
    // Hand-written client functions, called as KLIXu calls them.
    ClientCase<KLIX_CB_DeviceCount>("HandlerDeviceCount", 3, KLIX_FN(OnDeviceCount)),
    ClientCase<KLIX_CB_InitProgress>("HandlerInitProgress", 3, KLIX_FN(OnInitProgress)),
    ClientCase<KLIX_CB_PreviewImage>("HandlerPreviewImage", WordsOfEvent(2), KLIX_FN(OnPreviewImage)),
    ClientCase<KLIX_CB_FingerQuality>("HandlerFingerQuality", WordsOfEvent(6), KLIX_FN(OnFingerQuality)),
    ClientCase<KLIX_CB_FingerCount>("HandlerFingerCount", WordsOfEvent(7), KLIX_FN(OnFingerCount)),
    ClientCase<KLIX_CB_ResultImageEx>("HandlerResultImageEx", WordsOfEvent(12), KLIX_FN(OnResultImageEx)),
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ", " << c.words << " words"; }

class CallbackWords : public ::testing::TestWithParam<Case> {};

TEST_P(CallbackWords, ArrivesInOrderAndLeavesTheStackBalanced) {
    const Case& c = GetParam();
    ASSERT_GT(c.words, 0);
    std::vector<uint32_t> sent(c.words);
    for (int i = 0; i < c.words; ++i) sent[i] = 0x5EC00000u + 0x1111u * static_cast<uint32_t>(i + 1);
    g_received.clear();

#if KLIX_HAS_CALL_WORDS
    const int moved = klix_call_words(c.receiver, sent.data(), static_cast<uint32_t>(sent.size()));
    EXPECT_EQ(moved, 0) << "the callee removed " << (c.words * 4 + moved) / 4 << " of the "
                        << c.words << " argument words the caller passed";
#else
    c.call(c.receiver, sent.data());
#endif

    // What the callee read is what was passed, in order.
    ASSERT_FALSE(g_received.empty());
    ASSERT_LE(g_received.size(), sent.size());
    EXPECT_EQ(g_received, std::vector<uint32_t>(sent.begin(), sent.begin() + g_received.size()));
}

INSTANTIATE_TEST_SUITE_P(Events, CallbackWords, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The image record travels by value as 16 words; KLIX_PD reads its pitch at
// byte 40 on either width.
TEST(ImageRecord, IsSixteenWordsWithThePitchAtByte40) {
    EXPECT_EQ(sizeof(IBSU_ScanImage), 64u);
    EXPECT_EQ(offsetof(IBSU_ScanImage, pitch), 40u);
    EXPECT_EQ(offsetof(IBSU_ScanImage, bits_per_pixel), 44u);
}

}  // namespace
